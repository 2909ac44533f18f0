import { dataRuntime, onRuntimeReset } from './runtime';
import { migrationStatementIndexes, schemaStatements } from './schema';
import type { ExecuteResult, SqlRow, SqlStatement, SqlValue } from './sqlDriver';

export const databaseUrl = 'sqlite:quorvalent.db';
export const SQLITE_UNAVAILABLE_WARNING = 'SQLite unavailable, using localStorage fallback.';

/** An open database of the SQL service, with the statements the repositories use. */
export interface Database {
  execute(query: string, values?: SqlValue[]): Promise<ExecuteResult>;
  select<Row extends SqlRow = SqlRow>(query: string, values?: SqlValue[]): Promise<Row[]>;
  /** Runs the statements in one transaction: all take effect or none. */
  batch(statements: SqlStatement[]): Promise<ExecuteResult[]>;
}

let databaseHandle: Database | null = null;
let databaseOpening: Promise<Database | null> | null = null;
let sqliteUnavailable = false;

onRuntimeReset(() => {
  databaseHandle = null;
  databaseOpening = null;
  sqliteUnavailable = false;
});

/**
 * The run's one database connection, or null when the database cannot be used and the
 * fallback document takes its place. Never fails; callers that ask while the opening
 * runs share it, and a connection is handed out only once the schema stands.
 */
export function openDatabase(): Promise<Database | null> {
  if (sqliteUnavailable) return Promise.resolve(null);
  if (databaseHandle) return Promise.resolve(databaseHandle);
  if (!databaseOpening) {
    const opening = openAndPrepare().finally(() => {
      if (databaseOpening === opening) databaseOpening = null;
    });
    databaseOpening = opening;
  }
  return databaseOpening;
}

async function openAndPrepare(): Promise<Database | null> {
  const { sql } = dataRuntime();
  try {
    const db = await sql.load(databaseUrl);
    for (const [index, statement] of schemaStatements.entries()) {
      try {
        await sql.execute(db, statement, []);
      } catch (error) {
        if (!(migrationStatementIndexes.has(index) && isDuplicateColumn(error))) throw error;
      }
    }
    databaseHandle = {
      execute: (query, values = []) => sql.execute(db, query, values),
      select: (query, values = []) => sql.select(db, query, values) as Promise<never[]>,
      batch: (statements) => sql.batch(db, statements),
    };
    return databaseHandle;
  } catch (error) {
    console.warn(SQLITE_UNAVAILABLE_WARNING, error);
    sqliteUnavailable = true;
    return null;
  }
}

/** The one failure a column migration may meet: the column is there already. */
function isDuplicateColumn(error: unknown): boolean {
  const text = error instanceof Error ? error.message : String(error);
  return text.includes('duplicate column name');
}
