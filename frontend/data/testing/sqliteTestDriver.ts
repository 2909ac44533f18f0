// A SqlDriver for tests that behaves like the host's SQL service: real SQLite, foreign
// keys on, $N parameters bound by number, a batch in one transaction, rows keyed by
// column name with INTEGER as number, TEXT as string and NULL as null.
import Database from 'better-sqlite3';
import type { ExecuteResult, SqlDriver, SqlRow, SqlStatement, SqlValue } from '../sqlDriver';

type Parameters = Record<string, SqlValue>;

function parametersOf(query: string, values: SqlValue[]): Parameters | undefined {
  const numbers = new Set(Array.from(query.matchAll(/\$(\d+)/g), (match) => Number(match[1])));
  if (numbers.size === 0) return undefined;
  const parameters: Parameters = {};
  for (const number of numbers) {
    if (number < 1 || number > values.length) {
      throw new Error(`no value for parameter $${number}`);
    }
    parameters[String(number)] = values[number - 1] as SqlValue;
  }
  return parameters;
}

export class SqliteTestDriver implements SqlDriver {
  readonly database: Database.Database;
  /** Every database address asked for, in order. */
  readonly loads: string[] = [];
  /** Every statement run, in order (batches statement by statement). */
  readonly statements: string[] = [];
  /** When set, `load` refuses with this text. */
  loadRefusal: string | null = null;
  /** Refuses a statement with the returned text (checked before it runs). */
  refuse: (query: string) => string | undefined = () => undefined;

  constructor(database: Database.Database = new Database(':memory:')) {
    this.database = database;
    this.database.pragma('foreign_keys = ON');
  }

  private check(db: string): void {
    if (!this.loads.includes(db)) throw new Error(`database not loaded: ${db}`);
  }

  private run(query: string, values: SqlValue[]): ExecuteResult {
    const refusal = this.refuse(query);
    if (refusal) throw new Error(refusal);
    this.statements.push(query);
    const statement = this.database.prepare(query);
    const parameters = parametersOf(query, values);
    const info = parameters ? statement.run(parameters) : statement.run();
    return { rowsAffected: info.changes, lastInsertId: Number(info.lastInsertRowid) };
  }

  async load(db: string): Promise<string> {
    await Promise.resolve();
    if (this.loadRefusal) throw new Error(this.loadRefusal);
    this.loads.push(db);
    return db;
  }

  async execute(db: string, query: string, values: SqlValue[]): Promise<ExecuteResult> {
    await Promise.resolve();
    this.check(db);
    return this.run(query, values);
  }

  async select(db: string, query: string, values: SqlValue[]): Promise<SqlRow[]> {
    await Promise.resolve();
    this.check(db);
    const refusal = this.refuse(query);
    if (refusal) throw new Error(refusal);
    this.statements.push(query);
    const statement = this.database.prepare(query);
    const parameters = parametersOf(query, values);
    return (parameters ? statement.all(parameters) : statement.all()) as SqlRow[];
  }

  async batch(db: string, statements: SqlStatement[]): Promise<ExecuteResult[]> {
    await Promise.resolve();
    this.check(db);
    const runAll = this.database.transaction(() =>
      statements.map((statement) => this.run(statement.query, statement.values)),
    );
    return runAll();
  }

  /** Direct read for assertions. */
  rows(query: string, ...values: SqlValue[]): SqlRow[] {
    return this.database.prepare(query).all(...values) as SqlRow[];
  }
}
