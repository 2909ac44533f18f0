import { parseJsonOrUndefined } from './json';
import type { SqlRow } from './sqlDriver';

export function text(row: SqlRow, column: string): string {
  return row[column] as string;
}

export function integer(row: SqlRow, column: string): number {
  return row[column] as number;
}

/** Booleans are stored as 0 and 1; any non-zero value reads as true. */
export function flag(row: SqlRow, column: string): boolean {
  return Number(row[column]) !== 0;
}

export function sqlFlag(value: boolean): number {
  return value ? 1 : 0;
}

/**
 * A JSON column of one row. An unreadable text is warned about and read as `undefined`,
 * so one damaged row cannot stop the rest from loading; the row itself is left as it is.
 */
export function jsonColumn(row: SqlRow, column: string, table: string): unknown {
  const value = row[column];
  if (typeof value !== 'string' || value === '') return undefined;
  const parsed = parseJsonOrUndefined(value);
  if (parsed.ok) return parsed.value;
  console.warn(`Unreadable ${column} in ${table} read as its default:`, row.id);
  return undefined;
}
