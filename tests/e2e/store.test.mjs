import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { join } from 'node:path';
import Database from 'better-sqlite3';
import {
  launchApp,
  makeProfileDirs,
  removeProfile,
  repoRoot,
  startDisplay,
  waitFor,
} from './harness.mjs';

const keyringSession = join(repoRoot, 'tests', 'support', 'in-keyring-session.sh');
const databaseFile = (dirs) => join(dirs.config, 'com.quorvalent.desktop', 'quorvalent.db');

/**
 * Runs `action(store, arg)` in the page against the application store. The page exposes
 * nothing for tests: the store is found in the page's heap by its shape.
 */
async function inStore(app, action, arg) {
  const prototype = await app.page.evaluateHandle(() => Function.prototype);
  const functions = await app.page.queryObjects(prototype);
  try {
    return await app.page.evaluate(
      async (list, source, value) => {
        const store = list.find(
          (f) =>
            typeof f.getState === 'function' &&
            typeof f.subscribe === 'function' &&
            typeof f.getState()?.initialize === 'function',
        );
        if (!store) return null;
        const run = new Function(`return (${source})`)();
        return JSON.parse(JSON.stringify((await run(store, value)) ?? null));
      },
      functions,
      action.toString(),
      arg,
    );
  } finally {
    await Promise.all([prototype.dispose(), functions.dispose()]);
  }
}

/** The store's state once its start-up load has finished. */
function loadedState(app) {
  return waitFor(
    () =>
      inStore(app, (store) => {
        const state = store.getState();
        if (state.currentSessionId === null) return null;
        const { sessions, messages, workspaces, currentWorkspaceId, settings } = state;
        return {
          currentSessionId: state.currentSessionId,
          sessions,
          messages,
          workspaces,
          currentWorkspaceId,
          settings,
        };
      }),
    { timeout: 30000, what: 'the start-up load' },
  );
}

function openDatabase(dirs) {
  return new Database(databaseFile(dirs), { fileMustExist: true });
}

describe('data store in the real host', () => {
  let display;
  let dirs;
  const env = { QV_KEYRING_PASSWORD: randomBytes(24).toString('base64') };
  const launch = () => launchApp({ display, dirs, env, wrap: [keyringSession] });

  before(async () => {
    display = await startDisplay({ tray: false });
    dirs = makeProfileDirs();
  });
  after(() => {
    display?.stop();
    if (dirs) removeProfile(dirs);
  });

  test('first start, keys kept in the keyring only, and restarts keep the current session', async () => {
    let app = await launch();
    let first;
    try {
      first = await loadedState(app);
      const db = openDatabase(dirs);
      try {
        const tables = db
          .prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")
          .all()
          .map((row) => row.name);
        assert.deepEqual(tables, [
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
        ]);
        const providers = db
          .prepare('SELECT id, enabled, is_default, api_key FROM model_providers')
          .all();
        assert.equal(providers.length, 8);
        assert.deepEqual(
          providers.filter((p) => p.enabled || p.is_default).map((p) => p.id),
          ['deepseek-default'],
        );
        assert.ok(providers.every((p) => p.api_key === ''));
        assert.equal(db.prepare('SELECT COUNT(*) AS n FROM prompts').get().n, 6);
        assert.deepEqual(db.prepare('SELECT name FROM workspaces').all(), [{ name: '默认工作区' }]);
        const sessions = db.prepare('SELECT id, title, chat_lane FROM sessions').all();
        assert.deepEqual(
          sessions.map(({ title, chat_lane }) => ({ title, chat_lane })),
          [{ title: '新的会话', chat_lane: 'main' }],
        );
        assert.deepEqual(db.prepare('SELECT session_id, role, content FROM messages').all(), [
          {
            session_id: sessions[0].id,
            role: 'system',
            content:
              '你是 quorvalent，一个面向 Windows 用户的桌面 AI 助手。回答要清晰、实用，必要时给出步骤。',
          },
        ]);
        assert.equal(first.currentSessionId, sessions[0].id);
        assert.equal(first.currentWorkspaceId, first.workspaces[0].id);
        assert.equal(first.messages.length, 1);
      } finally {
        db.close();
      }
    } finally {
      await app.stop();
    }

    // Keys in clear where an older version kept them: the settings document and a provider row.
    const db = openDatabase(dirs);
    db.prepare("INSERT INTO settings (key, value) VALUES ('ai', ?)").run(
      JSON.stringify({ bingApiKey: 'bing-e2e-key', shortcut: 'Ctrl+Shift+K' }),
    );
    db.prepare("UPDATE model_providers SET api_key = 'sk-e2e-qwen' WHERE id = 'qwen'").run();
    db.close();

    app = await launch();
    try {
      const second = await loadedState(app);
      assert.equal(second.currentSessionId, first.currentSessionId);
      assert.equal(second.sessions.length, 1);
      assert.equal(second.settings.bingApiKey, 'bing-e2e-key');
      assert.equal(second.settings.shortcut, 'Ctrl+Shift+K');
      assert.equal(
        second.settings.modelProviders.find((p) => p.id === 'qwen').apiKey,
        'sk-e2e-qwen',
      );
      const read = (name) => app.invoke('secret_store', { action: 'read', name });
      assert.deepEqual(await read('search:bing'), { ok: true, value: 'bing-e2e-key' });
      assert.deepEqual(await read('provider:qwen'), { ok: true, value: 'sk-e2e-qwen' });
      const check = openDatabase(dirs);
      try {
        const settings = JSON.parse(
          check.prepare("SELECT value FROM settings WHERE key = 'ai'").get().value,
        );
        assert.deepEqual(settings, { bingApiKey: '', shortcut: 'Ctrl+Shift+K' });
        assert.deepEqual(
          check.prepare("SELECT id FROM model_providers WHERE api_key <> ''").all(),
          [],
        );
      } finally {
        check.close();
      }
    } finally {
      await app.stop();
    }

    app = await launch();
    try {
      const third = await loadedState(app);
      assert.equal(third.currentSessionId, first.currentSessionId);
      assert.equal(third.settings.bingApiKey, 'bing-e2e-key');
      assert.equal(
        third.settings.modelProviders.find((p) => p.id === 'qwen').apiKey,
        'sk-e2e-qwen',
      );

      // Keys saved through the store's settings action land in the keyring only.
      await inStore(app, async (store) => {
        const { settings, updateSettings } = store.getState();
        await updateSettings({
          ...settings,
          googleCustomSearchApiKey: 'google-saved-key',
          modelProviders: settings.modelProviders.map((p) =>
            p.id === 'moonshot' ? { ...p, apiKey: 'sk-saved-moon' } : p,
          ),
        });
      });
      const read = (name) => app.invoke('secret_store', { action: 'read', name });
      assert.deepEqual(await read('search:google'), { ok: true, value: 'google-saved-key' });
      assert.deepEqual(await read('provider:moonshot'), { ok: true, value: 'sk-saved-moon' });
      const check = openDatabase(dirs);
      try {
        const stored = JSON.stringify([
          check.prepare('SELECT * FROM settings').all(),
          check.prepare('SELECT * FROM model_providers').all(),
          check.prepare('SELECT * FROM platform_items').all(),
        ]);
        assert.ok(stored.includes('"googleCustomSearchApiKey'), 'the settings were written');
        for (const key of ['google-saved-key', 'sk-saved-moon', 'bing-e2e-key', 'sk-e2e-qwen']) {
          assert.ok(!stored.includes(key), `${key} is not in the database`);
        }
      } finally {
        check.close();
      }
    } finally {
      await app.stop();
    }

    app = await launch();
    try {
      const fourth = await loadedState(app);
      assert.equal(fourth.currentSessionId, first.currentSessionId);
      assert.equal(fourth.settings.googleCustomSearchApiKey, 'google-saved-key');
      assert.equal(
        fourth.settings.modelProviders.find((p) => p.id === 'moonshot').apiKey,
        'sk-saved-moon',
      );
      for (const key of ['e2e-key', 'sk-e2e', 'saved-key', 'saved-moon']) {
        assert.ok(!app.output.stderr.includes(key), 'no key in the log');
      }
    } finally {
      await app.stop();
    }
  });
});
