import { refusalText } from '../shell/host/bridge';
import { loadDatabase } from '../shell/host/sql';

export type SqlValue = string | number | null;
export type SqlRow = Record<string, SqlValue>;

export interface SqlStatement {
  query: string;
  values: SqlValue[];
}

export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

/**
 * One open database of the host's SQL service: statements carry positional parameters
 * $1, $2, … bound by number; a select answers rows keyed by column name; a batch runs
 * its statements in one transaction, all or nothing. Every failure is an Error with
 * SQLite's text.
 */
export interface SqlDatabase {
  execute(query: string, values?: SqlValue[]): Promise<ExecuteResult>;
  select(query: string, values?: SqlValue[]): Promise<SqlRow[]>;
  batch(statements: SqlStatement[]): Promise<ExecuteResult[]>;
}

/** Opens a database by its address ("sqlite:<file name>"). */
export interface SqlDriver {
  load(address: string): Promise<SqlDatabase>;
}

/** Runs a bridge call, turning its plain-text refusal into an Error. */
export async function asError<T>(call: () => Promise<T>): Promise<T> {
  try {
    return await call();
  } catch (reason) {
    throw reason instanceof Error ? reason : new Error(refusalText(reason));
  }
}

export const bridgeSqlDriver: SqlDriver = {
  async load(address) {
    const connection = await asError(() => loadDatabase(address));
    return {
      execute: (query, values = []) => asError(() => connection.execute(query, values)),
      select: (query, values = []) =>
        asError(() => connection.select(query, values)) as Promise<SqlRow[]>,
      batch: (statements) => asError(() => connection.batch(statements)),
    };
  },
};
