import { openDatabase, type Database } from './database';
import {
  putFirst,
  readFallbackDocument,
  readRawFallbackDocument,
  updateFallbackDocument,
  writeFallbackDocument,
} from './fallbackDocument';
import { nowMs } from './ids';
import { isJsonObject, parseJsonOrUndefined, type JsonObject } from './json';
import { flag, integer, sqlFlag, text } from './rowValues';
import {
  ensureEntryHolds,
  fillSecret,
  providerSecretEntry,
  readSecret,
  searchSecretEntries,
  searchSecretFields,
  writeSecret,
} from './secrets';
import { runScopedQueue } from './serialQueue';
import {
  DEFAULT_PROVIDER_ID,
  defaultPromptTemplates,
  normalizeSettings,
  presetProviders,
  promptTemplatesAt,
} from './settings';
import type { SqlRow } from './sqlDriver';
import type { ModelProvider, PromptTemplate, Settings } from './types';
import { upsert } from './upsert';
import { whenWritesAllowed } from './writeGate';

const SETTINGS_KEY = 'ai';
/** Settings documents are written one at a time, in the order requested. */
const settingsWrites = runScopedQueue();

// ---------------------------------------------------------------------------------------
// Settings document

interface StoredSettings {
  /** The row's text exactly as stored; null when there is none. */
  text: string | null;
  value: unknown;
}

async function readSettingsRow(db: Database): Promise<StoredSettings> {
  const rows = await db.select('SELECT value FROM settings WHERE key = $1', [SETTINGS_KEY]);
  const value = rows[0]?.value;
  if (typeof value !== 'string' || value === '') return { text: null, value: undefined };
  const parsed = parseJsonOrUndefined(value);
  if (parsed.ok) return { text: value, value: parsed.value };
  console.warn('Unreadable settings document read as the defaults; left as stored.');
  return { text: value, value: undefined };
}

/** A secret found in clear in the stored document, now safely in its entry. */
interface MovedSecret {
  path: readonly (string | number)[];
  value: string;
}

function valueAt(root: unknown, path: readonly (string | number)[]): unknown {
  let node = root;
  for (const step of path) {
    if (typeof node !== 'object' || node === null) return undefined;
    node = (node as Record<string | number, unknown>)[step];
  }
  return node;
}

/** Empties each moved secret's place, where it still holds the moved value. */
function emptyMovedPlaces(root: JsonObject, moved: readonly MovedSecret[]): boolean {
  let changed = false;
  for (const { path, value } of moved) {
    const parent = valueAt(root, path.slice(0, -1));
    const last = path[path.length - 1] as string | number;
    if (typeof parent === 'object' && parent !== null && valueAt(parent, [last]) === value) {
      (parent as Record<string | number, unknown>)[last] = '';
      changed = true;
    }
  }
  return changed;
}

async function rewriteWithoutMovedSecrets(
  db: Database | null,
  stored: StoredSettings,
  moved: readonly MovedSecret[],
): Promise<void> {
  if (moved.length === 0) return;
  if (!db) {
    const document = readRawFallbackDocument();
    if (document && isJsonObject(document.settings) && emptyMovedPlaces(document.settings, moved)) {
      writeFallbackDocument(document);
    }
    return;
  }
  if (stored.text === null || !isJsonObject(stored.value)) return;
  const document = structuredClone(stored.value);
  if (!emptyMovedPlaces(document, moved)) return;
  // Only the text we read is rewritten: a save in between already holds no secret.
  await db.execute('UPDATE settings SET value = $1 WHERE key = $2 AND value = $3', [
    JSON.stringify(document),
    SETTINGS_KEY,
    stored.text,
  ]);
}

/**
 * The stored provider records of the document with their positions, aligned with the
 * providers `normalizeSettings` took from it (none when it used the presets).
 */
function storedProviderPlaces(source: JsonObject): { index: number; record: JsonObject }[] {
  const list = source.modelProviders;
  if (!Array.isArray(list)) return [];
  return list.flatMap((record, index) => (isJsonObject(record) ? [{ index, record }] : []));
}

async function providerKeyOnLoad(
  provider: ModelProvider,
  place: { index: number; record: JsonObject } | undefined,
  withDatabase: boolean,
  moved: MovedSecret[],
): Promise<string> {
  const entry = providerSecretEntry(String(provider.id));
  const stored = place?.record.apiKey;
  if (!place || typeof stored !== 'string' || stored === '') return readSecret(entry);
  const path = ['modelProviders', place.index, 'apiKey'];
  if (!withDatabase) {
    // Without a database the document's list is the providers' own store.
    const filled = await fillSecret(entry, stored);
    if (filled.moved) moved.push({ path, value: stored });
    return filled.value;
  }
  // With a database the provider's row is its store; the document only holds a copy.
  if (await ensureEntryHolds(entry, stored)) {
    moved.push({ path, value: stored });
    return stored;
  }
  return (await readSecret(entry)) || stored;
}

/**
 * The settings record: the stored document normalised, with the secrets filled in
 * from the credential store. Keys found in clear are moved there first; a document
 * that cannot be read is warned about, read as the defaults and left as stored.
 */
export async function loadSettings(): Promise<Settings> {
  const db = await openDatabase();
  const stored: StoredSettings = db
    ? await readSettingsRow(db)
    : { text: null, value: readRawFallbackDocument()?.settings };
  const source: JsonObject = isJsonObject(stored.value) ? stored.value : {};
  const settings = normalizeSettings(stored.value);
  const moved: MovedSecret[] = [];

  // The legacy top-level key belongs to the default preset. It moves only into an empty
  // entry, before that provider's key is read, and is emptied only once the entry holds it.
  const legacyKey = source.apiKey;
  if (typeof legacyKey === 'string' && legacyKey !== '') {
    if (await ensureEntryHolds(providerSecretEntry(DEFAULT_PROVIDER_ID), legacyKey)) {
      moved.push({ path: ['apiKey'], value: legacyKey });
    }
  }
  settings.apiKey = '';

  for (const field of searchSecretFields) {
    const filled = await fillSecret(searchSecretEntries[field], source[field]);
    settings[field] = filled.value;
    if (filled.moved) moved.push({ path: [field], value: filled.value });
  }

  const places = storedProviderPlaces(source);
  const fromDocument = places.length > 0;
  settings.modelProviders = await Promise.all(
    settings.modelProviders.map(async (provider, index) => ({
      ...provider,
      apiKey: await providerKeyOnLoad(
        provider,
        fromDocument ? places[index] : undefined,
        db !== null,
        moved,
      ),
    })),
  );

  await rewriteWithoutMovedSecrets(db, stored, moved);
  return settings;
}

function withoutSecrets(settings: Settings): Settings {
  const document: Settings = { ...settings, apiKey: '' };
  for (const field of searchSecretFields) document[field] = '';
  document.modelProviders = settings.modelProviders.map((provider) => ({
    ...provider,
    apiKey: '',
  }));
  return document;
}

/**
 * Writes the whole settings document. The keys go to the credential store first; the
 * document, with "" in every secret field, is written only when they all succeeded.
 */
export async function persistSettings(settings: Settings): Promise<void> {
  await whenWritesAllowed();
  await settingsWrites.run(SETTINGS_KEY, async () => {
    for (const provider of settings.modelProviders) {
      await writeSecret(providerSecretEntry(provider.id), provider.apiKey ?? '');
    }
    for (const field of searchSecretFields) {
      await writeSecret(searchSecretEntries[field], settings[field] ?? '');
    }
    const document = withoutSecrets(settings);
    const db = await openDatabase();
    if (!db) {
      updateFallbackDocument((fallback) => {
        fallback.settings = document;
      });
      return;
    }
    const { query, values } = upsert('settings', 'key', [
      ['key', SETTINGS_KEY],
      ['value', JSON.stringify(document)],
    ]);
    await db.execute(query, values);
  });
}

// ---------------------------------------------------------------------------------------
// Model providers

function providerFromRow(row: SqlRow): ModelProvider {
  return {
    id: text(row, 'id'),
    name: text(row, 'name'),
    providerType: text(row, 'provider_type'),
    apiKey: '',
    baseUrl: text(row, 'base_url'),
    model: text(row, 'model'),
    enabled: flag(row, 'enabled'),
    isDefault: flag(row, 'is_default'),
  };
}

/** The provider's row, its key left out; a default provider first takes the flag from all others. */
async function writeProviderRow(db: Database, provider: ModelProvider): Promise<void> {
  const write = upsert('model_providers', 'id', [
    ['id', provider.id],
    ['name', provider.name],
    ['provider_type', provider.providerType],
    ['api_key', ''],
    ['base_url', provider.baseUrl],
    ['model', provider.model],
    ['enabled', sqlFlag(provider.enabled)],
    ['is_default', sqlFlag(provider.isDefault)],
  ]);
  if (!provider.isDefault) {
    await db.execute(write.query, write.values);
    return;
  }
  await db.batch([{ query: 'UPDATE model_providers SET is_default = 0', values: [] }, write]);
}

async function providerWithKey(db: Database, row: SqlRow): Promise<ModelProvider> {
  const provider = providerFromRow(row);
  const entry = providerSecretEntry(provider.id);
  const filled = await fillSecret(entry, row.api_key);
  if (filled.moved) {
    await db.execute("UPDATE model_providers SET api_key = '' WHERE id = $1 AND api_key = $2", [
      provider.id,
      filled.value,
    ]);
  }
  return { ...provider, apiKey: filled.value };
}

/**
 * The configured providers with their keys. Presets missing from the table are stored
 * (without touching the credential store: their keys are empty) and appended.
 */
export async function listModelProviders(): Promise<ModelProvider[]> {
  const db = await openDatabase();
  if (!db) return (await loadSettings()).modelProviders;
  const rows = await db.select(
    'SELECT id, name, provider_type, api_key, base_url, model, enabled, is_default ' +
      'FROM model_providers ORDER BY is_default DESC, name ASC',
  );
  const storedIds = new Set(rows.map((row) => row.id));
  const missing = presetProviders().filter((preset) => !storedIds.has(preset.id));
  await Promise.all(missing.map((preset) => writeProviderRow(db, preset)));
  if (rows.length === 0) return missing;
  const stored = await Promise.all(rows.map((row) => providerWithKey(db, row)));
  return [...stored, ...missing];
}

/** Writes one provider; its key goes to the credential store first. */
export async function persistModelProvider(provider: ModelProvider): Promise<void> {
  await whenWritesAllowed();
  await writeSecret(providerSecretEntry(provider.id), provider.apiKey);
  const db = await openDatabase();
  if (!db) {
    updateFallbackDocument((document) => {
      const providers = document.settings.modelProviders;
      document.settings.modelProviders = putFirst(providers, { ...provider, apiKey: '' });
    });
    return;
  }
  await writeProviderRow(db, provider);
}

/** Removes one provider, then its key. */
export async function eraseModelProvider(providerId: string): Promise<void> {
  await whenWritesAllowed();
  const db = await openDatabase();
  if (!db) {
    updateFallbackDocument((document) => {
      const providers = document.settings.modelProviders;
      document.settings.modelProviders = providers.filter((provider) => provider.id !== providerId);
    });
  } else {
    await db.execute('DELETE FROM model_providers WHERE id = $1', [providerId]);
  }
  await writeSecret(providerSecretEntry(providerId), '');
}

// ---------------------------------------------------------------------------------------
// Prompt templates

function promptStatement(prompt: PromptTemplate) {
  return upsert('prompts', 'id', [
    ['id', prompt.id],
    ['category', prompt.category],
    ['title', prompt.title],
    ['content', prompt.content],
    ['created_at', prompt.createdAt],
    ['updated_at', prompt.updatedAt],
  ]);
}

/**
 * The templates by category, then the most recently updated first. An empty table
 * receives the six built-in templates, stamped with the time of seeding.
 */
export async function listPrompts(): Promise<PromptTemplate[]> {
  const db = await openDatabase();
  if (!db) {
    const prompts = readFallbackDocument().prompts;
    return prompts.length > 0 ? prompts : defaultPromptTemplates.map((item) => ({ ...item }));
  }
  const rows = await db.select(
    'SELECT id, category, title, content, created_at, updated_at FROM prompts ' +
      'ORDER BY category ASC, updated_at DESC',
  );
  if (rows.length === 0) {
    const templates = promptTemplatesAt(nowMs());
    await Promise.all(
      templates.map((item) => {
        const { query, values } = promptStatement(item);
        return db.execute(query, values);
      }),
    );
    return templates;
  }
  return rows.map((row) => ({
    id: text(row, 'id'),
    category: text(row, 'category'),
    title: text(row, 'title'),
    content: text(row, 'content'),
    createdAt: integer(row, 'created_at'),
    updatedAt: integer(row, 'updated_at'),
  }));
}

export async function persistPrompt(prompt: PromptTemplate): Promise<void> {
  const db = await openDatabase();
  if (!db) {
    updateFallbackDocument((document) => {
      document.prompts = putFirst(document.prompts, prompt);
    });
    return;
  }
  const { query, values } = promptStatement(prompt);
  await db.execute(query, values);
}

export async function erasePrompt(promptId: string): Promise<void> {
  const db = await openDatabase();
  if (!db) {
    updateFallbackDocument((document) => {
      document.prompts = document.prompts.filter((prompt) => prompt.id !== promptId);
    });
    return;
  }
  await db.execute('DELETE FROM prompts WHERE id = $1', [promptId]);
}
