import { installDataRuntime } from '../runtime';
import { allowWrites } from '../writeGate';
import { FakeSecretStore } from './fakeSecretStore';
import { MemoryStorage } from './memoryStorage';
import { SqliteTestDriver } from './sqliteTestDriver';

export interface TestRun {
  sql: SqliteTestDriver;
  secrets: FakeSecretStore;
  storage: MemoryStorage;
}

/**
 * Starts a fresh run of the data layer on the given parts (new ones by default), as if
 * the page had just loaded. `writable` opens the write gate as a successful start-up would.
 */
export function startTestRun(parts: Partial<TestRun> = {}, writable = true): TestRun {
  const run: TestRun = {
    sql: parts.sql ?? new SqliteTestDriver(),
    secrets: parts.secrets ?? new FakeSecretStore(),
    storage: parts.storage ?? new MemoryStorage(),
  };
  installDataRuntime({ sql: run.sql, secrets: run.secrets, localStorage: () => run.storage });
  if (writable) allowWrites();
  return run;
}

/** A run without a database: loading it is refused, so the fallback document is used. */
export function startFallbackRun(parts: Partial<TestRun> = {}, writable = true): TestRun {
  const sql = parts.sql ?? new SqliteTestDriver();
  sql.loadRefusal = 'no SQL service';
  return startTestRun({ ...parts, sql }, writable);
}
