import Database from 'better-sqlite3';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SYSTEM_PROMPT } from '../conversation/sessions';
import { createAppStore } from './appStore';
import {
  corePlugins,
  defaultMcpServers,
  defaultSyncConfig,
  defaultWorkflow,
} from './builtInRecords';
import { fallbackStorageKey } from './fallbackDocument';
import { persistWorkspace, persistWorkspaceMemory } from './knowledgeRepository';
import { labStartupSeeding } from './labStartupSeeding';
import type { AppState } from './appStore';
import { applyOrderedChange } from './orderedChange';
import { platformDocuments, writePlatformItem } from './platformItems';
import { persistMessage, persistSession } from './sessionRepository';
import { modelProviderPresets } from './settings';
import { persistSettings } from './settingsRepository';
import { initialDataState } from './storeState';
import { FakeSecretStore } from './testing/fakeSecretStore';
import { SqliteTestDriver } from './testing/sqliteTestDriver';
import { startFallbackRun, startTestRun, type TestRun } from './testing/testRun';
import { WRITES_REFUSED_TEXT } from './writeGate';

let database: Database.Database;
let secrets: FakeSecretStore;
let run: TestRun;

/** A page load: a fresh data layer and store on the same database and credential store. */
async function startPage() {
  run = startTestRun({ sql: new SqliteTestDriver(database), secrets }, false);
  const store = createAppStore();
  await store.getState().initialize();
  return store;
}

function rows(query: string): unknown[] {
  return database.prepare(query).all();
}

beforeEach(() => {
  database = new Database(':memory:');
  secrets = new FakeSecretStore();
});
afterEach(() => vi.restoreAllMocks());

describe('initialize', () => {
  it('seeds and loads everything on a first start', async () => {
    const store = await startPage();
    const state = store.getState();

    expect(rows('SELECT id, enabled, is_default, api_key FROM model_providers')).toHaveLength(8);
    expect(rows('SELECT id FROM model_providers WHERE enabled = 1 OR is_default = 1')).toEqual([
      { id: 'deepseek-default' },
    ]);
    expect(rows('SELECT id FROM prompts')).toHaveLength(6);
    expect(rows('SELECT name, description FROM workspaces')).toEqual([
      { name: '默认工作区', description: '本地知识库、聊天和记忆的默认空间' },
    ]);
    expect(rows('SELECT title, chat_lane, model_provider_id FROM sessions')).toEqual([
      { title: '新的会话', chat_lane: 'main', model_provider_id: null },
    ]);
    expect(rows('SELECT role, content FROM messages')).toEqual([
      { role: 'system', content: SYSTEM_PROMPT },
    ]);
    // The built-in platform records are read, not stored.
    expect(rows('SELECT key FROM platform_items')).toEqual([]);

    expect(state.sessions).toHaveLength(1);
    expect(state.currentSessionId).toBe(state.sessions[0]?.id);
    expect(state.currentChatLane).toBe('main');
    expect(state.messages.map((m) => m.content)).toEqual([SYSTEM_PROMPT]);
    expect(state.files).toEqual([]);
    expect(state.currentWorkspaceId).toBe(state.workspaces[0]?.id);
    expect(state.knowledgeDocuments).toEqual([]);
    expect(state.memories).toEqual([]);
    expect(state.settings.modelProviders).toEqual(modelProviderPresets);
    expect(state.prompts).toHaveLength(6);
    expect(state.plugins).toEqual(corePlugins);
    expect(state.workflows).toEqual([defaultWorkflow]);
    expect(state.mcpServers).toEqual(defaultMcpServers);
    expect(state.syncConfig).toEqual(defaultSyncConfig);
    expect(state.personalIdentity?.id).toBe('default-identity');
    expect(state.networkAgents).toEqual([]);
    expect(state.protocolMessages).toEqual([]);
    expect(state.error).toBeNull();
    expect(secrets.calls.filter((c) => !c.startsWith('read '))).toEqual([]);
  });

  it('writes nothing again on a second start and keeps the current session', async () => {
    const first = (await startPage()).getState();
    const written = () => run.sql.statements.filter((q) => /^(INSERT|UPDATE|DELETE)/.test(q));
    const second = (await startPage()).getState();
    expect(written()).toEqual([]);
    expect(second.currentSessionId).toBe(first.currentSessionId);
    expect(second.currentWorkspaceId).toBe(first.currentWorkspaceId);
    expect(second.messages).toEqual(first.messages);
  });

  it('makes the most recently updated session current, whatever its lane', async () => {
    startTestRun({ sql: new SqliteTestDriver(database), secrets });
    const base = { title: 't', createdAt: 1 };
    await persistSession({ ...base, id: 'old', chatLane: 'main', updatedAt: 1 });
    await persistSession({ ...base, id: 'agent', chatLane: 'pellor', updatedAt: 9 });
    await persistMessage({
      id: 'm',
      sessionId: 'agent',
      role: 'user',
      content: 'hi',
      createdAt: 2,
    });
    const state = (await startPage()).getState();
    expect(state.currentSessionId).toBe('agent');
    expect(state.currentChatLane).toBe('pellor');
    expect(state.messages.map((m) => m.id)).toEqual(['m']);
    expect(state.sessions.map((s) => s.id)).toEqual(['agent', 'old']);
  });

  it('loads only the documents and memories of the most recently updated workspace', async () => {
    startTestRun({ sql: new SqliteTestDriver(database), secrets });
    const workspace = (id: string, updatedAt: number) => ({
      id,
      name: id,
      description: '',
      createdAt: 1,
      updatedAt,
    });
    const memory = (id: string, workspaceId: string) => ({
      id,
      workspaceId,
      category: 'context',
      content: id,
      createdAt: 1,
      updatedAt: 1,
    });
    await persistWorkspace(workspace('w1', 1));
    await persistWorkspace(workspace('w2', 2));
    await persistWorkspaceMemory(memory('m1', 'w1'));
    await persistWorkspaceMemory(memory('m2', 'w2'));
    const state = (await startPage()).getState();
    expect(state.currentWorkspaceId).toBe('w2');
    expect(state.memories.map((m) => m.id)).toEqual(['m2']);
  });

  it('fills the store keys that differ from their platform item keys', async () => {
    startTestRun({ sql: new SqliteTestDriver(database), secrets });
    await writePlatformItem('tasks', [
      {
        id: 't',
        title: 't',
        kind: 'agent',
        status: 'success',
        detail: '',
        createdAt: 1,
        updatedAt: 1,
      },
    ]);
    await writePlatformItem('agentProtocolMessages', [{ id: 'p' }]);
    await writePlatformItem('universalMemoryRecords', [{ id: 'u' }]);
    await writePlatformItem('knowledgeGraph', {
      nodes: [{ id: 'n', label: 'n', kind: 'topic', summary: '', createdAt: 1 }],
      edges: [],
    });
    const state = (await startPage()).getState();
    expect(state.platformTasks.map((t) => t.id)).toEqual(['t']);
    expect(state.protocolMessages).toEqual([{ id: 'p' }]);
    expect(state.universalMemory).toEqual([{ id: 'u' }]);
    expect(state.graphNodes.map((n) => n.id)).toEqual(['n']);
    expect(state.graphEdges).toEqual([]);
  });

  it('starts up with an unreadable platform item read as its default', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    database.exec(
      'CREATE TABLE platform_items (key TEXT PRIMARY KEY, value TEXT NOT NULL);' +
        "INSERT INTO platform_items VALUES ('timelineEvents', '{broken');",
    );
    const state = (await startPage()).getState();
    expect(state.sessions).toHaveLength(1);
    expect(state.timelineEvents).toEqual([]);
    expect(warn).toHaveBeenCalled();
    expect(rows("SELECT value FROM platform_items WHERE key = 'timelineEvents'")).toEqual([
      { value: '{broken' },
    ]);
  });

  it('after a failed start keeps the initial state and refuses to overwrite stored data', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    run = startTestRun({ sql: new SqliteTestDriver(database), secrets }, false);
    run.sql.refuse = (q) =>
      q.startsWith('SELECT id, name, description') ? 'disk I/O error' : undefined;
    const store = createAppStore();
    await store.getState().initialize();
    // Every state key keeps its initial value (the actions are no state).
    const state = store.getState();
    const { settings: initialSettings, ...initialRest } = initialDataState();
    const rest = Object.fromEntries(
      Object.keys(initialRest).map((key) => [key, state[key as keyof typeof state]]),
    );
    const settings = state.settings;
    expect(settings).toEqual(initialSettings);
    expect(rest).toEqual(initialRest);
    expect(warn).toHaveBeenCalledWith(
      'Start-up load failed; changes will not be saved in this run.',
      expect.any(Error),
    );
    // The banner appears once a writer has been refused.
    await expect(persistSettings(settings)).rejects.toThrow(WRITES_REFUSED_TEXT);
    await expect(platformDocuments.persistTasks([])).rejects.toThrow(WRITES_REFUSED_TEXT);
    expect(store.getState().error).toBe(WRITES_REFUSED_TEXT);
    expect(rows('SELECT key FROM settings')).toEqual([]);
  });

  it('holds whole-document writes until the start-up load has finished', async () => {
    run = startTestRun({ sql: new SqliteTestDriver(database), secrets }, false);
    const store = createAppStore();
    const write = platformDocuments.persistTasks([]);
    let written = false;
    void write.then(() => (written = true));
    await Promise.resolve();
    expect(written).toBe(false);
    await store.getState().initialize();
    await write;
    expect(rows("SELECT value FROM platform_items WHERE key = 'tasks'")).toEqual([{ value: '[]' }]);
  });

  it('completes with a failing credential store, every key empty', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    secrets.failReads = true;
    secrets.failWrites = true;
    const state = (await startPage()).getState();
    expect(state.sessions).toHaveLength(1);
    expect(state.settings.modelProviders.every((p) => p.apiKey === '')).toBe(true);
  });

  it('shows a key saved through the store after a restart, kept out of the database', async () => {
    const store = await startPage();
    const { settings } = store.getState();
    const providers = settings.modelProviders.map((p) =>
      p.id === 'deepseek-default' ? { ...p, apiKey: 'sk-secret' } : p,
    );
    await persistSettings({ ...settings, modelProviders: providers, bingApiKey: 'bing-secret' });
    const dump =
      JSON.stringify(rows('SELECT * FROM settings')) +
      JSON.stringify(rows('SELECT * FROM model_providers'));
    expect(dump).not.toMatch(/secret/);
    const state = (await startPage()).getState();
    expect(state.settings.bingApiKey).toBe('bing-secret');
  });

  it('runs the lab seeding steps in order, with the workspace list for the second', async () => {
    const calls: string[] = [];
    vi.spyOn(labStartupSeeding, 'beforeWorkspaces').mockImplementation(async ({ lab }) => {
      calls.push(`before ${lab.networkAgents.length}`);
      const networkAgents = [{ id: 'agent-1' }];
      await writePlatformItem('networkAgents', networkAgents);
      return { networkAgents };
    });
    vi.spyOn(labStartupSeeding, 'afterWorkspaces').mockImplementation(
      async ({ lab, workspaces }) => {
        calls.push(`after ${lab.networkAgents.length} ${workspaces[0]?.name}`);
        return { longTermGoals: [{ id: 'goal' }] };
      },
    );
    const state = (await startPage()).getState();
    expect(calls).toEqual(['before 0', 'after 1 默认工作区']);
    expect(state.networkAgents).toEqual([{ id: 'agent-1' }]);
    expect(state.longTermGoals).toEqual([{ id: 'goal' }]);
    expect(rows('SELECT key FROM platform_items')).toEqual([{ key: 'networkAgents' }]);
  });

  it('runs the same steps on the fallback document outside the desktop shell', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const fallback = startFallbackRun({}, false);
    const store = createAppStore();
    await store.getState().initialize();
    const document = JSON.parse(fallback.storage.getItem(fallbackStorageKey) ?? '{}');
    expect(document.workspaces.map((w: { name: string }) => w.name)).toEqual(['默认工作区']);
    expect(document.sessions.map((s: { title: string }) => s.title)).toEqual(['新的会话']);
    expect(document.messages).toHaveLength(1);
    expect(store.getState().currentSessionId).toBe(document.sessions[0].id);

    startFallbackRun({ storage: fallback.storage }, false);
    const again = createAppStore();
    await again.getState().initialize();
    expect(again.getState().currentSessionId).toBe(document.sessions[0].id);
  });

  it('runs once per page', async () => {
    run = startTestRun({ sql: new SqliteTestDriver(database), secrets }, false);
    const store = createAppStore();
    await Promise.all([store.getState().initialize(), store.getState().initialize()]);
    expect(rows('SELECT id FROM sessions')).toHaveLength(1);
  });
});

describe('applyOrderedChange', () => {
  it('keeps every one of overlapping changes and stores the last result', async () => {
    const store = await startPage();
    const addTask = (id: string) =>
      applyOrderedChange<AppState>(
        store,
        (state) => ({
          platformTasks: [
            {
              id,
              title: id,
              kind: 'agent',
              status: 'queued',
              detail: '',
              createdAt: 1,
              updatedAt: 1,
            },
            ...state.platformTasks,
          ],
        }),
        (state) => platformDocuments.persistTasks(state.platformTasks),
      );
    await Promise.all([addTask('a'), addTask('b'), addTask('c')]);
    expect(store.getState().platformTasks.map((t) => t.id)).toEqual(['c', 'b', 'a']);
    expect((await platformDocuments.loadTasks()).map((t) => t.id)).toEqual(['c', 'b', 'a']);
  });
});
