// Outside HTTP from the page through the host's client (hostFetch), against
// local servers that send no CORS headers; and fetch() of the app's own files
// through the app-scheme shim, in the page and in workers.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { freePort, launchApp, startDisplay, waitFor } from './harness.mjs';
import { loadPageModule } from './page-module.mjs';
import { startNoCorsServer } from './servers/no-cors-http.mjs';

describe('outside HTTP through the host', () => {
  let display;
  let app;
  let server;
  let otherServer;

  before(async () => {
    [server, otherServer] = await Promise.all([startNoCorsServer(), startNoCorsServer()]);
    display = await startDisplay({ windowManager: false, tray: false });
    app = await launchApp({ display });
    await loadPageModule(app.page, 'frontend/shell/host/http.ts', '__hostHttp');
  });

  after(async () => {
    if (app) await app.stop();
    display?.stop();
    await server?.close();
    await otherServer?.close();
  });

  test('GET JSON: status, headers, url and body; an HTTP error status is an answer; no cookies kept', async () => {
    const result = await app.page.evaluate(async (origin) => {
      const { hostFetch } = window.__hostHttp;
      const response = await hostFetch(`${origin}/json`, { headers: { 'X-Api-Key': 'key-123' } });
      const missing = await hostFetch(`${origin}/missing`);
      const echo = await (await hostFetch(`${origin}/echo`)).json();
      let platformFetch = 'answered';
      try {
        await fetch(`${origin}/json`);
      } catch (error) {
        platformFetch = error.name;
      }
      return {
        isResponse: response instanceof Response,
        status: response.status,
        ok: response.ok,
        url: response.url,
        type: response.headers.get('content-type'),
        setCookie: response.headers.get('set-cookie'),
        body: await response.json(),
        missing: {
          status: missing.status,
          statusText: missing.statusText,
          ok: missing.ok,
          text: await missing.text(),
        },
        cookieSent: echo.headers.cookie ?? null,
        platformFetch,
      };
    }, server.origin);

    assert.deepEqual(result, {
      isResponse: true,
      status: 200,
      ok: true,
      url: `${server.origin}/json`,
      type: 'application/json',
      setCookie: null,
      body: { greeting: '你好', n: 42 },
      missing: { status: 404, statusText: 'Not Here', ok: false, text: 'missing' },
      cookieSent: null,
      // Why the host's client exists: the web view's own fetch is refused.
      platformFetch: 'TypeError',
    });
    const request = server.last('/json');
    assert.equal(request.method, 'GET');
    assert.equal(request.headers['x-api-key'], 'key-123');
    assert.ok(!server.requests.some((r) => r.method === 'OPTIONS'), 'no CORS preflight');
  });

  test('POST JSON with a streamed SSE answer: each event reaches the page as it is sent', async () => {
    // The server sends its second event only after the page has reported the first.
    const result = await app.page.evaluate(async (origin) => {
      const { hostFetch } = window.__hostHttp;
      const response = await hostFetch(`${origin}/chat/completions`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: 'Bearer sk-local' },
        body: JSON.stringify({ model: 'qwen', stream: true }),
      });
      const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
      const events = [];
      let buffer = '';
      let reported = false;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        buffer += value;
        for (let cut = buffer.indexOf('\n\n'); cut >= 0; cut = buffer.indexOf('\n\n')) {
          events.push(buffer.slice(0, cut));
          buffer = buffer.slice(cut + 2);
        }
        if (!reported && events.length > 0) {
          reported = true;
          await (await hostFetch(`${origin}/report?name=first`)).arrayBuffer();
        }
      }
      return { type: response.headers.get('content-type'), events };
    }, server.origin);

    assert.equal(result.type, 'text/event-stream');
    assert.deepEqual(result.events, [
      'data: {"model":"qwen","delta":"第一"}',
      'data: {"model":"qwen","delta":"第二"}',
      'data: [DONE]',
    ]);
    const request = server.last('/chat/completions');
    assert.equal(request.method, 'POST');
    assert.equal(request.headers['content-type'], 'application/json');
    assert.equal(request.headers.authorization, 'Bearer sk-local');
    assert.deepEqual(JSON.parse(request.body), { model: 'qwen', stream: true });
  });

  test('abort: mid-stream, before the headers, by cancelling the body, and an aborted signal', async () => {
    const result = await app.page.evaluate(async (origin) => {
      const { hostFetch } = window.__hostHttp;
      const outcome = (promise) =>
        promise.then(
          () => 'resolved',
          (error) =>
            `${error instanceof DOMException ? 'DOMException' : typeof error} ${error.name}`,
        );

      const midStream = new AbortController();
      const response = await hostFetch(`${origin}/hold?name=mid-stream`, {
        signal: midStream.signal,
      });
      const reader = response.body.getReader();
      const first = new TextDecoder().decode((await reader.read()).value);
      midStream.abort();
      const afterAbort = await outcome(reader.read());

      const early = new AbortController();
      const pending = hostFetch(`${origin}/hang`, { signal: early.signal });
      setTimeout(() => early.abort(), 300);
      const beforeHeaders = await outcome(pending);

      const cancelled = await hostFetch(`${origin}/hold?name=cancelled`);
      const cancelReader = cancelled.body.getReader();
      await cancelReader.read();
      await cancelReader.cancel();

      const already = new AbortController();
      already.abort();
      const alreadyAborted = await outcome(
        hostFetch(`${origin}/json?never`, { signal: already.signal }),
      );
      return { first, afterAbort, beforeHeaders, alreadyAborted };
    }, server.origin);

    assert.deepEqual(result, {
      first: 'first chunk',
      afterAbort: 'DOMException AbortError',
      beforeHeaders: 'DOMException AbortError',
      alreadyAborted: 'DOMException AbortError',
    });
    // The server sees each connection close.
    await waitFor(
      () => ['mid-stream', 'hang', 'cancelled'].every((n) => server.closedEarly.has(n)),
      {
        timeout: 5000,
        what: `connections closed (${[...server.closedEarly]})`,
      },
    );
    assert.ok(
      !server.requests.some((r) => r.search === '?never'),
      'an aborted signal sends nothing',
    );
  });

  test('DELETE and PUT with a body; an empty POST still sends a body', async () => {
    const result = await app.page.evaluate(async (origin) => {
      const { hostFetch } = window.__hostHttp;
      const send = async (method, body, headers) =>
        (await hostFetch(`${origin}/echo`, { method, body, headers })).json();
      return {
        remove: await send('DELETE', JSON.stringify({ ids: [1, 2] }), {
          'Content-Type': 'application/json',
        }),
        put: await send('put', new Uint8Array([0, 255, 10, 65]).buffer),
        emptyPost: await send('POST'),
      };
    }, server.origin);

    assert.equal(result.remove.method, 'DELETE');
    assert.equal(result.remove.body, '{"ids":[1,2]}');
    assert.equal(result.remove.headers['content-type'], 'application/json');
    assert.equal(result.put.method, 'PUT');
    assert.deepEqual([...Buffer.from(result.put.bodyBase64, 'base64')], [0, 255, 10, 65]);
    assert.equal(result.put.headers['content-type'], 'application/octet-stream');
    assert.equal(result.emptyPost.method, 'POST');
    assert.equal(result.emptyPost.headers['content-length'], '0');
  });

  test('redirects are followed as fetch does; Authorization stays with its origin', async () => {
    const result = await app.page.evaluate(
      async (origin, otherOrigin) => {
        const { hostFetch } = window.__hostHttp;
        const via = (status, to) =>
          `${origin}/redirect?status=${status}&to=${encodeURIComponent(to)}`;
        const post = async (url) => {
          const response = await hostFetch(url, {
            method: 'POST',
            body: 'payload',
            headers: { Authorization: 'Bearer sk-local' },
          });
          const echo = await response.json();
          return {
            url: response.url,
            method: echo.method,
            body: echo.body,
            auth: echo.headers.authorization ?? null,
          };
        };
        return {
          found: await post(via(302, '/echo')),
          temporary: await post(via(307, '/echo')),
          otherOrigin: await post(via(307, `${otherOrigin}/echo`)),
        };
      },
      server.origin,
      otherServer.origin,
    );

    assert.deepEqual(result.found, {
      url: `${server.origin}/echo`,
      method: 'GET',
      body: '',
      auth: 'Bearer sk-local',
    });
    assert.deepEqual(result.temporary, {
      url: `${server.origin}/echo`,
      method: 'POST',
      body: 'payload',
      auth: 'Bearer sk-local',
    });
    assert.deepEqual(result.otherOrigin, {
      url: `${otherServer.origin}/echo`,
      method: 'POST',
      body: 'payload',
      auth: null,
    });
  });

  test('other schemes are refused and an unreachable port is a TypeError; no URL or key in errors or logs', async () => {
    const closedPort = await freePort();
    const result = await app.page.evaluate(async (port) => {
      const { hostFetch } = window.__hostHttp;
      const failure = (promise) =>
        promise.then(
          () => 'resolved',
          (error) => ({
            name: error.name,
            isTypeError: error instanceof TypeError,
            text: error.message,
          }),
        );
      const schemes = {};
      for (const url of [
        'file:///etc/passwd',
        'ftp://127.0.0.1/file',
        'quorvalent://localhost/index.html',
        'data:text/plain,hello',
      ]) {
        schemes[url.slice(0, url.indexOf(':'))] = await failure(hostFetch(url));
      }
      const direct = await window.__QUORVALENT__
        .invoke('http.fetch', {
          requestId: 'direct-file',
          method: 'GET',
          url: 'file:///etc/passwd',
          headers: [],
        })
        .catch((error) => error);
      const unreachable = await failure(
        hostFetch(`http://127.0.0.1:${port}/v1/search?key=query-secret-77`, {
          headers: { Authorization: 'Bearer header-secret-88' },
        }),
      );
      return { schemes, direct, unreachable };
    }, closedPort);

    for (const [scheme, outcome] of Object.entries(result.schemes)) {
      assert.equal(outcome.isTypeError, true, `${scheme}: ${JSON.stringify(outcome)}`);
      assert.match(outcome.text, /only http and https URLs can be fetched/, scheme);
    }
    assert.equal(
      result.direct,
      'invalid args for command http.fetch: only http and https URLs can be fetched',
    );
    assert.equal(result.unreachable.isTypeError, true);
    assert.match(result.unreachable.text, /connection refused/);
    const errors = JSON.stringify(result);
    const logs = app.output.stdout + app.output.stderr;
    for (const secret of ['query-secret-77', 'header-secret-88', String(closedPort), 'passwd']) {
      assert.ok(!errors.includes(secret), `error text repeats ${secret}`);
      assert.ok(!logs.includes(secret), `log repeats ${secret}`);
    }
  });
});

// Runs where it is evaluated (page or worker): fetch() of app files through
// the shim, compared with what XHR reads from the same files.
async function appFileChecks() {
  const xhr = (path, type) =>
    new Promise((resolve, reject) => {
      const request = new XMLHttpRequest();
      request.open('GET', new URL(path, 'quorvalent://localhost/').href);
      request.responseType = type;
      request.onload = () => resolve(request.response);
      request.onerror = () => reject(new Error(`XHR ${path} failed`));
      request.send();
    });
  const base = 'quorvalent://localhost/';
  const bytesOf = (buffer) => Array.from(new Uint8Array(buffer));

  const page = await fetch(`${base}index.html`);
  const text = await page.text();
  const icon = await fetch(new URL('favicon.svg', base));
  const iconBytes = await icon.arrayBuffer();

  const shim = await fetch(new Request(`${base}app-fetch-shim.js`));
  const reader = shim.body.getReader();
  const chunks = [];
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(...value);
  }

  let json;
  try {
    await (await fetch(`${base}index.html`)).json();
    json = 'parsed';
  } catch (error) {
    json = error.name;
  }

  const aborted = new AbortController();
  aborted.abort();
  const abortOutcome = await fetch(`${base}index.html`, { signal: aborted.signal }).then(
    () => 'resolved',
    (error) => error.name,
  );

  return {
    status: page.status,
    url: page.url,
    type: page.headers.get('content-type'),
    textMatches: text === (await xhr('index.html', 'text')),
    iconMatches:
      iconBytes.byteLength > 0 &&
      JSON.stringify(bytesOf(iconBytes)) ===
        JSON.stringify(bytesOf(await xhr('favicon.svg', 'arraybuffer'))),
    streamedMatches:
      chunks.length > 0 &&
      JSON.stringify(chunks) ===
        JSON.stringify(bytesOf(await xhr('app-fetch-shim.js', 'arraybuffer'))),
    streamType: shim.headers.get('content-type'),
    json,
    abortOutcome,
  };
}

describe('fetch() of the app files', () => {
  let display;
  let app;

  before(async () => {
    display = await startDisplay({ windowManager: false, tray: false });
    app = await launchApp({ display });
  });

  after(async () => {
    if (app) await app.stop();
    display?.stop();
  });

  const expected = {
    status: 200,
    url: 'quorvalent://localhost/index.html',
    type: 'text/html',
    textMatches: true,
    iconMatches: true,
    streamedMatches: true,
    streamType: 'text/javascript',
    // The body reaches JSON parsing, which refuses HTML.
    json: 'SyntaxError',
    abortOutcome: 'AbortError',
  };

  test('in the page: text(), arrayBuffer(), json() and a streamed body', async () => {
    const result = await app.page.evaluate(appFileChecks);
    assert.equal(result.type.split(';')[0], 'text/html');
    assert.deepEqual({ ...result, type: 'text/html' }, expected);
  });

  test('in module and classic workers that load dist/app-fetch-shim.js first', async () => {
    const { page } = app;
    const started = (url) =>
      waitFor(() => page.workers().find((worker) => worker.url() === url), { what: url });
    // The shim module itself as the worker entry: a module worker's first
    // import and a classic worker's first importScripts run the same file.
    await page.evaluate(() => {
      window.__workers = [
        new Worker('quorvalent://localhost/app-fetch-shim.js', { type: 'module' }),
        new Worker('./app-fetch-shim.js?classic'),
      ];
    });
    const moduleWorker = await started('quorvalent://localhost/app-fetch-shim.js');
    const classicWorker = await started('quorvalent://localhost/app-fetch-shim.js?classic');
    for (const worker of [moduleWorker, classicWorker]) {
      const result = await worker.evaluate(appFileChecks);
      assert.deepEqual({ ...result, type: result.type.split(';')[0] }, expected, worker.url());
    }

    // A module worker that imports the shim first, and one without it.
    const imported = await page.evaluate(async () => {
      const run = (source) =>
        new Promise((resolve) => {
          const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
          const worker = new Worker(url, { type: 'module' });
          worker.onmessage = (event) => resolve(event.data);
          worker.onerror = (event) => resolve(`worker error ${event.message}`);
        });
      const probe = `fetch('quorvalent://localhost/index.html').then((r) => r.text()).then(
        (text) => postMessage(text.includes('<div id="root">') ? 'read' : 'wrong'),
        (error) => postMessage(error.name));`;
      return {
        withShim: await run(`import 'quorvalent://localhost/app-fetch-shim.js';\n${probe}`),
        withoutShim: await run(probe),
      };
    });
    assert.deepEqual(imported, { withShim: 'read', withoutShim: 'TypeError' });
  });
});
