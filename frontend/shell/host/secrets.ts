// The host's secret operation: entries of the operating system's credential
// store, grouped under the app's own name. Entry names are 1 to 128 letters,
// digits or . _ : -. Failures reject with a plain text that never holds the value.

import { invoke } from './bridge';

/** The entry's value; "" when no entry of that name exists. */
export async function readSecretEntry(name: string): Promise<string> {
  const value = await invoke<unknown>('secret_store', { action: 'read', name });
  if (typeof value !== 'string')
    throw new Error('secret_store answered a read with a non-text value');
  return value;
}

/** Creates the entry or replaces its value. */
export async function writeSecretEntry(name: string, value: string): Promise<void> {
  await invoke<null>('secret_store', { action: 'write', name, value });
}

/** Removes the entry; a missing entry counts as removed. */
export async function deleteSecretEntry(name: string): Promise<void> {
  await invoke<null>('secret_store', { action: 'delete', name });
}
