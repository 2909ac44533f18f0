import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, sleep, startDisplay, waitFor } from './harness.mjs';

describe('native host shell', () => {
  let display;
  let app;

  before(async () => {
    display = await startDisplay();
    app = await launchApp({ display });
  });

  after(async () => {
    if (app) await app.stop();
    display?.stop();
  });

  test('window main opens at 1180x760 and cannot shrink below 980x640', async () => {
    const geometry = await waitFor(() => app.windowGeometry()?.mapped && app.windowGeometry(), {
      what: 'main window',
    });
    assert.equal(geometry.width, 1180);
    assert.equal(geometry.height, 760);
    assert.equal(app.x('xdotool', 'getwindowname', geometry.id), 'quorvalent');
    app.screenshot('shell-window');

    app.x('xdotool', 'windowsize', geometry.id, 400, 300);
    await waitFor(() => app.windowGeometry().width !== 1180, { what: 'resize' }).catch(() => null);
    const shrunk = app.windowGeometry();
    assert.ok(
      shrunk.width >= 980 && shrunk.height >= 640,
      `shrunk to ${shrunk.width}x${shrunk.height}`,
    );

    app.x('xdotool', 'windowsize', geometry.id, 1400, 900);
    await waitFor(() => app.windowGeometry().width === 1400, { what: 'enlarge' });
    assert.equal(app.windowGeometry().height, 900);
    app.x('xdotool', 'windowsize', geometry.id, 1180, 760);
  });

  test('embedded files: lookup rules and media types', async () => {
    const results = await app.page.evaluate(async () => {
      const get = (path) =>
        new Promise((resolve) => {
          const xhr = new XMLHttpRequest();
          xhr.open('GET', path);
          xhr.onload = () =>
            resolve({
              status: xhr.status,
              type: xhr.getResponseHeader('content-type'),
              body: xhr.responseText,
            });
          xhr.onerror = () => resolve({ status: -1 });
          xhr.send();
        });
      const script = document.querySelector('script[type="module"]').getAttribute('src');
      return {
        index: await get('/index.html'),
        root: await get('/'),
        unknown: await get('/settings'),
        nested: await get('/no/such/file.txt'),
        svg: await get('/favicon.svg'),
        script: await get(script),
      };
    });
    assert.match(results.index.type, /^text\/html/);
    assert.match(results.index.body, /<div id="root">/);
    for (const name of ['root', 'unknown']) {
      assert.equal(results[name].body, results.index.body, `${name} falls back to index.html`);
      assert.match(results[name].type, /^text\/html/);
    }
    assert.equal(results.nested.body, results.index.body);
    assert.match(results.svg.type, /^image\/svg\+xml/);
    assert.match(results.script.type, /javascript/);
    assert.ok(results.script.body.length > 1000, 'main module is served decompressed');
  });

  test('bridge: round trip, refusal texts and events', async () => {
    assert.deepEqual(await app.invoke('app.version', {}), { ok: true, value: '0.2.0' });
    assert.deepEqual(await app.invoke('window.title', {}), { ok: true, value: 'quorvalent' });

    for (const name of [
      'get_system_infoo',
      'Get_System_Info',
      'sql.drop_everything',
      'no such thing',
    ]) {
      const answer = await app.invoke(name, {});
      assert.deepEqual(answer, {
        ok: false,
        error: `Command ${name} not allowed by ACL`,
        type: 'string',
      });
    }

    const received = await app.page.evaluate(
      () =>
        new Promise((resolve) => {
          const stop = window.__QUORVALENT__.listen('e2e-ping', (payload) => {
            stop();
            resolve(payload);
          });
          window.__QUORVALENT__.invoke('event.emit', { event: 'e2e-ping', payload: { n: 1 } });
        }),
    );
    assert.deepEqual(received, { n: 1 });
  });

  test('closing the window hides it; the page keeps its state; the tray brings it back', async () => {
    await app.page.evaluate(() => {
      window.__e2eMarker = 'kept';
    });
    const id = app.mainWindowId();
    app.x('wmctrl', '-i', '-c', `0x${Number(id).toString(16)}`);
    await waitFor(async () => (await app.invoke('window.is_visible', {})).value === false, {
      what: 'window hidden',
    });
    assert.ok(app.isRunning(), 'the process lives on after the close');
    // Let the window manager finish unmapping before the click brings it back.
    await sleep(500);

    app.clickTrayIcon(1);
    await waitFor(async () => (await app.invoke('window.is_visible', {})).value === true, {
      what: 'window shown by a left click on the tray icon',
    });
    await waitFor(async () => (await app.invoke('window.is_focused', {})).value === true, {
      what: 'window focused',
    });
    assert.equal(await app.page.evaluate(() => window.__e2eMarker), 'kept');
  });

  test('tray menu: items emit their events after showing the window', async () => {
    await app.invoke('window.hide', {});
    const wait = app.page.evaluate(
      () =>
        new Promise((resolve) => {
          const stop = window.__QUORVALENT__.listen('tray-new-chat', (payload) => {
            stop();
            window.__QUORVALENT__
              .invoke('window.is_visible', {})
              .then((visible) => resolve({ payload, visible }));
          });
        }),
    );
    await app.openTrayMenu();
    app.screenshot('shell-tray-menu');
    // Items: 打开主窗口, 截图识别, 新建对话, 设置, 退出程序.
    app.x('xdotool', 'key', 'Down', 'Down', 'Down', 'Return');
    assert.deepEqual(await wait, { payload: null, visible: true });
  });

  test('退出程序 ends the process with exit code 0', async () => {
    await app.chooseTrayMenuItem(4);
    const exit = await Promise.race([
      app.exited,
      new Promise((resolve) => setTimeout(() => resolve('timeout'), 15000)),
    ]);
    assert.deepEqual(exit, { code: 0, signal: null });
  });
});
