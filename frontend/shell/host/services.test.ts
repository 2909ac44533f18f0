import { afterEach, describe, expect, test, vi } from 'vitest';
import { exists, mkdir, readDir, readFile, writeTextFile } from './fs';
import { deleteSecretEntry, readSecretEntry, writeSecretEntry } from './secrets';
import { loadDatabase } from './sql';

// A stand-in for the host's bridge that records every call and answers from a table.
function fakeHost(answers: Record<string, unknown>) {
  const calls: Array<[string, Record<string, unknown> | undefined]> = [];
  const invoke = vi.fn((name: string, args?: Record<string, unknown>) => {
    calls.push([name, args]);
    return name in answers
      ? Promise.resolve(answers[name])
      : Promise.reject(`no answer for ${name}`);
  });
  vi.stubGlobal('window', { __QUORVALENT__: { invoke, listen: () => () => undefined } });
  return calls;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('host service bindings', () => {
  test('SQL calls name the loaded database and always send a values list', async () => {
    const calls = fakeHost({
      'sql.load': 'sqlite:quorvalent.db',
      'sql.execute': { rowsAffected: 1, lastInsertId: 7 },
      'sql.select': [{ id: 's1' }],
      'sql.batch': [],
      'sql.close': true,
    });
    const db = await loadDatabase('sqlite:quorvalent.db');
    expect(await db.execute('INSERT INTO t VALUES ($2, $1)', ['b', 'a'])).toEqual({
      rowsAffected: 1,
      lastInsertId: 7,
    });
    expect(await db.select('SELECT id FROM sessions')).toEqual([{ id: 's1' }]);
    await db.batch([
      { query: 'DELETE FROM t' },
      { query: 'INSERT INTO t VALUES ($1)', values: [1] },
    ]);
    await db.close();
    expect(calls).toEqual([
      ['sql.load', { db: 'sqlite:quorvalent.db' }],
      [
        'sql.execute',
        { db: 'sqlite:quorvalent.db', query: 'INSERT INTO t VALUES ($2, $1)', values: ['b', 'a'] },
      ],
      ['sql.select', { db: 'sqlite:quorvalent.db', query: 'SELECT id FROM sessions', values: [] }],
      [
        'sql.batch',
        {
          db: 'sqlite:quorvalent.db',
          statements: [
            { query: 'DELETE FROM t', values: [] },
            { query: 'INSERT INTO t VALUES ($1)', values: [1] },
          ],
        },
      ],
      ['sql.close', { db: 'sqlite:quorvalent.db' }],
    ]);
  });

  test('file calls decode bytes and pass their options', async () => {
    const calls = fakeHost({
      'fs.read_file': 'AP8Q',
      'fs.exists': true,
      'fs.read_dir': [{ name: 'a', isDirectory: true, isFile: false, isSymlink: false }],
      'fs.mkdir': null,
      'fs.write_text_file': null,
    });
    expect(Array.from(await readFile('/x/bytes.bin'))).toEqual([0, 255, 16]);
    expect(await exists('/x')).toBe(true);
    expect((await readDir('/x'))[0]?.isDirectory).toBe(true);
    await mkdir('/x/a');
    await mkdir('/x/b/c', { recursive: true });
    await writeTextFile('/picked/out.md', '# 标题');
    expect(calls.slice(3)).toEqual([
      ['fs.mkdir', { path: '/x/a', recursive: false }],
      ['fs.mkdir', { path: '/x/b/c', recursive: true }],
      ['fs.write_text_file', { path: '/picked/out.md', contents: '# 标题' }],
    ]);
  });

  test('secret entries: read, write and delete; a refusal stays the host text', async () => {
    const calls = fakeHost({ secret_store: '' });
    expect(await readSecretEntry('provider:deepseek-default')).toBe('');
    await writeSecretEntry('sync', 'sk-1');
    await deleteSecretEntry('sync');
    expect(calls).toEqual([
      ['secret_store', { action: 'read', name: 'provider:deepseek-default' }],
      ['secret_store', { action: 'write', name: 'sync', value: 'sk-1' }],
      ['secret_store', { action: 'delete', name: 'sync' }],
    ]);

    fakeHost({});
    await expect(readSecretEntry('sync')).rejects.toBe('no answer for secret_store');
    fakeHost({ secret_store: 42 });
    await expect(readSecretEntry('sync')).rejects.toThrow('non-text value');
  });
});
