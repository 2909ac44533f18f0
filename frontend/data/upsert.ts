import type { SqlStatement, SqlValue } from './sqlDriver';

/**
 * Inserts a row, or sets every written column of the existing row in place. Never
 * INSERT OR REPLACE: a replace deletes the row first, and with foreign keys on that
 * takes a session's messages and files with it.
 */
export function upsert(
  table: string,
  keyColumn: string,
  row: ReadonlyArray<readonly [column: string, value: SqlValue]>,
): SqlStatement {
  const columns = row.map(([column]) => column);
  const placeholders = columns.map((_, index) => `$${index + 1}`);
  const updates = columns
    .filter((column) => column !== keyColumn)
    .map((column) => `${column} = excluded.${column}`);
  return {
    query:
      `INSERT INTO ${table} (${columns.join(', ')}) VALUES (${placeholders.join(', ')}) ` +
      `ON CONFLICT(${keyColumn}) DO UPDATE SET ${updates.join(', ')}`,
    values: row.map(([, value]) => value),
  };
}
