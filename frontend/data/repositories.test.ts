import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Message, Session } from '../conversation/types';
import type { AnalyzedFile, KnowledgeChunk, KnowledgeDocument } from '../knowledge/types';
import { openDatabase } from './database';
import {
  eraseKnowledgeDocument,
  listKnowledgeChunks,
  listKnowledgeDocuments,
  listWorkspaceMemories,
  listWorkspaces,
  persistKnowledgeDocument,
  persistWorkspace,
  persistWorkspaceMemory,
} from './knowledgeRepository';
import {
  eraseSession,
  listAnalyzedFiles,
  listMessages,
  listSessions,
  persistAnalyzedFile,
  persistMessage,
  persistSession,
} from './sessionRepository';
import {
  eraseModelProvider,
  erasePrompt,
  listModelProviders,
  listPrompts,
  persistModelProvider,
  persistPrompt,
} from './settingsRepository';
import { modelProviderPresets } from './settings';
import { startTestRun, type TestRun } from './testing/testRun';

let run: TestRun;
beforeEach(async () => {
  run = startTestRun();
  await openDatabase();
});
afterEach(() => vi.restoreAllMocks());

const session = (id: string, updatedAt: number, extra: Partial<Session> = {}): Session => ({
  id,
  title: `title ${id}`,
  chatLane: 'main',
  createdAt: 1,
  updatedAt,
  ...extra,
});
const message = (id: string, sessionId: string, createdAt: number, extra = {}): Message => ({
  id,
  sessionId,
  role: 'user',
  content: `content ${id}`,
  createdAt,
  ...extra,
});
const file = (id: string, sessionId: string, createdAt: number): AnalyzedFile => ({
  id,
  sessionId,
  name: `${id}.txt`,
  mimeType: 'text/plain',
  size: 3,
  content: 'abc',
  createdAt,
});

describe('sessions, messages and analysed files', () => {
  it('lists sessions newest first and converts lane and provider', async () => {
    await persistSession(session('a', 10));
    await persistSession(session('b', 30, { modelProviderId: 'qwen', chatLane: 'pellor' }));
    run.sql.database.exec(
      "INSERT INTO sessions (id, title, created_at, updated_at) VALUES ('c', 'legacy', 1, 20)",
    );
    expect(await listSessions()).toEqual([
      session('b', 30, { modelProviderId: 'qwen', chatLane: 'pellor' }),
      { id: 'c', title: 'legacy', chatLane: 'main', createdAt: 1, updatedAt: 20 },
      session('a', 10),
    ]);
  });

  it('saving a session again updates it in place and keeps its messages and files', async () => {
    await persistSession(session('s', 1));
    await persistMessage(message('m1', 's', 5));
    await persistAnalyzedFile(file('f1', 's', 5));
    await persistSession(session('s', 2, { title: 'renamed' }));
    expect((await listSessions())[0]?.title).toBe('renamed');
    expect(await listMessages('s')).toHaveLength(1);
    expect(await listAnalyzedFiles('s')).toHaveLength(1);
  });

  it('erases a session with its messages and files, in one transaction', async () => {
    await persistSession(session('s', 1));
    await persistSession(session('other', 1));
    await persistMessage(message('m1', 's', 5));
    await persistMessage(message('m2', 'other', 5));
    await persistAnalyzedFile(file('f1', 's', 5));
    await eraseSession('s');
    expect(await listSessions()).toEqual([session('other', 1)]);
    expect(run.sql.rows("SELECT id FROM messages WHERE session_id = 's'")).toEqual([]);
    expect(run.sql.rows("SELECT id FROM files WHERE session_id = 's'")).toEqual([]);
    expect(await listMessages('other')).toHaveLength(1);

    // A failure on the second statement leaves the first one undone too.
    await persistMessage(message('m3', 'other', 6));
    run.sql.refuse = (q) =>
      q.startsWith('DELETE FROM sessions') ? 'database is locked' : undefined;
    await expect(eraseSession('other')).rejects.toThrow('database is locked');
    expect(await listMessages('other')).toHaveLength(2);
  });

  it('lists messages oldest first and round-trips sources', async () => {
    await persistSession(session('s', 1));
    const source = { title: 't', url: 'local-kb://d', snippet: 'x', score: 0.5 };
    await persistMessage(message('late', 's', 9, { sources: [source] }));
    await persistMessage(message('empty', 's', 3, { sources: [] }));
    await persistMessage(message('none', 's', 5));
    const listed = await listMessages('s');
    expect(listed.map((m) => m.id)).toEqual(['empty', 'none', 'late']);
    expect(listed[0]?.sources).toEqual([]);
    expect('sources' in (listed[1] as Message)).toBe(false);
    expect(listed[2]?.sources).toEqual([source]);
    expect(run.sql.rows("SELECT sources FROM messages WHERE id = 'empty'")).toEqual([
      { sources: '[]' },
    ]);
  });

  it('reads a message with unreadable sources without them, leaving the row alone', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await persistSession(session('s', 1));
    await persistMessage(message('m', 's', 1));
    run.sql.database.exec("UPDATE messages SET sources = '[{broken' WHERE id = 'm'");
    const [read] = await listMessages('s');
    expect(read?.content).toBe('content m');
    expect(read && 'sources' in read).toBe(false);
    expect(warn).toHaveBeenCalled();
    expect(run.sql.rows('SELECT sources FROM messages')).toEqual([{ sources: '[{broken' }]);
  });

  it('refuses a message or file whose session has no row', async () => {
    await expect(persistMessage(message('m', 'missing', 1))).rejects.toThrow(/FOREIGN KEY/);
    await expect(persistAnalyzedFile(file('f', 'missing', 1))).rejects.toThrow(/FOREIGN KEY/);
  });

  it('lists analysed files newest first', async () => {
    await persistSession(session('s', 1));
    await persistAnalyzedFile(file('old', 's', 1));
    await persistAnalyzedFile({ ...file('new', 's', 2), mimeType: null });
    const files = await listAnalyzedFiles('s');
    expect(files.map((f) => f.id)).toEqual(['new', 'old']);
    expect(files[0]?.mimeType).toBeNull();
  });
});

describe('model providers', () => {
  it('stores the eight presets into an empty table and returns them in preset order', async () => {
    const providers = await listModelProviders();
    expect(providers).toEqual(modelProviderPresets);
    expect(run.sql.rows('SELECT COUNT(*) AS n FROM model_providers')).toEqual([{ n: 8 }]);
    expect(run.sql.rows('SELECT id FROM model_providers WHERE is_default = 1')).toEqual([
      { id: 'deepseek-default' },
    ]);
    expect(run.sql.rows("SELECT id FROM model_providers WHERE api_key <> ''")).toEqual([]);
    expect(run.secrets.calls).toEqual([]);
  });

  it('orders stored rows by default flag then name and appends missing presets', async () => {
    await listModelProviders();
    await persistModelProvider({
      ...modelProviderPresets[1]!,
      id: 'mine',
      name: 'A mine',
      isDefault: true,
    });
    run.sql.database.exec(
      "DELETE FROM model_providers WHERE id IN ('moonshot', 'deepseek-default')",
    );
    run.sql.database.exec("UPDATE model_providers SET enabled = 2 WHERE id = 'zhipu'");
    const providers = await listModelProviders();
    // Names sort byte by byte over UTF-8: Latin before Chinese.
    expect(providers.map((p) => p.id)).toEqual([
      'mine',
      'lmstudio-local',
      'ollama-local',
      'openai-compatible',
      'zhipu',
      'siliconflow',
      'qwen',
      'deepseek-default',
      'moonshot',
    ]);
    expect(providers.find((p) => p.id === 'zhipu')?.enabled).toBe(true);
    // The returning default preset takes the default flag back in the table.
    expect(run.sql.rows('SELECT id FROM model_providers WHERE is_default = 1')).toEqual([
      { id: 'deepseek-default' },
    ]);
  });

  it('saving a default provider clears the other flags in the same transaction', async () => {
    await listModelProviders();
    run.sql.refuse = (q) => (q.startsWith('INSERT INTO model_providers') ? 'disk full' : undefined);
    await expect(
      persistModelProvider({ ...modelProviderPresets[2]!, isDefault: true }),
    ).rejects.toThrow('disk full');
    expect(run.sql.rows('SELECT id FROM model_providers WHERE is_default = 1')).toEqual([
      { id: 'deepseek-default' },
    ]);
    run.sql.refuse = () => undefined;
    await persistModelProvider({ ...modelProviderPresets[2]!, isDefault: true });
    expect(run.sql.rows('SELECT id FROM model_providers WHERE is_default = 1')).toEqual([
      { id: 'ollama-local' },
    ]);
  });

  it('a deleted preset comes back at the next listing with an empty key', async () => {
    await listModelProviders();
    await persistModelProvider({ ...modelProviderPresets[5]!, apiKey: 'sk-moon' });
    await eraseModelProvider('moonshot');
    expect(run.secrets.entries.has('provider:moonshot')).toBe(false);
    const providers = await listModelProviders();
    expect(providers.at(-1)).toEqual(modelProviderPresets[5]);
  });
});

describe('prompt templates', () => {
  it('seeds six templates with one time and later lists them by category', async () => {
    const seeded = await listPrompts();
    expect(seeded.map((t) => t.id)).toEqual([
      'tpl-summary',
      'tpl-wechat',
      'tpl-rednote',
      'tpl-code',
      'tpl-translate',
      'tpl-ppt',
    ]);
    expect(new Set(seeded.map((t) => t.createdAt)).size).toBe(1);
    expect(seeded[0]!.createdAt).toBeGreaterThan(0);
    const again = await listPrompts();
    const categories = again.map((t) => t.category);
    expect(categories).toEqual([...categories].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)));
    expect(again).toHaveLength(6);
  });

  it('does not seed again while one template is left', async () => {
    await listPrompts();
    for (const id of ['tpl-summary', 'tpl-wechat', 'tpl-rednote', 'tpl-code', 'tpl-translate']) {
      await erasePrompt(id);
    }
    expect((await listPrompts()).map((t) => t.id)).toEqual(['tpl-ppt']);
    await persistPrompt({
      id: 'p',
      category: '办公',
      title: 'x',
      content: 'y',
      createdAt: 1,
      updatedAt: 99_999_999_999_999,
    });
    expect((await listPrompts()).map((t) => t.id)).toEqual(['p', 'tpl-ppt']);
  });
});

describe('workspaces, knowledge and memories', () => {
  const document = (id: string, indexedAt: number): KnowledgeDocument => ({
    id,
    workspaceId: 'w',
    title: id,
    sourceType: 'file',
    sourceUri: id,
    content: 'text',
    chunkCount: 2,
    indexedAt,
  });
  const chunk = (id: string, documentId: string): KnowledgeChunk => ({
    id,
    workspaceId: 'w',
    documentId,
    title: documentId,
    content: 'c',
    embedding: [0.25, -1, 3e-7],
    createdAt: 1,
  });

  it('lists workspaces newest first, a NULL description as empty', async () => {
    await persistWorkspace({ id: 'a', name: 'A', description: 'd', createdAt: 1, updatedAt: 1 });
    await persistWorkspace({ id: 'b', name: 'B', description: '', createdAt: 1, updatedAt: 2 });
    run.sql.database.exec("UPDATE workspaces SET description = NULL WHERE id = 'a'");
    expect((await listWorkspaces()).map((w) => [w.id, w.description])).toEqual([
      ['b', ''],
      ['a', ''],
    ]);
  });

  it('replaces all chunks of a document and erases them with it', async () => {
    await persistKnowledgeDocument(document('d1', 1), [chunk('c1', 'd1'), chunk('c2', 'd1')]);
    await persistKnowledgeDocument(document('d2', 2), [chunk('c3', 'd2')]);
    await persistKnowledgeDocument(document('d1', 3), [chunk('c4', 'd1')]);
    expect((await listKnowledgeDocuments('w')).map((d) => d.id)).toEqual(['d1', 'd2']);
    const chunks = await listKnowledgeChunks('w');
    expect(chunks.map((c) => c.id).sort()).toEqual(['c3', 'c4']);
    expect(chunks[0]?.embedding).toEqual([0.25, -1, 3e-7]);
    await eraseKnowledgeDocument('d1');
    expect((await listKnowledgeChunks('w')).map((c) => c.id)).toEqual(['c3']);
    expect((await listKnowledgeDocuments('w')).map((d) => d.id)).toEqual(['d2']);
    expect(await listKnowledgeChunks('empty')).toEqual([]);
  });

  it('a failing chunk write leaves the document and its old chunks as they were', async () => {
    await persistKnowledgeDocument(document('d1', 1), [chunk('c1', 'd1')]);
    run.sql.refuse = (q) => (q.includes('knowledge_chunks (') ? 'disk full' : undefined);
    await expect(
      persistKnowledgeDocument({ ...document('d1', 5), title: 'new' }, [chunk('c9', 'd1')]),
    ).rejects.toThrow('disk full');
    run.sql.refuse = () => undefined;
    expect((await listKnowledgeDocuments('w'))[0]?.title).toBe('d1');
    expect((await listKnowledgeChunks('w')).map((c) => c.id)).toEqual(['c1']);
  });

  it('reads a chunk with an unreadable embedding as an empty vector', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await persistKnowledgeDocument(document('d1', 1), [chunk('c1', 'd1')]);
    run.sql.database.exec("UPDATE knowledge_chunks SET embedding = 'nope'");
    expect((await listKnowledgeChunks('w'))[0]?.embedding).toEqual([]);
    expect(warn).toHaveBeenCalled();
  });

  it('lists a workspace memories newest first', async () => {
    const memory = (id: string, updatedAt: number) => ({
      id,
      workspaceId: 'w',
      category: 'context',
      content: id,
      createdAt: 1,
      updatedAt,
    });
    await persistWorkspaceMemory(memory('a', 1));
    await persistWorkspaceMemory(memory('b', 2));
    await persistWorkspaceMemory({ ...memory('a', 3), content: 'edited' });
    expect((await listWorkspaceMemories('w')).map((m) => m.content)).toEqual(['edited', 'b']);
  });
});
