import { dataRuntime, onRuntimeReset } from './runtime';
import { runScopedQueue } from './serialQueue';
import type { Settings } from './types';

// Credential entry names: letters, digits and ". - _ :" only.
export const SYNC_SECRET_ENTRY = 'sync';

export const searchSecretEntries = {
  bingApiKey: 'search:bing',
  googleCustomSearchApiKey: 'search:google',
  baiduSearchApiKey: 'search:baidu',
} as const satisfies Partial<Record<keyof Settings, string>>;

export type SearchSecretField = keyof typeof searchSecretEntries;
export const searchSecretFields = Object.keys(searchSecretEntries) as SearchSecretField[];

/** The entry of one provider's key. Other characters of the id are escaped as "_xx" bytes. */
export function providerSecretEntry(providerId: string): string {
  const escaped = Array.from(new TextEncoder().encode(providerId), (byte) => {
    const char = String.fromCharCode(byte);
    return /[A-Za-z0-9.-]/.test(char) ? char : `_${byte.toString(16).padStart(2, '0')}`;
  }).join('');
  return `provider:${escaped}`;
}

/** Entries whose read failed in this run: their keys count as empty until the run ends. */
const unreadableEntries = new Set<string>();
/** Reads and writes of one entry reach the credential store in the order requested. */
const entryQueue = runScopedQueue();

onRuntimeReset(() => unreadableEntries.clear());

function warnUnreadable(entry: string, error: unknown): void {
  // One warning per run is enough: without a credential store every entry fails alike.
  if (unreadableEntries.size === 0) {
    console.warn('Credential store unreadable; its keys count as empty for this run.', error);
  }
  unreadableEntries.add(entry);
}

async function readOrMarkUnreadable(entry: string): Promise<string | null> {
  if (unreadableEntries.has(entry)) return null;
  try {
    return await dataRuntime().secrets.read(entry);
  } catch (error) {
    warnUnreadable(entry, error);
    return null;
  }
}

/** The entry's value; "" when it does not exist or cannot be read. Never fails. */
export function readSecret(entry: string): Promise<string> {
  return entryQueue.run(entry, async () => (await readOrMarkUnreadable(entry)) ?? '');
}

async function writeNow(entry: string, value: string): Promise<void> {
  const { secrets } = dataRuntime();
  if (value === '') {
    // An entry we could not read may hold a key we never saw: an empty value is no
    // reason to delete it.
    if (unreadableEntries.has(entry)) return;
    await secrets.delete(entry);
  } else {
    await secrets.write(entry, value);
  }
  unreadableEntries.delete(entry);
}

/** Stores a key (an empty one deletes the entry). A failure reaches the caller. */
export function writeSecret(entry: string, value: string): Promise<void> {
  return entryQueue.run(entry, () => writeNow(entry, value));
}

/**
 * Moves a key found in clear into its entry, replacing what the entry held. True when
 * the entry now holds it and the stored place may be emptied; never fails.
 */
export function moveSecretIntoEntry(entry: string, value: string): Promise<boolean> {
  return entryQueue.run(entry, async () => {
    try {
      await writeNow(entry, value);
      return true;
    } catch (error) {
      console.warn('Credential store write failed; key kept in place:', entry, error);
      return false;
    }
  });
}

/**
 * For a copy of a key whose own place is elsewhere: true when the entry holds the
 * value, writing it first when the entry is empty. An entry that holds another key
 * keeps it (false). Never fails.
 */
export function ensureEntryHolds(entry: string, value: string): Promise<boolean> {
  return entryQueue.run(entry, async () => {
    const current = await readOrMarkUnreadable(entry);
    if (current === null) return false;
    if (current === value) return true;
    if (current !== '') return false;
    try {
      await writeNow(entry, value);
      return true;
    } catch (error) {
      console.warn('Credential store write failed; key kept in place:', entry, error);
      return false;
    }
  });
}

/**
 * The secret of one field on reading: a key found in clear is moved to its entry and
 * kept for this run (`moved` says the stored place may now be emptied); otherwise the
 * entry's value.
 */
export async function fillSecret(
  entry: string,
  stored: unknown,
): Promise<{ value: string; moved: boolean }> {
  if (typeof stored === 'string' && stored !== '') {
    return { value: stored, moved: await moveSecretIntoEntry(entry, stored) };
  }
  return { value: await readSecret(entry), moved: false };
}
