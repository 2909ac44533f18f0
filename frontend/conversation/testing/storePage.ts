// A page load for store tests: a fresh data layer and store on a real SQLite database.
import Database from 'better-sqlite3';
import { createAppStore } from '../../data/appStore';
import { FakeSecretStore } from '../../data/testing/fakeSecretStore';
import { SqliteTestDriver } from '../../data/testing/sqliteTestDriver';
import { startTestRun, type TestRun } from '../../data/testing/testRun';

export type TestStore = ReturnType<typeof createAppStore>;

export interface StorePage {
  store: TestStore;
  run: TestRun;
  /** Rows straight from the database, for assertions. */
  rows: (query: string, ...values: (string | number)[]) => Record<string, unknown>[];
}

/** Loads the page (start-up included) on the given database, a new one by default. */
export async function startStorePage(
  database: Database.Database = new Database(':memory:'),
  secrets: FakeSecretStore = new FakeSecretStore(),
): Promise<StorePage> {
  const run = startTestRun({ sql: new SqliteTestDriver(database), secrets }, false);
  const store = createAppStore();
  await store.getState().initialize();
  return {
    store,
    run,
    rows: (query, ...values) => run.sql.rows(query, ...values) as Record<string, unknown>[],
  };
}
