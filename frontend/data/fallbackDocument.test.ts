import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Message, Session } from '../conversation/types';
import { defaultSyncConfig } from './builtInRecords';
import {
  corruptFallbackStorageKey,
  fallbackStorageKey,
  readFallbackDocument,
} from './fallbackDocument';
import {
  eraseKnowledgeDocument,
  listKnowledgeChunks,
  listWorkspaces,
  persistKnowledgeDocument,
  persistWorkspace,
} from './knowledgeRepository';
import { platformDocuments } from './platformItems';
import {
  eraseSession,
  listAnalyzedFiles,
  listMessages,
  listSessions,
  persistAnalyzedFile,
  persistMessage,
  persistSession,
} from './sessionRepository';
import { defaultSettings, modelProviderPresets } from './settings';
import {
  listModelProviders,
  listPrompts,
  loadSettings,
  persistModelProvider,
  persistSettings,
} from './settingsRepository';
import { startFallbackRun, type TestRun } from './testing/testRun';

let run: TestRun;
beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  run = startFallbackRun();
});
afterEach(() => vi.restoreAllMocks());

function stored(): Record<string, unknown> {
  return JSON.parse(run.storage.getItem(fallbackStorageKey) ?? 'null') as Record<string, unknown>;
}

const session = (id: string, updatedAt: number): Session => ({
  id,
  title: id,
  chatLane: 'main',
  createdAt: 1,
  updatedAt,
});
const message = (id: string, sessionId: string, createdAt: number): Message => ({
  id,
  sessionId,
  role: 'user',
  content: id,
  createdAt,
});

describe('fallback document', () => {
  it('reads as the empty document while nothing is stored', () => {
    const document = readFallbackDocument();
    expect(document.sessions).toEqual([]);
    expect(document.settings).toEqual(defaultSettings);
    expect(document.syncConfig).toEqual(defaultSyncConfig);
  });

  it('keeps sessions newest first, each once, and their messages oldest first', async () => {
    await persistSession(session('a', 1));
    await persistSession(session('b', 5));
    await persistSession({ ...session('a', 3), title: 'renamed' });
    expect((stored().sessions as Session[]).map((s) => s.id)).toEqual(['a', 'b']);
    expect((await listSessions()).map((s) => [s.id, s.title])).toEqual([
      ['b', 'b'],
      ['a', 'renamed'],
    ]);
    await persistMessage(message('m2', 'a', 2));
    await persistMessage(message('m1', 'a', 1));
    expect((await listMessages('a')).map((m) => m.id)).toEqual(['m1', 'm2']);
  });

  it('erasing a session removes its messages and analysed files too', async () => {
    await persistSession(session('a', 1));
    await persistMessage(message('m', 'a', 1));
    await persistAnalyzedFile({
      id: 'f',
      sessionId: 'a',
      name: 'f.txt',
      mimeType: 'text/plain',
      size: 1,
      content: 'x',
      createdAt: 1,
    });
    await eraseSession('a');
    expect(stored()).toMatchObject({ sessions: [], messages: [], files: [] });
    expect(await listAnalyzedFiles('a')).toEqual([]);
  });

  it('replaces a document chunks and drops them with the document', async () => {
    const document = {
      id: 'd',
      workspaceId: 'w',
      title: 'd',
      sourceType: 'web' as const,
      sourceUri: 'd',
      content: 'x',
      chunkCount: 1,
      indexedAt: 1,
    };
    const chunk = (id: string, documentId: string) => ({
      id,
      workspaceId: 'w',
      documentId,
      title: 't',
      content: 'c',
      embedding: [1, 2],
      createdAt: 1,
    });
    await persistKnowledgeDocument({ ...document, id: 'other' }, [chunk('o1', 'other')]);
    await persistKnowledgeDocument(document, [chunk('c1', 'd')]);
    await persistKnowledgeDocument(document, [chunk('c2', 'd')]);
    expect((await listKnowledgeChunks('w')).map((c) => c.id)).toEqual(['c2', 'o1']);
    await eraseKnowledgeDocument('d');
    expect((await listKnowledgeChunks('w')).map((c) => c.id)).toEqual(['o1']);
  });

  it('serves the presets and templates without storing them', async () => {
    expect(await listModelProviders()).toEqual(modelProviderPresets);
    expect((await listPrompts()).map((t) => [t.id, t.createdAt])).toEqual(
      ['tpl-summary', 'tpl-wechat', 'tpl-rednote', 'tpl-code', 'tpl-translate', 'tpl-ppt'].map(
        (id) => [id, 0],
      ),
    );
    expect(run.storage.getItem(fallbackStorageKey)).toBeNull();
  });

  it('keeps providers in the settings document with their keys in the credential store', async () => {
    await persistModelProvider({ ...modelProviderPresets[2]!, apiKey: 'sk-o' });
    const providers = (stored().settings as { modelProviders: { id: string; apiKey: string }[] })
      .modelProviders;
    expect(providers[0]).toMatchObject({ id: 'ollama-local', apiKey: '' });
    expect(run.secrets.entries.get('provider:ollama-local')).toBe('sk-o');
    expect((await listModelProviders())[0]).toMatchObject({ id: 'ollama-local', apiKey: 'sk-o' });
  });

  it('moves keys found in clear in the fallback settings', async () => {
    run.storage.setItem(
      fallbackStorageKey,
      JSON.stringify({ settings: { apiKey: 'sk-legacy', bingApiKey: 'b' }, extra: 1 }),
    );
    const settings = await loadSettings();
    expect(settings.modelProviders[0]?.apiKey).toBe('sk-legacy');
    expect(settings.bingApiKey).toBe('b');
    expect(run.secrets.entries.get('provider:deepseek-default')).toBe('sk-legacy');
    expect(stored()).toEqual({ settings: { apiKey: '', bingApiKey: '' }, extra: 1 });
  });

  it('writes settings it did not change back exactly as stored', async () => {
    run.storage.setItem(fallbackStorageKey, JSON.stringify({ settings: { apiKey: 'sk-legacy' } }));
    await persistSession(session('a', 1));
    expect(stored().settings).toEqual({ apiKey: 'sk-legacy' });
  });

  it('keeps platform items written in fallback mode beside the collections', async () => {
    await platformDocuments.persistNetworkAgents([{ id: 'n' }]);
    await platformDocuments.persistTasks([]);
    expect(stored()).toMatchObject({ networkAgents: [{ id: 'n' }], tasks: [] });
    expect(await platformDocuments.loadNetworkAgents()).toEqual([{ id: 'n' }]);
    await persistSettings({ ...defaultSettings, modelProviders: [] });
    expect(stored().networkAgents).toEqual([{ id: 'n' }]);
  });

  it('a document lacking members reads them as defaults and keeps the others', async () => {
    run.storage.setItem(
      fallbackStorageKey,
      JSON.stringify({ sessions: [session('a', 1)], custom: { x: 1 } }),
    );
    expect(await listMessages('a')).toEqual([]);
    expect(await loadSettings()).toEqual(defaultSettings);
    await persistWorkspace({ id: 'w', name: 'W', description: '', createdAt: 1, updatedAt: 1 });
    expect(stored()).toMatchObject({ sessions: [session('a', 1)], custom: { x: 1 } });
    expect((await listWorkspaces()).map((w) => w.id)).toEqual(['w']);
  });

  it('copies unreadable text aside before the next write replaces it', async () => {
    run.storage.setItem(fallbackStorageKey, '{"sessions": [');
    expect(await listSessions()).toEqual([]);
    expect(run.storage.getItem(corruptFallbackStorageKey)).toBe('{"sessions": [');
    await persistSession(session('a', 1));
    expect(run.storage.getItem(corruptFallbackStorageKey)).toBe('{"sessions": [');
    expect((stored().sessions as Session[]).map((s) => s.id)).toEqual(['a']);
  });

  it('refuses to work on unreadable text that cannot be copied aside', async () => {
    run.storage.setItem(fallbackStorageKey, 'not json');
    run.storage.failWrites = true;
    await expect(persistSession(session('a', 1))).rejects.toThrow('QuotaExceededError');
    run.storage.failWrites = false;
    expect(run.storage.getItem(fallbackStorageKey)).toBe('not json');
  });

  it('a refused write leaves the previous text', async () => {
    await persistSession(session('a', 1));
    const before = run.storage.getItem(fallbackStorageKey);
    run.storage.failWrites = true;
    await expect(persistSession(session('b', 1))).rejects.toThrow('QuotaExceededError');
    expect(run.storage.getItem(fallbackStorageKey)).toBe(before);
  });
});
