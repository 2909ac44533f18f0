import Database from 'better-sqlite3';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { databaseUrl, openDatabase, SQLITE_UNAVAILABLE_WARNING } from './database';
import { SqliteTestDriver } from './testing/sqliteTestDriver';
import { startTestRun } from './testing/testRun';

const tables = [
  'files',
  'knowledge_chunks',
  'knowledge_documents',
  'memories',
  'messages',
  'model_providers',
  'platform_items',
  'prompts',
  'sessions',
  'settings',
  'workspaces',
];

function columns(sql: SqliteTestDriver, table: string): string[] {
  return sql.rows(`PRAGMA table_info(${table})`).map((row) => row.name as string);
}

afterEach(() => vi.restoreAllMocks());

describe('openDatabase', () => {
  it('creates the eleven tables on a first start, with the migration columns in order', async () => {
    const { sql } = startTestRun();
    const db = await openDatabase();
    expect(db).not.toBeNull();
    expect(sql.loads).toEqual([databaseUrl]);
    const names = sql.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    expect(names.map((row) => row.name)).toEqual(tables);
    expect(columns(sql, 'sessions')).toEqual([
      'id',
      'title',
      'created_at',
      'updated_at',
      'model_provider_id',
      'chat_lane',
    ]);
    expect(sql.rows('PRAGMA foreign_key_list(messages)')[0]).toMatchObject({
      table: 'sessions',
      on_delete: 'CASCADE',
    });
  });

  it('opens an existing database again with both migrations failing silently', async () => {
    const database = new Database(':memory:');
    startTestRun({ sql: new SqliteTestDriver(database) });
    await openDatabase();
    const warn = vi.spyOn(console, 'warn');
    const { sql } = startTestRun({ sql: new SqliteTestDriver(database) });
    expect(await openDatabase()).not.toBeNull();
    expect(warn).not.toHaveBeenCalled();
    expect(columns(sql, 'sessions')).toHaveLength(6);
  });

  it('adds both columns at the end of an older sessions table, old rows reading NULL', async () => {
    const database = new Database(':memory:');
    database.exec(
      'CREATE TABLE sessions (id TEXT PRIMARY KEY, title TEXT NOT NULL, ' +
        'created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)',
    );
    database.exec("INSERT INTO sessions VALUES ('s1', 'old', 1, 2)");
    const { sql } = startTestRun({ sql: new SqliteTestDriver(database) });
    await openDatabase();
    expect(columns(sql, 'sessions').slice(4)).toEqual(['model_provider_id', 'chat_lane']);
    expect(sql.rows('SELECT model_provider_id, chat_lane FROM sessions')).toEqual([
      { model_provider_id: null, chat_lane: null },
    ]);
  });

  it('shares one opening between callers that ask at once', async () => {
    const { sql } = startTestRun();
    const handles = await Promise.all(Array.from({ length: 62 }, () => openDatabase()));
    expect(sql.loads).toHaveLength(1);
    expect(new Set(handles).size).toBe(1);
    expect(sql.statements.filter((q) => q.startsWith('CREATE TABLE'))).toHaveLength(11);
  });

  it.each([
    ['the SQL service refuses the load', (sql: SqliteTestDriver) => (sql.loadRefusal = 'denied')],
    [
      'a migration fails for another reason than an existing column',
      (sql: SqliteTestDriver) =>
        (sql.refuse = (q) => (q.includes('ADD COLUMN chat_lane') ? 'disk I/O error' : undefined)),
    ],
    [
      'a table cannot be created',
      (sql: SqliteTestDriver) =>
        (sql.refuse = (q) => (q.includes('platform_items') ? 'database is locked' : undefined)),
    ],
  ])('falls back for the rest of the run when %s', async (_name, breakIt) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const sql = new SqliteTestDriver();
    breakIt(sql);
    startTestRun({ sql });
    expect(await openDatabase()).toBeNull();
    sql.loadRefusal = null;
    sql.refuse = () => undefined;
    expect(await openDatabase()).toBeNull();
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0]?.[0]).toBe(SQLITE_UNAVAILABLE_WARNING);
    expect(warn.mock.calls[0]?.[1]).toBeInstanceOf(Error);
  });
});
