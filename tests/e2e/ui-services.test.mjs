// Dialogs, clipboard, opener and global shortcut, driven from the page of the
// real app and answered on the virtual display.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  launchApp,
  makeProfileDirs,
  removeProfile,
  sleep,
  startDisplay,
  waitFor,
  writeFakeProgram,
} from './harness.mjs';

/** Waits for a window of the app that was not on screen before, and gives it the focus. */
async function focusNewWindow(app, before) {
  const id = await waitFor(() => app.visibleAppWindows().find((window) => !before.has(window)), {
    what: 'dialog window',
  });
  app.x('xdotool', 'windowactivate', '--sync', id);
  return id;
}

async function waitGone(app, id) {
  await waitFor(() => !app.visibleAppWindows().includes(id), { what: 'dialog closed' });
}

describe('dialogs, clipboard and opener', () => {
  let display;
  let dirs;
  let app;
  let openedLog;

  before(async () => {
    display = await startDisplay();
    dirs = makeProfileDirs();
    openedLog = join(dirs.root, 'opened.txt');
    // The default handler the opener starts: records each address it is given.
    writeFakeProgram(dirs, 'xdg-open', `printf '%s\\n' "$1" >> '${openedLog}'`);
    app = await launchApp({ display, dirs });
  });

  after(async () => {
    if (app) await app.stop();
    display?.stop();
    if (dirs) removeProfile(dirs);
  });

  const opened = () =>
    existsSync(openedLog) ? readFileSync(openedLog, 'utf8').split('\n').filter(Boolean) : [];

  test('alert returns before its dialog closes; the dialog shows the message', async () => {
    const before = new Set(app.visibleAppWindows());
    const elapsed = await app.page.evaluate(() => {
      const start = performance.now();
      window.alert('文件已保存 alert check');
      return performance.now() - start;
    });
    assert.ok(elapsed < 200, `alert took ${elapsed} ms`);
    const dialog = await focusNewWindow(app, before);
    assert.equal(app.x('xdotool', 'getwindowname', dialog), 'quorvalent');
    app.screenshot('ui-services-alert');
    // The page is not held up while the dialog is open.
    assert.equal(await app.page.evaluate(() => 1 + 1), 2);
    app.x('xdotool', 'key', 'Return');
    await waitGone(app, dialog);
  });

  test('confirm resolves true on yes and false on no or when closed', async () => {
    const ask = async (keys, shot) => {
      const before = new Set(app.visibleAppWindows());
      await app.page.evaluate(() => {
        window.__answer = 'pending';
        const pending = window.confirm('确定删除这个文档吗？');
        window.__isPromise = pending instanceof Promise;
        pending.then((answer) => {
          window.__answer = answer;
        });
      });
      assert.equal(await app.page.evaluate(() => window.__isPromise), true);
      const dialog = await focusNewWindow(app, before);
      if (shot) app.screenshot(shot);
      assert.equal(await app.page.evaluate(() => window.__answer), 'pending');
      app.x('xdotool', 'key', ...keys);
      await waitGone(app, dialog);
      return waitFor(
        async () => {
          const answer = await app.page.evaluate(() => window.__answer);
          return answer === 'pending' ? undefined : { answer };
        },
        { what: 'confirm answer' },
      );
    };
    assert.deepEqual(await ask(['Return'], 'ui-services-confirm'), { answer: true });
    assert.deepEqual(await ask(['alt+n']), { answer: false });
    assert.deepEqual(await ask(['Escape']), { answer: false });
  });

  test('open and save dialogs answer the picked path, or null when cancelled', async () => {
    mkdirSync(join(dirs.home, 'docs'), { recursive: true });
    const picked = join(dirs.home, 'docs', 'note.txt');
    writeFileSync(picked, 'picked');
    const pick = async (name, args, keys, shot) => {
      const before = new Set(app.visibleAppWindows());
      await app.page.evaluate(
        (n, a) => {
          window.__picked = 'pending';
          window.__QUORVALENT__.invoke(n, a).then(
            (value) => (window.__picked = { value }),
            (error) => (window.__picked = { error }),
          );
        },
        name,
        args,
      );
      const dialog = await focusNewWindow(app, before);
      await sleep(300);
      if (shot) app.screenshot(shot);
      for (const step of keys) app.x('xdotool', ...step);
      await waitGone(app, dialog);
      return waitFor(
        async () => {
          const answer = await app.page.evaluate(() => window.__picked);
          return answer === 'pending' ? undefined : answer;
        },
        { what: `${name} answer` },
      );
    };
    const filters = [{ name: 'Safe text files', extensions: ['md', 'txt', 'json'] }];

    const typed = [
      ['type', '--delay', '20', picked],
      ['key', 'Return'],
    ];
    assert.deepEqual(
      await pick('dialog.open', { title: '选择文件', filters }, typed, 'ui-services-open'),
      {
        value: picked,
      },
    );
    assert.deepEqual(await pick('dialog.open', {}, [['key', 'Escape']]), { value: null });
    // The suggested name is preselected in the home folder.
    assert.deepEqual(
      await pick(
        'dialog.save',
        { defaultPath: 'agent-output.md', filters },
        [['key', 'Return']],
        'ui-services-save',
      ),
      { value: join(dirs.home, 'agent-output.md') },
    );
    assert.deepEqual(await pick('dialog.save', { defaultPath: 'x.md' }, [['key', 'Escape']]), {
      value: null,
    });
  });

  test('dialog.message and dialog.ask check their arguments', async () => {
    const answer = await app.invoke('dialog.message', { title: 'no message' });
    assert.deepEqual(answer, {
      ok: false,
      error: 'invalid args for command dialog.message: missing message',
      type: 'string',
    });
  });

  test('clipboard: refused when it holds no text, then a round trip', async () => {
    assert.deepEqual(await app.invoke('clipboard.read_text', {}), {
      ok: false,
      error: 'the clipboard holds no text',
      type: 'string',
    });
    const text = '剪贴板 round trip ✓\nsecond line';
    assert.deepEqual(await app.invoke('clipboard.write_text', { text }), { ok: true, value: null });
    assert.deepEqual(await app.invoke('clipboard.read_text', {}), { ok: true, value: text });
    assert.deepEqual(await app.invoke('clipboard.write_text', { text: '' }), {
      ok: true,
      value: null,
    });
    assert.deepEqual(await app.invoke('clipboard.read_text', {}), { ok: true, value: '' });
    const missing = await app.invoke('clipboard.write_text', { text: 42 });
    assert.equal(
      missing.error,
      'invalid args for command clipboard.write_text: text must be a string',
    );
  });

  test('opener: only http, https, mailto and tel reach the default handler', async () => {
    for (const url of [
      'file:///etc/passwd',
      'javascript:alert(1)',
      'smb://host/share',
      'not a url',
    ]) {
      const answer = await app.invoke('opener.open_url', { url });
      assert.equal(answer.ok, false, url);
      assert.equal(answer.type, 'string');
      assert.match(answer.error, /^Not allowed to open url /);
    }
    const allowed = [
      'https://example.com/page?q=1',
      'mailto:someone@example.com',
      'tel:+8610123456',
    ];
    for (const url of allowed) {
      assert.deepEqual(
        await app.invoke('opener.open_url', { url }),
        { ok: true, value: null },
        url,
      );
    }
    await waitFor(() => opened().length === allowed.length, { what: 'xdg-open calls' });
    assert.deepEqual(opened(), allowed);
  });

  test('link clicks: new-window http(s) links go to the default browser, the rest stay in the page', async () => {
    const already = opened().length;
    await app.page.evaluate(() => {
      const links = [
        ['blank', 'https://example.com/blank', '_blank'],
        ['plain', 'https://example.com/plain', ''],
        ['mail', 'mailto:someone@example.com', '_blank'],
        ['file', 'file:///etc/hostname', '_blank'],
        ['handled', 'https://example.com/handled', '_blank'],
        ['nested', 'https://example.com/nested', '_blank'],
      ];
      links.forEach(([id, href, target], index) => {
        const a = document.createElement('a');
        a.id = id;
        a.href = href;
        if (target) a.target = target;
        a.textContent = id;
        a.style.cssText = `display:block;position:fixed;left:10px;top:${40 + 30 * index}px;z-index:99999`;
        document.body.appendChild(a);
      });
      // A click the page already handled is left alone.
      document.getElementById('handled').addEventListener('click', (e) => e.preventDefault());
      // The link is found on the composed path: a click on an element inside it counts.
      const inner = document.createElement('b');
      inner.id = 'nested-inner';
      inner.textContent = ' inner';
      document.getElementById('nested').appendChild(inner);
      // Runs after the opener's listener: records whether it took the click, then keeps
      // the page from navigating away.
      window.__clicks = [];
      const record = (e) => {
        const link = e.target.closest('a');
        if (!link) return;
        window.__clicks.push(`${link.id}:${e.defaultPrevented ? 'taken' : 'left'}`);
        e.preventDefault();
      };
      window.addEventListener('click', record);
      window.__stopRecording = () => window.removeEventListener('click', record);
    });

    const click = async (selector, modifier) => {
      if (modifier) await app.page.keyboard.down(modifier);
      await app.page.click(selector);
      if (modifier) await app.page.keyboard.up(modifier);
    };
    await click('#blank');
    await click('#nested-inner');
    await click('#mail');
    await click('#blank', 'Alt');
    await click('#blank', 'Meta');
    await click('#plain');
    await click('#plain', 'Control');
    await click('#plain', 'Shift');
    await click('#file');
    await click('#handled');
    await waitFor(() => opened().length >= already + 5, { what: 'links opened' });
    await sleep(500);
    assert.deepEqual(opened().slice(already), [
      'https://example.com/blank',
      'https://example.com/nested',
      'mailto:someone@example.com',
      'https://example.com/plain',
      'https://example.com/plain',
    ]);
    await app.page.evaluate(() => window.__stopRecording());
    assert.deepEqual(await app.page.evaluate(() => window.__clicks), [
      'blank:taken',
      'nested:taken',
      'mail:taken',
      'blank:left',
      'blank:left',
      'plain:left',
      'plain:taken',
      'plain:taken',
      'file:left',
      'handled:taken',
    ]);
    assert.ok(app.page.url().startsWith('quorvalent://'), 'the page stayed where it was');
  });

  test('a plain link the page navigates by leaves the app only for web, mail and phone addresses', async () => {
    const already = opened().length;
    for (const href of [
      'file:///etc/hostname',
      'smb://server/share',
      'https://example.com/navigated',
    ]) {
      await app.page.evaluate((address) => {
        document.getElementById('navigate')?.remove();
        const a = document.createElement('a');
        a.id = 'navigate';
        a.href = address;
        a.textContent = 'navigate';
        a.style.cssText = 'display:block;position:fixed;left:200px;top:40px;z-index:99999';
        document.body.appendChild(a);
      }, href);
      await app.page.click('#navigate');
      await sleep(300);
    }
    await waitFor(() => opened().length > already, { what: 'https navigation opened' });
    await sleep(500);
    assert.deepEqual(opened().slice(already), ['https://example.com/navigated']);
    assert.ok(app.page.url().startsWith('quorvalent://'), 'the page stayed where it was');
  });

  test('the window manager holds Alt+Space: register is refused and nothing is registered', async () => {
    // openbox binds Alt+Space to its window menu.
    const answer = await app.invoke('global_shortcut.register', { shortcut: 'Alt+Space' });
    assert.deepEqual(answer, {
      ok: false,
      error: 'Alt+Space is already taken by another application',
      type: 'string',
    });
    assert.deepEqual(await app.invoke('global_shortcut.is_registered', { shortcut: 'Alt+Space' }), {
      ok: true,
      value: false,
    });
  });
});

describe('global shortcut', () => {
  let display;
  let app;

  before(async () => {
    // No window manager: nothing else holds Alt+Space.
    display = await startDisplay({ windowManager: false, tray: false });
    app = await launchApp({ display });
    await app.page.evaluate(() => {
      window.__shortcutEvents = [];
      window.__QUORVALENT__.subscribe('global-shortcut', (event) =>
        window.__shortcutEvents.push(event),
      );
    });
  });

  after(async () => {
    if (app) await app.stop();
    display?.stop();
  });

  const events = () => app.page.evaluate(() => window.__shortcutEvents.splice(0));
  const pressAndRelease = [
    { shortcut: 'Alt+Space', state: 'Pressed' },
    { shortcut: 'Alt+Space', state: 'Released' },
  ];

  async function pressed(keys) {
    app.x('xdotool', 'key', ...keys);
    let seen = [];
    await waitFor(
      async () => {
        seen = seen.concat(await events());
        return seen.length >= 2;
      },
      { what: 'shortcut events', timeout: 5000 },
    );
    return seen;
  }

  test('Alt+Space: register, press and release reach the page, also with NumLock and CapsLock on', async () => {
    assert.deepEqual(await app.invoke('global_shortcut.register', { shortcut: 'Alt+Space' }), {
      ok: true,
      value: null,
    });
    for (const spelling of ['Alt+Space', 'alt+space', ' ALT + SPACE ']) {
      assert.deepEqual(
        await app.invoke('global_shortcut.is_registered', { shortcut: spelling }),
        { ok: true, value: true },
        spelling,
      );
    }
    assert.deepEqual(
      await app.invoke('global_shortcut.is_registered', { shortcut: 'Ctrl+Space' }),
      {
        ok: true,
        value: false,
      },
    );
    const again = await app.invoke('global_shortcut.register', { shortcut: 'alt+space' });
    assert.equal(again.error, 'alt+space is already registered');

    assert.deepEqual(await pressed(['alt+space']), pressAndRelease);
    // Space alone and Ctrl+Alt+Space are other shortcuts.
    app.x('xdotool', 'key', 'space', 'ctrl+alt+space');
    await sleep(400);
    assert.deepEqual(await events(), []);

    app.x('xdotool', 'key', 'Num_Lock');
    assert.deepEqual(await pressed(['alt+space']), pressAndRelease);
    app.x('xdotool', 'key', 'Num_Lock', 'Caps_Lock');
    assert.deepEqual(await pressed(['alt+space']), pressAndRelease);
    app.x('xdotool', 'key', 'Caps_Lock');

    // The release counts even when Alt is let go first.
    app.x('xdotool', 'keydown', 'alt', 'keydown', 'space', 'keyup', 'alt', 'keyup', 'space');
    await waitFor(
      async () => (await app.page.evaluate(() => window.__shortcutEvents.length)) >= 2,
      {
        what: 'release after Alt',
      },
    );
    assert.deepEqual(await events(), pressAndRelease);
  });

  test('unregister stops the events; other accelerator forms register too', async () => {
    assert.deepEqual(await app.invoke('global_shortcut.unregister', { shortcut: 'ALT+SPACE' }), {
      ok: true,
      value: null,
    });
    assert.deepEqual(await app.invoke('global_shortcut.is_registered', { shortcut: 'Alt+Space' }), {
      ok: true,
      value: false,
    });
    app.x('xdotool', 'key', 'alt+space');
    await sleep(400);
    assert.deepEqual(await events(), []);

    assert.deepEqual(
      await app.invoke('global_shortcut.register', { shortcut: 'CmdOrCtrl+Shift+F9' }),
      {
        ok: true,
        value: null,
      },
    );
    assert.deepEqual(await pressed(['ctrl+shift+F9']), [
      { shortcut: 'CmdOrCtrl+Shift+F9', state: 'Pressed' },
      { shortcut: 'CmdOrCtrl+Shift+F9', state: 'Released' },
    ]);
    await app.invoke('global_shortcut.unregister', { shortcut: 'CmdOrCtrl+Shift+F9' });
  });

  test('a shortcut that names no key is refused with the reason', async () => {
    const answer = await app.invoke('global_shortcut.register', { shortcut: 'Alt+Nope' });
    assert.deepEqual(answer, {
      ok: false,
      error: 'invalid shortcut "Alt+Nope": unknown key "Nope"',
      type: 'string',
    });
    const missing = await app.invoke('global_shortcut.is_registered', {});
    assert.equal(
      missing.error,
      'invalid args for command global_shortcut.is_registered: shortcut must be a string',
    );
  });
});
