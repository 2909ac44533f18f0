import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  corePlugins,
  defaultMcpServers,
  defaultSyncConfig,
  defaultWorkflow,
} from './builtInRecords';
import { openDatabase } from './database';
import { platformDocuments, readPlatformItem, writePlatformItem } from './platformItems';
import { platformKeys, type PlatformKey } from './platformKeys';
import { startTestRun, type TestRun } from './testing/testRun';
import { refuseWrites } from './writeGate';

let run: TestRun;
beforeEach(async () => {
  run = startTestRun();
  await openDatabase();
});
afterEach(() => vi.restoreAllMocks());

function storedKeys(): string[] {
  return run.sql.rows('SELECT key FROM platform_items ORDER BY key').map((r) => r.key as string);
}

function store(key: string, text: string): void {
  run.sql.database.prepare('INSERT INTO platform_items (key, value) VALUES (?, ?)').run(key, text);
}

describe('platform item documents', () => {
  it('has one load and one persist for each of the 57 keys', () => {
    expect(platformKeys).toHaveLength(57);
    expect(platformKeys.slice(0, 3)).toEqual(['plugins', 'workflows', 'tasks']);
    expect(platformKeys.at(-1)).toBe('civilizationGovernancePolicies');
    for (const key of platformKeys) {
      const name = key.charAt(0).toUpperCase() + key.slice(1);
      expect(typeof (platformDocuments as Record<string, unknown>)[`load${name}`]).toBe('function');
      expect(typeof (platformDocuments as Record<string, unknown>)[`persist${name}`]).toBe(
        'function',
      );
    }
  });

  it('reads the defaults while nothing is stored, and stores none of them', async () => {
    expect(await platformDocuments.loadPlugins()).toEqual(corePlugins);
    expect(await platformDocuments.loadWorkflows()).toEqual([defaultWorkflow]);
    expect(await platformDocuments.loadMcpServers()).toEqual(defaultMcpServers);
    expect(await platformDocuments.loadSyncConfig()).toEqual(defaultSyncConfig);
    expect(await platformDocuments.loadKnowledgeGraph()).toEqual({ nodes: [], edges: [] });
    expect((await platformDocuments.loadPersonalIdentity()).id).toBe('default-identity');
    expect(await platformDocuments.loadTasks()).toEqual([]);
    expect(await platformDocuments.loadNetworkAgents()).toEqual([]);
    expect(storedKeys()).toEqual([]);
  });

  it('built-in lists stand in for an empty stored list only where the key has them', async () => {
    await platformDocuments.persistPlugins([]);
    await platformDocuments.persistTasks([]);
    expect(await platformDocuments.loadPlugins()).toEqual(corePlugins);
    expect(await platformDocuments.loadTasks()).toEqual([]);
  });

  it('returns a stored record exactly as stored, without merging defaults', async () => {
    store('syncConfig', '{"provider":"appwrite","endpoint":"e"}');
    expect(await platformDocuments.loadSyncConfig()).toEqual({
      provider: 'appwrite',
      endpoint: 'e',
      apiKey: '',
    });
  });

  it('builds the default identity at each read, the core plugins once', async () => {
    const now = vi.spyOn(Date, 'now');
    now.mockReturnValueOnce(1000);
    const first = await platformDocuments.loadPersonalIdentity();
    now.mockReturnValueOnce(2000);
    const second = await platformDocuments.loadPersonalIdentity();
    expect([first.updatedAt, second.updatedAt]).toEqual([1000, 2000]);
    const plugins = [await platformDocuments.loadPlugins(), await platformDocuments.loadPlugins()];
    expect(plugins[0]?.[0]?.installedAt).toBe(plugins[1]?.[0]?.installedAt);
  });

  it('round-trips a lab list field for field', async () => {
    const agents = [{ id: 'a1', name: '智能体', trustScore: 0.8, skills: ['x'], nested: { n: 1 } }];
    await platformDocuments.persistNetworkAgents(agents);
    expect(await platformDocuments.loadNetworkAgents()).toEqual(agents);
  });

  it('stores the last of overlapping writes of one key', async () => {
    const first = platformDocuments.persistTasks([
      {
        id: 't1',
        title: 'a',
        kind: 'workflow',
        status: 'queued',
        detail: '',
        createdAt: 1,
        updatedAt: 1,
      },
    ]);
    const second = platformDocuments.persistTasks([]);
    await Promise.all([first, second]);
    expect(run.sql.rows("SELECT value FROM platform_items WHERE key = 'tasks'")).toEqual([
      { value: '[]' },
    ]);
  });

  it('reads an unreadable or wrongly shaped value as the default and leaves it stored', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    store('tasks', '[{"id":');
    store('workflows', '{"not":"a list"}');
    store('knowledgeGraph', '[1,2]');
    expect(await platformDocuments.loadTasks()).toEqual([]);
    expect(await platformDocuments.loadWorkflows()).toEqual([defaultWorkflow]);
    expect(await platformDocuments.loadKnowledgeGraph()).toEqual({ nodes: [], edges: [] });
    expect(warn).toHaveBeenCalledTimes(3);
    expect(run.sql.rows("SELECT value FROM platform_items WHERE key = 'tasks'")).toEqual([
      { value: '[{"id":' },
    ]);
  });

  it('accepts only the known keys', async () => {
    await expect(readPlatformItem('settings' as PlatformKey, [] as never)).rejects.toThrow(
      'Unknown platform item key: settings',
    );
    expect(() => writePlatformItem('__proto__' as PlatformKey, [] as never)).toThrow(
      'Unknown platform item key',
    );
  });

  it('refuses writes once start-up has failed, and reports it', async () => {
    startTestRun({ sql: run.sql }, false);
    const pending = platformDocuments.persistTasks([]);
    refuseWrites();
    await expect(pending).rejects.toThrow(/不会被保存/);
    await expect(platformDocuments.persistTasks([])).rejects.toThrow(/不会被保存/);
    expect(storedKeys()).toEqual([]);
  });
});
