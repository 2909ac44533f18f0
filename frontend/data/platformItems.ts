import type { SyncConfig } from '../platform/types';
import { openDatabase, type Database } from './database';
import { readFallbackDocument, updateFallbackDocument } from './fallbackDocument';
import { isJsonObject, parseJsonOrUndefined } from './json';
import {
  isPlatformKey,
  platformItemSpecs,
  platformKeys,
  type PlatformKey,
  type PlatformValues,
} from './platformKeys';
import { fillSecret, SYNC_SECRET_ENTRY, writeSecret } from './secrets';
import { runScopedQueue } from './serialQueue';
import { upsert } from './upsert';
import { whenWritesAllowed } from './writeGate';

/** Writes of one key are carried out one at a time, in the order requested. */
const itemWrites = runScopedQueue();

function requireKnownKey(key: string): asserts key is PlatformKey {
  if (!isPlatformKey(key)) throw new Error(`Unknown platform item key: ${key}`);
}

function hasShape(key: PlatformKey, value: unknown): boolean {
  return platformItemSpecs[key].shape === 'list' ? Array.isArray(value) : isJsonObject(value);
}

/** The stored value as text, or null when none is stored. */
async function storedText(db: Database, key: PlatformKey): Promise<string | null> {
  const rows = await db.select('SELECT value FROM platform_items WHERE key = $1', [key]);
  const value = rows[0]?.value;
  return typeof value === 'string' && value !== '' ? value : null;
}

/**
 * The value stored under a key, or the given default when none is. A value that cannot
 * be read, or that has the wrong shape, is warned about, left as stored and read as
 * the default, so one damaged document does not stop start-up.
 */
export async function readPlatformItem<K extends PlatformKey>(
  key: K,
  fallback: PlatformValues[K],
): Promise<PlatformValues[K]> {
  requireKnownKey(key);
  const db = await openDatabase();
  let value: unknown;
  if (db) {
    const text = await storedText(db, key);
    if (text === null) return fallback;
    const parsed = parseJsonOrUndefined(text);
    if (!parsed.ok) {
      console.warn('Unreadable platform item read as its default; left as stored:', key);
      return fallback;
    }
    value = parsed.value;
  } else {
    value = readFallbackDocument()[key];
  }
  if (value === undefined || value === null) return fallback;
  if (!hasShape(key, value)) {
    console.warn('Platform item of the wrong shape read as its default; left as stored:', key);
    return fallback;
  }
  return value as PlatformValues[K];
}

async function writeNow(key: PlatformKey, value: unknown): Promise<void> {
  const db = await openDatabase();
  if (!db) {
    updateFallbackDocument((document) => {
      (document as Record<string, unknown>)[key] = value;
    });
    return;
  }
  const { query, values } = upsert('platform_items', 'key', [
    ['key', key],
    ['value', JSON.stringify(value)],
  ]);
  await db.execute(query, values);
}

/**
 * Writes a key's whole value, after every earlier write of that key. Start-up seeding
 * uses it directly; actions use the key's `persist…` writer, which waits for start-up.
 */
export function writePlatformItem<K extends PlatformKey>(
  key: K,
  value: PlatformValues[K],
): Promise<void> {
  requireKnownKey(key);
  if (key === 'syncConfig') return writeSyncConfig(value as SyncConfig);
  return itemWrites.run(key, () => writeNow(key, value));
}

function writeSyncConfig(config: SyncConfig): Promise<void> {
  return itemWrites.run('syncConfig', async () => {
    await writeSecret(SYNC_SECRET_ENTRY, config.apiKey ?? '');
    await writeNow('syncConfig', { ...config, apiKey: '' });
  });
}

async function loadItem<K extends PlatformKey>(key: K): Promise<PlatformValues[K]> {
  const spec = platformItemSpecs[key];
  const value = await readPlatformItem(key, spec.fallback());
  if (spec.whenEmpty && Array.isArray(value) && value.length === 0) return spec.whenEmpty();
  if (key === 'syncConfig') return (await withSyncKey(value as SyncConfig)) as PlatformValues[K];
  return value;
}

/** Fills in the sync key; a key found in clear moves to the credential store. */
async function withSyncKey(config: SyncConfig): Promise<SyncConfig> {
  const stored = config.apiKey;
  const filled = await fillSecret(SYNC_SECRET_ENTRY, stored);
  if (filled.moved) await emptyStoredSyncKey(filled.value);
  return { ...config, apiKey: filled.value };
}

/** Empties the stored sync key where it still holds the moved value. */
async function emptyStoredSyncKey(moved: string): Promise<void> {
  const db = await openDatabase();
  if (!db) {
    updateFallbackDocument((document) => {
      if (document.syncConfig.apiKey === moved) document.syncConfig.apiKey = '';
    });
    return;
  }
  const text = await storedText(db, 'syncConfig');
  const parsed = text === null ? undefined : parseJsonOrUndefined(text);
  if (!parsed?.ok || !isJsonObject(parsed.value) || parsed.value.apiKey !== moved) return;
  await db.execute('UPDATE platform_items SET value = $1 WHERE key = $2 AND value = $3', [
    JSON.stringify({ ...parsed.value, apiKey: '' }),
    'syncConfig',
    text,
  ]);
}

type Loaders = { [K in PlatformKey as `load${Capitalize<K>}`]: () => Promise<PlatformValues[K]> };
type Persisters = {
  [K in PlatformKey as `persist${Capitalize<K>}`]: (value: PlatformValues[K]) => Promise<void>;
};

function capitalize(key: string): string {
  return key.charAt(0).toUpperCase() + key.slice(1);
}

function buildAccessors(): Loaders & Persisters {
  const accessors: Record<string, unknown> = {};
  for (const key of platformKeys) {
    accessors[`load${capitalize(key)}`] = () => loadItem(key);
    accessors[`persist${capitalize(key)}`] = async (value: PlatformValues[typeof key]) => {
      await whenWritesAllowed();
      await writePlatformItem(key, value);
    };
  }
  return accessors as Loaders & Persisters;
}

/**
 * `load<Key>` and `persist<Key>` of every `platform_items` key (`loadTasks`,
 * `persistTasks`, `loadKnowledgeGraph`, …). A load returns the key's default while
 * nothing usable is stored and stores nothing; a persist waits until start-up has
 * loaded the stored data and refuses when it failed.
 */
export const platformDocuments = buildAccessors();

/** Loads every key, in registry order. */
export function loadAllPlatformItems(): Promise<PlatformValues> {
  return Promise.all(platformKeys.map((key) => loadItem(key))).then((values) => {
    const result: Record<string, unknown> = {};
    platformKeys.forEach((key, index) => (result[key] = values[index]));
    return result as PlatformValues;
  });
}
