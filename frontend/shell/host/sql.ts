// The host's SQL service: one SQLite database per address, statements run in
// the order they are sent. `$N` in a statement takes values[N - 1].

import { invoke } from './bridge';

/** A value bound to a statement parameter (booleans are stored as 0 or 1). */
export type SqlValue = string | number | boolean | null;

/** A result row keyed by column name: numbers, text, null, or BLOB bytes. */
export type SqlRow = Record<string, number | string | null | number[]>;

export interface SqlWriteResult {
  rowsAffected: number;
  lastInsertId: number;
}

export interface SqlStatement {
  query: string;
  values?: SqlValue[];
}

/** An open database; every method rejects with SQLite's own error text. */
export interface SqlConnection {
  readonly address: string;
  execute(query: string, values?: SqlValue[]): Promise<SqlWriteResult>;
  select<Row extends SqlRow = SqlRow>(query: string, values?: SqlValue[]): Promise<Row[]>;
  /** Runs all statements in one transaction: all of them take effect or none. */
  batch(statements: SqlStatement[]): Promise<SqlWriteResult[]>;
  close(): Promise<void>;
}

/**
 * Opens "sqlite:<file name>" in the app's configuration folder, creating the
 * folder and the file when missing.
 */
export async function loadDatabase(address: string): Promise<SqlConnection> {
  const db = await invoke<string>('sql.load', { db: address });
  return {
    address: db,
    execute: (query, values = []) => invoke<SqlWriteResult>('sql.execute', { db, query, values }),
    select: <Row extends SqlRow = SqlRow>(query: string, values: SqlValue[] = []) =>
      invoke<Row[]>('sql.select', { db, query, values }),
    batch: (statements) =>
      invoke<SqlWriteResult[]>('sql.batch', {
        db,
        statements: statements.map(({ query, values = [] }) => ({ query, values })),
      }),
    close: async () => {
      await invoke<boolean>('sql.close', { db });
    },
  };
}
