import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, makeProfileDirs, removeProfile, repoRoot, startDisplay } from './harness.mjs';

const appFolder = (dirs) => join(dirs.config, 'com.quorvalent.desktop');
const keyringSession = join(repoRoot, 'tests', 'support', 'in-keyring-session.sh');
// A database of the test's own: the page opens quorvalent.db itself at start-up.
const db = 'sqlite:e2e-services.db';
// No session bus at all: without it libdbus would start (and leave behind) one
// of its own for the display, with a keyring that may ask for a password.
const noSessionBus = { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/quorvalent-e2e-bus' };

describe('data services from the page', () => {
  let display;
  before(async () => {
    display = await startDisplay({ tray: false });
  });
  after(() => display?.stop());

  test('SQL: a database is created in the config folder and its rows survive a restart', async () => {
    const dirs = makeProfileDirs();
    let app = await launchApp({ display, dirs, env: noSessionBus });
    try {
      assert.deepEqual(await app.invoke('sql.load', { db }), { ok: true, value: db });
      assert.ok(existsSync(join(appFolder(dirs), 'e2e-services.db')));

      const run = async (name, args) => {
        const answer = await app.invoke(name, { db, ...args });
        assert.ok(answer.ok, `${name} ${JSON.stringify(args)}: ${answer.error}`);
        return answer.value;
      };
      await run('sql.execute', {
        query: 'CREATE TABLE sessions (id TEXT PRIMARY KEY, title TEXT)',
      });
      await run('sql.execute', {
        query:
          'CREATE TABLE messages (id TEXT PRIMARY KEY, session_id TEXT NOT NULL ' +
          'REFERENCES sessions(id) ON DELETE CASCADE, created_at INTEGER, score REAL)',
      });
      // $2 before $1: each value must land in its own column.
      assert.deepEqual(
        await run('sql.execute', {
          query: 'INSERT INTO sessions (title, id) VALUES ($2, $1)',
          values: ['s1', '第一个会话'],
        }),
        { rowsAffected: 1, lastInsertId: 1 },
      );
      await run('sql.execute', {
        query: 'INSERT INTO messages VALUES ($1, $2, $3, $4)',
        values: ['m1', 's1', 1734400000123, 0.5],
      });

      const foreignKey = await app.invoke('sql.execute', {
        db,
        query: "INSERT INTO messages VALUES ('m2', 'missing', 0, 0)",
        values: [],
      });
      assert.deepEqual(foreignKey, {
        ok: false,
        error: 'FOREIGN KEY constraint failed',
        type: 'string',
      });

      const batch = await app.invoke('sql.batch', {
        db,
        statements: [
          { query: "UPDATE sessions SET title = 'changed'", values: [] },
          { query: 'INSERT INTO sessions VALUES ($1, $2)', values: ['s1', 'duplicate'] },
        ],
      });
      assert.deepEqual(batch, {
        ok: false,
        error: 'UNIQUE constraint failed: sessions.id',
        type: 'string',
      });
    } finally {
      await app.stop();
    }

    app = await launchApp({ display, dirs, env: noSessionBus });
    try {
      assert.deepEqual(await app.invoke('sql.load', { db }), { ok: true, value: db });
      const rows = await app.invoke('sql.select', {
        db,
        query:
          'SELECT s.id, s.title, m.created_at, m.score, NULL AS empty FROM sessions s ' +
          'JOIN messages m ON m.session_id = s.id',
        values: [],
      });
      assert.deepEqual(rows, {
        ok: true,
        value: [
          { id: 's1', title: '第一个会话', created_at: 1734400000123, score: 0.5, empty: null },
        ],
      });
      assert.deepEqual(await app.invoke('sql.close', { db }), { ok: true, value: true });
    } finally {
      await app.stop();
      removeProfile(dirs);
    }
  });

  test('files: the app folders are readable, everything outside is refused', async () => {
    const dirs = makeProfileDirs();
    const folder = appFolder(dirs);
    const outside = join(dirs.root, 'outside');
    mkdirSync(folder, { recursive: true });
    mkdirSync(outside);
    writeFileSync(join(folder, 'notes.txt'), '第一行\r\nsecond\n');
    writeFileSync(join(outside, 'secret.txt'), 'secret');
    symlinkSync(join(outside, 'secret.txt'), join(folder, 'escape.txt'));
    const app = await launchApp({ display, dirs, env: noSessionBus });
    try {
      const notes = join(folder, 'notes.txt');
      assert.deepEqual(await app.invoke('fs.read_text_file_lines', { path: notes }), {
        ok: true,
        value: ['第一行', 'second'],
      });
      assert.deepEqual(await app.invoke('fs.read_file', { path: notes }), {
        ok: true,
        value: Buffer.from('第一行\r\nsecond\n').toString('base64'),
      });
      assert.deepEqual(
        await app.invoke('fs.mkdir', { path: join(folder, 'a', 'b'), recursive: true }),
        {
          ok: true,
          value: null,
        },
      );
      const listing = await app.invoke('fs.read_dir', { path: folder });
      const names = listing.value.map((entry) => entry.name);
      for (const name of ['a', 'escape.txt', 'notes.txt']) assert.ok(names.includes(name), name);

      const refused = [
        ['fs.read_text_file', { path: join(outside, 'secret.txt') }],
        ['fs.read_text_file', { path: join(folder, 'escape.txt') }],
        ['fs.read_file', { path: `${folder}/../../outside/secret.txt` }],
        ['fs.exists', { path: '/etc/passwd' }],
        ['fs.read_dir', { path: outside }],
        ['fs.mkdir', { path: join(outside, 'made') }],
        ['fs.write_text_file', { path: join(outside, 'secret.txt'), contents: 'overwritten' }],
        ['fs.write_text_file', { path: notes, contents: 'overwritten' }],
      ];
      for (const [name, args] of refused) {
        assert.deepEqual(
          await app.invoke(name, args),
          { ok: false, error: `path not allowed: ${args.path}`, type: 'string' },
          name,
        );
      }
      assert.deepEqual(await app.invoke('fs.read_text_file', { path: `${notes}\0.png` }), {
        ok: false,
        error: 'path contains a NUL character',
        type: 'string',
      });
      assert.deepEqual(await app.invoke('fs.read_text_file', { path: 'notes.txt' }), {
        ok: false,
        error: 'path must be absolute',
        type: 'string',
      });
      assert.equal((await app.invoke('fs.exists', { path: join(outside, 'made') })).ok, false);
      assert.ok(!existsSync(join(outside, 'made')));

      // Without a credential store the secret operation refuses; nothing falls back to a file.
      const secret = await app.invoke('secret_store', {
        action: 'write',
        name: 'sync',
        value: 'sk-x',
      });
      assert.equal(secret.ok, false);
      assert.match(secret.error, /^credential store: /);
      assert.ok(!secret.error.includes('sk-x'));
    } finally {
      await app.stop();
      removeProfile(dirs);
    }
  });

  test('files: a path picked in the open or save dialog is an exact grant', async () => {
    const dirs = makeProfileDirs();
    const docs = join(dirs.home, 'docs');
    mkdirSync(docs);
    writeFileSync(join(docs, 'picked.md'), '# picked');
    writeFileSync(join(docs, 'other.md'), 'other');
    const app = await launchApp({ display, dirs, env: noSessionBus });
    try {
      const picked = join(docs, 'picked.md');
      const refusal = (path) => ({ ok: false, error: `path not allowed: ${path}`, type: 'string' });
      assert.deepEqual(await app.invoke('fs.read_text_file', { path: picked }), refusal(picked));
      const typed = [
        ['type', '--delay', '20', picked],
        ['key', 'Return'],
      ];
      assert.deepEqual(await app.answerDialog('dialog.open', {}, typed), { value: picked });
      assert.deepEqual(await app.invoke('fs.read_text_file', { path: picked }), {
        ok: true,
        value: '# picked',
      });
      const other = join(docs, 'other.md');
      assert.deepEqual(await app.invoke('fs.read_text_file', { path: other }), refusal(other));
      // Reading a picked file does not allow writing it.
      assert.deepEqual(
        await app.invoke('fs.write_text_file', { path: picked, contents: 'x' }),
        refusal(picked),
      );

      const saved = join(dirs.home, 'agent-output.md');
      assert.deepEqual(
        await app.answerDialog('dialog.save', { defaultPath: 'agent-output.md' }, [
          ['key', 'Return'],
        ]),
        { value: saved },
      );
      assert.deepEqual(
        await app.invoke('fs.write_text_file', { path: saved, contents: '# 结果\n' }),
        { ok: true, value: null },
      );
      assert.equal(readFileSync(saved, 'utf8'), '# 结果\n');
      assert.deepEqual(await app.invoke('fs.read_text_file', { path: saved }), refusal(saved));
      const beside = join(dirs.home, 'agent-output.md.bak');
      assert.deepEqual(
        await app.invoke('fs.write_text_file', { path: beside, contents: 'x' }),
        refusal(beside),
      );
    } finally {
      await app.stop();
      removeProfile(dirs);
    }
  });

  test('secrets: a round trip through a throwaway keyring survives a restart', async () => {
    const dirs = makeProfileDirs();
    const env = { QV_KEYRING_PASSWORD: randomBytes(24).toString('base64') };
    const secret = (args) => app.invoke('secret_store', args);
    let app = await launchApp({ display, dirs, env, wrap: [keyringSession] });
    try {
      const name = 'provider:deepseek-default';
      assert.deepEqual(await secret({ action: 'read', name }), { ok: true, value: '' });
      assert.deepEqual(await secret({ action: 'delete', name }), { ok: true, value: null });
      // Sent together: the lane keeps their order, so the later value wins.
      const writes = await app.page.evaluate((entry) => {
        const write = (value) =>
          window.__QUORVALENT__.invoke('secret_store', { action: 'write', name: entry, value });
        return Promise.all([write('sk-first'), write('sk-第二 ü 😀')]);
      }, name);
      assert.deepEqual(writes, [null, null]);
      assert.deepEqual(await secret({ action: 'read', name }), { ok: true, value: 'sk-第二 ü 😀' });
      assert.deepEqual(await secret({ action: 'write', name: 'bad/name', value: 'sk-hidden' }), {
        ok: false,
        error:
          'invalid args for command `secret_store`: `name` must be 1 to 128 letters, digits or . _ : -',
        type: 'string',
      });
    } finally {
      await app.stop();
    }

    app = await launchApp({ display, dirs, env, wrap: [keyringSession] });
    try {
      const name = 'provider:deepseek-default';
      assert.deepEqual(await secret({ action: 'read', name }), { ok: true, value: 'sk-第二 ü 😀' });
      assert.deepEqual(await secret({ action: 'delete', name }), { ok: true, value: null });
      assert.deepEqual(await secret({ action: 'read', name }), { ok: true, value: '' });
      assert.ok(!app.output.stderr.includes('sk-'), 'no secret value in the log');
    } finally {
      await app.stop();
      removeProfile(dirs);
    }
  });
});
