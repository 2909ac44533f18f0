import { bridgeSecretStore, type SecretStore } from './secretStore';
import { bridgeSqlDriver, type SqlDriver } from './sqlDriver';

/** The part of the web view's local storage the fallback document needs. */
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/** What the data layer talks to: the host's SQL service, its credential store, local storage. */
export interface DataRuntime {
  sql: SqlDriver;
  secrets: SecretStore;
  localStorage: () => KeyValueStorage;
}

const pageRuntime: DataRuntime = {
  sql: bridgeSqlDriver,
  secrets: bridgeSecretStore,
  localStorage: () => window.localStorage,
};

let current: DataRuntime = pageRuntime;
const resetHandlers: (() => void)[] = [];

export function dataRuntime(): DataRuntime {
  return current;
}

/** Registers how a module forgets its per-run state (connection, queues, unreadable entries). */
export function onRuntimeReset(handler: () => void): void {
  resetHandlers.push(handler);
}

/**
 * Starts a new "run" on the given runtime: every module forgets its per-run state.
 * The page never calls this; tests do, once per case.
 */
export function installDataRuntime(runtime: DataRuntime): void {
  current = runtime;
  for (const reset of resetHandlers) reset();
}
