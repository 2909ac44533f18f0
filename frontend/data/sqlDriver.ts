import { invoke, refusalText } from '../shell/host/bridge';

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
 * The host's SQL service: statements carry positional parameters $1, $2, … bound by
 * number; a select answers rows keyed by column name; a batch runs its statements in
 * one transaction, all or nothing. Every failure is an Error with SQLite's text.
 */
export interface SqlDriver {
  load(db: string): Promise<string>;
  execute(db: string, query: string, values: SqlValue[]): Promise<ExecuteResult>;
  select(db: string, query: string, values: SqlValue[]): Promise<SqlRow[]>;
  batch(db: string, statements: SqlStatement[]): Promise<ExecuteResult[]>;
}

async function call<T>(name: string, args: Record<string, unknown>): Promise<T> {
  try {
    return await invoke<T>(name, args);
  } catch (reason) {
    throw new Error(refusalText(reason));
  }
}

export const bridgeSqlDriver: SqlDriver = {
  load: (db) => call<string>('sql.load', { db }),
  execute: (db, query, values) => call<ExecuteResult>('sql.execute', { db, query, values }),
  select: (db, query, values) => call<SqlRow[]>('sql.select', { db, query, values }),
  batch: (db, statements) => call<ExecuteResult[]>('sql.batch', { db, statements }),
};
