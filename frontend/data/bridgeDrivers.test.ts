import { afterEach, describe, expect, it } from 'vitest';
import { bridgeSecretStore } from './secretStore';
import { bridgeSqlDriver } from './sqlDriver';

type Call = [string, Record<string, unknown>];

function installBridge(answer: (name: string, args: Record<string, unknown>) => unknown): Call[] {
  const calls: Call[] = [];
  (globalThis as { window?: unknown }).window = {
    __QUORVALENT__: {
      invoke: (name: string, args: Record<string, unknown>) => {
        calls.push([name, args]);
        try {
          return Promise.resolve(answer(name, args));
        } catch (refusal) {
          return Promise.reject(refusal);
        }
      },
      listen: () => () => undefined,
    },
  };
  return calls;
}

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe('bridge-backed drivers', () => {
  it('speak the SQL service protocol and turn refusals into errors', async () => {
    const calls = installBridge((name) => {
      if (name === 'sql.select') return [{ id: 'a' }];
      if (name === 'sql.execute') throw 'UNIQUE constraint failed: sessions.id';
      return name === 'sql.load' ? 'sqlite:quorvalent.db' : [];
    });
    expect(await bridgeSqlDriver.load('sqlite:quorvalent.db')).toBe('sqlite:quorvalent.db');
    expect(await bridgeSqlDriver.select('db', 'SELECT $1', ['x'])).toEqual([{ id: 'a' }]);
    await expect(bridgeSqlDriver.execute('db', 'INSERT', [])).rejects.toThrow(
      new Error('UNIQUE constraint failed: sessions.id'),
    );
    await bridgeSqlDriver.batch('db', [{ query: 'DELETE', values: [1] }]);
    expect(calls).toEqual([
      ['sql.load', { db: 'sqlite:quorvalent.db' }],
      ['sql.select', { db: 'db', query: 'SELECT $1', values: ['x'] }],
      ['sql.execute', { db: 'db', query: 'INSERT', values: [] }],
      ['sql.batch', { db: 'db', statements: [{ query: 'DELETE', values: [1] }] }],
    ]);
  });

  it('speak the secret operation', async () => {
    const calls = installBridge((_name, args) => {
      if (args.action === 'write') throw 'keyring locked';
      return null;
    });
    expect(await bridgeSecretStore.read('sync')).toBe('');
    await expect(bridgeSecretStore.write('sync', 'k')).rejects.toThrow('keyring locked');
    await bridgeSecretStore.delete('sync');
    expect(calls).toEqual([
      ['secret_store', { action: 'read', name: 'sync' }],
      ['secret_store', { action: 'write', name: 'sync', value: 'k' }],
      ['secret_store', { action: 'delete', name: 'sync' }],
    ]);
  });

  it('fail cleanly outside the desktop shell', async () => {
    await expect(bridgeSqlDriver.load('sqlite:quorvalent.db')).rejects.toThrow(
      'desktop bridge unavailable',
    );
  });
});
