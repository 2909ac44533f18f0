import Database from 'better-sqlite3';
import { beforeEach, describe, expect, it } from 'vitest';
import { persistAnalyzedFile, persistMessage, persistSession } from '../data/sessionRepository';
import { FakeSecretStore } from '../data/testing/fakeSecretStore';
import type { ModelProvider, PromptTemplate } from '../data/types';
import { SYSTEM_PROMPT } from './sessions';
import { startStorePage, type StorePage } from './testing/storePage';
import type { Session } from './types';

let database: Database.Database;
let secrets: FakeSecretStore;
let page: StorePage;

beforeEach(async () => {
  database = new Database(':memory:');
  secrets = new FakeSecretStore();
  page = await startStorePage(database, secrets);
});

const state = () => page.store.getState();

function sessionRecord(id: string, lane: string, updatedAt: number, provider?: string): Session {
  const session: Session = { id, title: id, chatLane: lane, createdAt: 1, updatedAt };
  if (provider) session.modelProviderId = provider;
  return session;
}

/** Stores sessions with one user message each and reloads the page on them. */
async function reloadWith(...sessions: Session[]): Promise<void> {
  for (const session of sessions) {
    await persistSession(session);
    await persistMessage({
      id: `m-${session.id}`,
      sessionId: session.id,
      role: 'user',
      content: `hi ${session.id}`,
      createdAt: 2,
    });
  }
  page = await startStorePage(database, secrets);
}

function storedSessions() {
  return page.rows('SELECT id, chat_lane, model_provider_id FROM sessions ORDER BY id');
}

function storedSettings(): { defaultModelProviderId: string; modelProviders: ModelProvider[] } {
  const [row] = page.rows("SELECT value FROM settings WHERE key = 'ai'");
  return JSON.parse(String(row?.value));
}

describe('sessions and lanes', () => {
  it('creates a session in the current lane with its opening message, first in the list', async () => {
    await reloadWith(sessionRecord('main-a', 'main', 10, 'moonshot'));
    const filesBefore = state().files;
    const before = state().sessions.map((s) => s.id);
    await state().createSession();
    const created = state().sessions[0] as Session;
    expect(created).toMatchObject({ title: '新的会话', chatLane: 'main' });
    expect('modelProviderId' in created).toBe(false);
    expect(state().sessions.map((s) => s.id)).toEqual([created.id, ...before]);
    expect(state().currentSessionId).toBe(created.id);
    expect(state().messages.map((m) => [m.role, m.content])).toEqual([['system', SYSTEM_PROMPT]]);
    expect(state().files).toBe(filesBefore);
    expect(page.rows('SELECT role FROM messages WHERE session_id = ?', created.id)).toEqual([
      { role: 'system' },
    ]);

    // In an agent's lane the new session takes the provider of the current main session.
    await state().selectSession('main-a');
    page.store.setState({ currentChatLane: 'pellor', error: 'old banner' });
    await state().createSession();
    expect(state().sessions[0]).toMatchObject({ chatLane: 'pellor', modelProviderId: 'moonshot' });
    expect(state().error).toBeNull();
    expect(storedSessions()).toContainEqual({
      id: state().currentSessionId,
      chat_lane: 'pellor',
      model_provider_id: 'moonshot',
    });
  });

  it('selecting a session loads its messages and files and follows it into its lane', async () => {
    await reloadWith(sessionRecord('main-a', 'main', 10), sessionRecord('agent', 'tidewren', 5));
    await persistAnalyzedFile({
      id: 'f',
      sessionId: 'agent',
      name: 'a.txt',
      mimeType: 'text/plain',
      size: 1,
      content: 'x',
      createdAt: 1,
    });
    page.store.setState({ error: 'old banner' });
    await state().selectSession('agent');
    expect(state()).toMatchObject({
      currentSessionId: 'agent',
      currentChatLane: 'tidewren',
      error: null,
    });
    expect(state().messages.map((m) => m.id)).toEqual(['m-agent']);
    expect(state().files.map((f) => f.id)).toEqual(['f']);
  });

  it('switching lanes selects the latest session there, or creates one in an empty lane', async () => {
    await reloadWith(
      sessionRecord('main-a', 'main', 10),
      sessionRecord('p-old', 'pellor', 3),
      sessionRecord('p-new', 'pellor', 7),
    );
    const switching = state().setCurrentChatLane('pellor');
    expect(state().currentChatLane).toBe('pellor');
    await switching;
    expect(state().currentSessionId).toBe('p-new');
    expect(state().messages.map((m) => m.id)).toEqual(['m-p-new']);

    await state().setCurrentChatLane('marshglow');
    const created = state().sessions[0] as Session;
    expect(created.chatLane).toBe('marshglow');
    expect(state().currentSessionId).toBe(created.id);
    expect(state().currentChatLane).toBe('marshglow');
    expect(state().messages.map((m) => m.content)).toEqual([SYSTEM_PROMPT]);
  });

  it.each([
    ['main', undefined],
    ['pellor', 'deepseek-default'],
  ])(
    'removing the only session leaves a new one in lane %s with its opening message',
    async (lane, provider) => {
      const only = state().currentSessionId as string;
      page.store.setState({ currentChatLane: lane, error: 'kept' });
      await state().removeSession(only);
      const [session] = state().sessions;
      expect(state().sessions).toHaveLength(1);
      expect(session?.chatLane).toBe(lane);
      expect(session?.modelProviderId).toBe(provider);
      expect(state().currentSessionId).toBe(session?.id);
      expect(state().currentChatLane).toBe(lane);
      expect(state().error).toBe('kept');
      expect(state().messages.map((m) => m.content)).toEqual([SYSTEM_PROMPT]);
      expect(page.rows('SELECT id FROM sessions')).toEqual([{ id: session?.id }]);
      expect(page.rows('SELECT session_id FROM messages')).toEqual([{ session_id: session?.id }]);
    },
  );

  it('removing a session keeps the current session and lane together', async () => {
    await reloadWith(
      sessionRecord('m1', 'main', 9),
      sessionRecord('p1', 'pellor', 8),
      sessionRecord('m2', 'main', 7),
      sessionRecord('p2', 'pellor', 6),
    );
    const first = state().sessions.find((s) => s.title === '新的会话');
    if (first) await state().removeSession(first.id);
    const ids = () => state().sessions.map((s) => s.id);

    // Another session removed: the current one stays and is read again.
    await state().selectSession('p1');
    await state().removeSession('m2');
    expect(ids()).toEqual(['m1', 'p1', 'p2']);
    expect(state()).toMatchObject({ currentSessionId: 'p1', currentChatLane: 'pellor' });
    expect(state().messages.map((m) => m.id)).toEqual(['m-p1']);
    expect(page.rows("SELECT id FROM messages WHERE session_id = 'm2'")).toEqual([]);

    // The current one removed: the next session of its lane takes over.
    await state().removeSession('p1');
    expect(state()).toMatchObject({ currentSessionId: 'p2', currentChatLane: 'pellor' });
    expect(state().messages.map((m) => m.id)).toEqual(['m-p2']);

    // The lane's last session removed: the first session of any lane, with its lane.
    await state().removeSession('p2');
    expect(ids()).toEqual(['m1']);
    expect(state()).toMatchObject({ currentSessionId: 'm1', currentChatLane: 'main' });
    expect(state().messages.map((m) => m.id)).toEqual(['m-m1']);
  });

  it('sets a session model: stored, newer, same place in the list, others untouched', async () => {
    await reloadWith(
      sessionRecord('a', 'main', 9, 'qwen'),
      sessionRecord('b', 'pellor', 5, 'zhipu'),
    );
    const order = state().sessions.map((s) => s.id);
    await state().setSessionModel('b', 'moonshot');
    expect(state().sessions.map((s) => s.id)).toEqual(order);
    const b = state().sessions.find((s) => s.id === 'b');
    expect(b?.modelProviderId).toBe('moonshot');
    expect(b?.updatedAt).toBeGreaterThan(5);
    expect(state().sessions.find((s) => s.id === 'a')?.modelProviderId).toBe('qwen');
    expect(page.rows("SELECT model_provider_id, updated_at FROM sessions WHERE id = 'b'")).toEqual([
      { model_provider_id: 'moonshot', updated_at: b?.updatedAt },
    ]);
  });

  it('a failed write ends the action before the store changes', async () => {
    const before = state();
    page.run.sql.refuse = (q) => (q.startsWith('INSERT INTO sessions') ? 'disk full' : undefined);
    await expect(state().createSession()).rejects.toThrow('disk full');
    await expect(
      state().setSessionModel(before.currentSessionId as string, 'qwen'),
    ).rejects.toThrow('disk full');
    expect(state().sessions).toBe(before.sessions);
    expect(state().messages).toBe(before.messages);
    expect(state().currentSessionId).toBe(before.currentSessionId);
  });
});

describe('settings, providers and prompt templates', () => {
  it('saves settings: every provider, then the document; missing providers are not deleted', async () => {
    const settings = state().settings;
    const [first, ...others] = settings.modelProviders as [ModelProvider, ...ModelProvider[]];
    const changed = {
      ...settings,
      embeddingModel: 'bge-m3',
      modelProviders: [{ ...first, apiKey: 'sk-new', model: 'deepseek-reasoner' }],
    };
    await state().updateSettings(changed);
    expect(state().settings).toEqual(changed);
    expect(storedSettings()).toMatchObject({ embeddingModel: 'bge-m3' });
    expect(storedSettings().modelProviders).toEqual([
      { ...first, apiKey: '', model: 'deepseek-reasoner' },
    ]);
    expect(page.rows('SELECT model FROM model_providers WHERE id = ?', first.id)).toEqual([
      { model: 'deepseek-reasoner' },
    ]);
    expect(page.rows('SELECT id FROM model_providers')).toHaveLength(1 + others.length);
    expect(secrets.entries.get('provider:deepseek-default')).toBe('sk-new');
  });

  it('a failed settings document leaves the providers saved and the settings unchanged', async () => {
    const before = state().settings;
    const provider = { ...(before.modelProviders[1] as ModelProvider), model: 'changed' };
    page.run.sql.refuse = (q) => (q.startsWith('INSERT INTO settings') ? 'disk full' : undefined);
    await expect(
      state().updateSettings({ ...before, ragEnabled: false, modelProviders: [provider] }),
    ).rejects.toThrow('disk full');
    expect(state().settings).toBe(before);
    expect(page.rows('SELECT model FROM model_providers WHERE id = ?', provider.id)).toEqual([
      { model: 'changed' },
    ]);
  });

  it('upserting a default provider leaves exactly one default, first in the list', async () => {
    const custom: ModelProvider = {
      id: 'custom',
      name: 'Custom',
      providerType: 'openai-compatible',
      apiKey: 'sk-c',
      baseUrl: 'http://127.0.0.1:9',
      model: 'c',
      enabled: true,
      isDefault: true,
    };
    await state().upsertModelProvider(custom);
    const providers = state().settings.modelProviders;
    expect(providers[0]?.id).toBe('custom');
    expect(providers.filter((p) => p.isDefault).map((p) => p.id)).toEqual(['custom']);
    expect(state().settings.defaultModelProviderId).toBe('custom');
    expect(storedSettings().defaultModelProviderId).toBe('custom');
    expect(page.rows('SELECT id FROM model_providers WHERE is_default = 1')).toEqual([
      { id: 'custom' },
    ]);

    // Not the default: the default id stays; the provider moves first, replacing its twin.
    await state().upsertModelProvider({ ...custom, id: 'qwen', isDefault: false, name: 'Q2' });
    expect(
      state()
        .settings.modelProviders.map((p) => p.id)
        .slice(0, 2),
    ).toEqual(['qwen', 'custom']);
    expect(state().settings.modelProviders.filter((p) => p.id === 'qwen')).toHaveLength(1);
    expect(state().settings.defaultModelProviderId).toBe('custom');
  });

  it('overlapping provider changes are all kept, in the store and stored', async () => {
    const base = state().settings.modelProviders;
    const renamed = (id: string, name: string) => ({
      ...(base.find((p) => p.id === id) as ModelProvider),
      name,
    });
    await Promise.all([
      state().upsertModelProvider(renamed('qwen', 'Q')),
      state().upsertModelProvider(renamed('zhipu', 'Z')),
      state().removeModelProvider('moonshot'),
    ]);
    const names = (list: ModelProvider[]) => Object.fromEntries(list.map((p) => [p.id, p.name]));
    for (const list of [state().settings.modelProviders, storedSettings().modelProviders]) {
      expect(names(list)).toMatchObject({ qwen: 'Q', zhipu: 'Z' });
      expect(list.some((p) => p.id === 'moonshot')).toBe(false);
    }
  });

  it('removing the default provider makes the first remaining one the default; presets return', async () => {
    await state().removeModelProvider('deepseek-default');
    const providers = state().settings.modelProviders;
    expect(providers.some((p) => p.id === 'deepseek-default')).toBe(false);
    expect(state().settings.defaultModelProviderId).toBe(providers[0]?.id);
    expect(storedSettings().defaultModelProviderId).toBe(providers[0]?.id);
    expect(providers[0]?.isDefault).toBe(false);
    expect(page.rows("SELECT id FROM model_providers WHERE id = 'deepseek-default'")).toEqual([]);

    page = await startStorePage(database, secrets);
    expect(state().settings.modelProviders.map((p) => p.id)).toContain('deepseek-default');
  });

  it('upserts and removes prompt templates, stored and first in the list', async () => {
    const existing = state().prompts[1] as PromptTemplate;
    const template: PromptTemplate = { ...existing, title: '改写后' };
    await state().upsertPrompt(template);
    expect(state().prompts[0]).toEqual(template);
    expect(state().prompts.filter((p) => p.id === existing.id)).toHaveLength(1);
    expect(page.rows('SELECT title FROM prompts WHERE id = ?', existing.id)).toEqual([
      { title: '改写后' },
    ]);
    await state().removePrompt(existing.id);
    expect(state().prompts.some((p) => p.id === existing.id)).toBe(false);
    expect(page.rows('SELECT id FROM prompts WHERE id = ?', existing.id)).toEqual([]);
  });
});
