import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openDatabase } from './database';
import { platformDocuments } from './platformItems';
import { providerSecretEntry } from './secrets';
import { defaultSettings, modelProviderPresets, normalizeSettings } from './settings';
import {
  listModelProviders,
  loadSettings,
  persistModelProvider,
  persistSettings,
} from './settingsRepository';
import { startTestRun, type TestRun } from './testing/testRun';
import type { Settings } from './types';

let run: TestRun;
beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  run = startTestRun();
  await openDatabase();
});
afterEach(() => vi.restoreAllMocks());

/** A new page load on the same database and credential store. */
async function restart(): Promise<void> {
  run = startTestRun({ sql: run.sql, secrets: run.secrets, storage: run.storage });
  await openDatabase();
}

function storedSettings(): Record<string, unknown> {
  const [row] = run.sql.rows("SELECT value FROM settings WHERE key = 'ai'");
  return JSON.parse(row?.value as string) as Record<string, unknown>;
}

function storeSettingsRow(document: unknown): void {
  run.sql.database
    .prepare("INSERT OR REPLACE INTO settings (key, value) VALUES ('ai', ?)")
    .run(JSON.stringify(document));
}

function withKeys(settings: Settings, keys: Partial<Settings>, providerKey = ''): Settings {
  return {
    ...settings,
    ...keys,
    modelProviders: settings.modelProviders.map((p, i) =>
      i === 0 ? { ...p, apiKey: providerKey } : p,
    ),
  };
}

describe('settings secrets', () => {
  it('reads every key as empty on a first start, asking only for the entries', async () => {
    const settings = await loadSettings();
    expect(settings).toEqual(defaultSettings);
    expect(run.secrets.calls.every((call) => call.startsWith('read '))).toBe(true);
  });

  it('keeps saved keys in the credential store only, and reads them back after a restart', async () => {
    const saved = withKeys(
      normalizeSettings(undefined),
      { bingApiKey: 'bing-1', googleCustomSearchApiKey: 'g-1', googleCustomSearchCx: 'cx' },
      'sk-deep',
    );
    await persistSettings(saved);
    expect(run.secrets.entries.get('search:bing')).toBe('bing-1');
    expect(run.secrets.entries.get('search:google')).toBe('g-1');
    expect(run.secrets.entries.get('provider:deepseek-default')).toBe('sk-deep');
    const document = storedSettings();
    expect(document.bingApiKey).toBe('');
    expect(document.googleCustomSearchApiKey).toBe('');
    expect(document.googleCustomSearchCx).toBe('cx');
    expect(JSON.stringify(document)).not.toMatch(/bing-1|g-1|sk-deep/);
    await restart();
    const loaded = await loadSettings();
    expect(loaded.bingApiKey).toBe('bing-1');
    expect(loaded.modelProviders[0]?.apiKey).toBe('sk-deep');
  });

  it('clearing a key and saving deletes its entry', async () => {
    run.secrets.entries.set('search:bing', 'old');
    await persistSettings(normalizeSettings(undefined));
    expect(run.secrets.entries.has('search:bing')).toBe(false);
  });

  it('with unreadable entries, saving untouched keys deletes nothing', async () => {
    run.secrets.entries.set('search:bing', 'kept');
    run.secrets.entries.set('provider:deepseek-default', 'kept too');
    run.secrets.failReads = true;
    const loaded = await loadSettings();
    expect(loaded.bingApiKey).toBe('');
    run.secrets.failReads = false;
    await persistSettings(loaded);
    expect(run.secrets.entries.get('search:bing')).toBe('kept');
    expect(run.secrets.entries.get('provider:deepseek-default')).toBe('kept too');
    // A new key entered by the user is still stored.
    await persistSettings({ ...loaded, bingApiKey: 'new' });
    expect(run.secrets.entries.get('search:bing')).toBe('new');
  });

  it('a failed secret write fails the save before the document is written', async () => {
    await persistSettings(normalizeSettings(undefined));
    run.secrets.failWrites = true;
    await expect(
      persistSettings({ ...normalizeSettings(undefined), bingApiKey: 'x', shortcut: 'Ctrl+K' }),
    ).rejects.toThrow('credential store refused the write');
    expect(storedSettings().shortcut).toBe('Alt+Space');
  });

  it('moves search keys found in clear and empties them in the stored document', async () => {
    storeSettingsRow({ ...defaultSettings, bingApiKey: 'clear-bing', shortcut: 'Ctrl+K' });
    const loaded = await loadSettings();
    expect(loaded.bingApiKey).toBe('clear-bing');
    expect(run.secrets.entries.get('search:bing')).toBe('clear-bing');
    expect(storedSettings()).toMatchObject({ bingApiKey: '', shortcut: 'Ctrl+K' });
  });

  it('leaves a key in place and uses it for the run when the move fails', async () => {
    storeSettingsRow({ bingApiKey: 'clear-bing' });
    run.secrets.failWrites = true;
    expect((await loadSettings()).bingApiKey).toBe('clear-bing');
    expect(storedSettings().bingApiKey).toBe('clear-bing');
  });

  it('empties a moved place only while it still holds the moved key', async () => {
    storeSettingsRow({ bingApiKey: 'clear-bing' });
    // A save lands while the key is on its way to the credential store.
    run.secrets.beforeWrite = () =>
      storeSettingsRow({ bingApiKey: '', shortcut: 'saved meanwhile' });
    await loadSettings();
    expect(storedSettings()).toEqual({ bingApiKey: '', shortcut: 'saved meanwhile' });
  });

  it('moves the legacy top-level key to the default preset before emptying it', async () => {
    storeSettingsRow({ apiKey: 'sk-legacy', model: 'deepseek-reasoner' });
    const loaded = await loadSettings();
    expect(run.secrets.entries.get('provider:deepseek-default')).toBe('sk-legacy');
    expect(loaded.apiKey).toBe('');
    expect(loaded.modelProviders[0]).toMatchObject({
      id: 'deepseek-default',
      apiKey: 'sk-legacy',
      model: 'deepseek-reasoner',
    });
    expect(storedSettings()).toEqual({ apiKey: '', model: 'deepseek-reasoner' });
  });

  it('keeps the legacy key stored when the default preset has a key of its own', async () => {
    run.secrets.entries.set('provider:deepseek-default', 'sk-current');
    storeSettingsRow({ apiKey: 'sk-legacy' });
    await loadSettings();
    expect(run.secrets.entries.get('provider:deepseek-default')).toBe('sk-current');
    expect(storedSettings().apiKey).toBe('sk-legacy');
  });

  it('keeps a provider key copy in the document unless the entry holds it', async () => {
    const provider = { ...modelProviderPresets[1]!, apiKey: 'sk-doc' };
    storeSettingsRow({ modelProviders: [provider] });
    const loaded = await loadSettings();
    expect(loaded.modelProviders[0]?.apiKey).toBe('sk-doc');
    expect(run.secrets.entries.get('provider:openai-compatible')).toBe('sk-doc');
    expect((storedSettings().modelProviders as { apiKey: string }[])[0]?.apiKey).toBe('');
  });
});

describe('provider secrets', () => {
  it('moves a key found in a provider row and keeps using it', async () => {
    await listModelProviders();
    run.sql.database.exec("UPDATE model_providers SET api_key = 'sk-row' WHERE id = 'qwen'");
    const providers = await listModelProviders();
    expect(providers.find((p) => p.id === 'qwen')?.apiKey).toBe('sk-row');
    expect(run.secrets.entries.get('provider:qwen')).toBe('sk-row');
    expect(run.sql.rows("SELECT api_key FROM model_providers WHERE id = 'qwen'")).toEqual([
      { api_key: '' },
    ]);
    await restart();
    expect((await listModelProviders()).find((p) => p.id === 'qwen')?.apiKey).toBe('sk-row');
  });

  it('a provider row never holds the key it was saved with', async () => {
    await persistModelProvider({ ...modelProviderPresets[6]!, apiKey: 'sk-q' });
    expect(run.sql.rows("SELECT api_key FROM model_providers WHERE id = 'qwen'")).toEqual([
      { api_key: '' },
    ]);
    expect(run.secrets.entries.get('provider:qwen')).toBe('sk-q');
  });

  it('escapes provider ids into plain entry names', () => {
    expect(providerSecretEntry('deepseek-default')).toBe('provider:deepseek-default');
    expect(providerSecretEntry('a/b c_é')).toBe('provider:a_2fb_20c_5f_c3_a9');
  });
});

describe('sync secret', () => {
  it('keeps the sync key in the credential store and moves one found in clear', async () => {
    const config = { ...(await platformDocuments.loadSyncConfig()), apiKey: 'sync-1' };
    await platformDocuments.persistSyncConfig(config);
    expect(run.secrets.entries.get('sync')).toBe('sync-1');
    const [row] = run.sql.rows("SELECT value FROM platform_items WHERE key = 'syncConfig'");
    expect(JSON.parse(row?.value as string).apiKey).toBe('');
    expect((await platformDocuments.loadSyncConfig()).apiKey).toBe('sync-1');

    run.sql.database.exec(
      `UPDATE platform_items SET value = '{"provider":"supabase","apiKey":"sync-clear"}' ` +
        "WHERE key = 'syncConfig'",
    );
    expect(await platformDocuments.loadSyncConfig()).toEqual({
      provider: 'supabase',
      apiKey: 'sync-clear',
    });
    expect(run.secrets.entries.get('sync')).toBe('sync-clear');
    const [after] = run.sql.rows("SELECT value FROM platform_items WHERE key = 'syncConfig'");
    expect(JSON.parse(after?.value as string)).toEqual({ provider: 'supabase', apiKey: '' });
  });
});
