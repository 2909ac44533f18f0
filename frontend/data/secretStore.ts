import { invoke, refusalText } from '../shell/host/bridge';

/** The host's credential store: one text per entry name. Failures are Errors. */
export interface SecretStore {
  /** An entry that does not exist reads as "". */
  read(name: string): Promise<string>;
  write(name: string, value: string): Promise<void>;
  /** Deleting an entry that does not exist is no error. */
  delete(name: string): Promise<void>;
}

async function secretStore(args: Record<string, unknown>): Promise<unknown> {
  try {
    return await invoke<unknown>('secret_store', args);
  } catch (reason) {
    throw new Error(refusalText(reason));
  }
}

export const bridgeSecretStore: SecretStore = {
  async read(name) {
    const value = await secretStore({ action: 'read', name });
    return typeof value === 'string' ? value : '';
  },
  async write(name, value) {
    await secretStore({ action: 'write', name, value });
  },
  async delete(name) {
    await secretStore({ action: 'delete', name });
  },
};
