import { deleteSecretEntry, readSecretEntry, writeSecretEntry } from '../shell/host/secrets';
import { asError } from './sqlDriver';

/** The host's credential store: one text per entry name. Failures are Errors. */
export interface SecretStore {
  /** An entry that does not exist reads as "". */
  read(name: string): Promise<string>;
  write(name: string, value: string): Promise<void>;
  /** Deleting an entry that does not exist is no error. */
  delete(name: string): Promise<void>;
}

export const bridgeSecretStore: SecretStore = {
  read: (name) => asError(() => readSecretEntry(name)),
  write: (name, value) => asError(() => writeSecretEntry(name, value)),
  delete: (name) => asError(() => deleteSecretEntry(name)),
};
