// A local HTTP server on 127.0.0.1 that sends no CORS headers, as many model,
// search and local model servers do. It records what it receives and can hold
// a stream until the test lets it go on.
import { createServer } from 'node:http';

const json = (response, status, value, headers = {}) => {
  response.writeHead(status, { 'Content-Type': 'application/json', ...headers });
  response.end(JSON.stringify(value));
};

const readBody = (request) =>
  new Promise((resolve, reject) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => resolve(Buffer.concat(chunks)));
    request.on('error', reject);
  });

export async function startNoCorsServer() {
  const requests = [];
  const closedEarly = new Set();
  const waiting = new Map();
  // Resolves when the page reports that it has read event `name`.
  const reported = (name) =>
    new Promise((resolve) => {
      waiting.set(name, resolve);
    });

  const server = createServer(async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const bytes = await readBody(request);
    const body = bytes.toString('utf8');
    requests.push({
      method: request.method,
      path: url.pathname,
      search: url.search,
      headers: request.headers,
      body,
    });
    const noteEarlyClose = (name) =>
      response.on('close', () => {
        if (!response.writableFinished) closedEarly.add(name);
      });

    switch (url.pathname) {
      case '/json':
        json(response, 200, { greeting: '你好', n: 42 }, { 'Set-Cookie': 'session=kept-nowhere' });
        return;
      case '/missing':
        response.writeHead(404, 'Not Here', { 'Content-Type': 'text/plain' });
        response.end('missing');
        return;
      case '/echo':
        json(response, 200, {
          method: request.method,
          headers: request.headers,
          body,
          bodyBase64: bytes.toString('base64'),
        });
        return;
      case '/report':
        waiting.get(url.searchParams.get('name'))?.();
        response.writeHead(204);
        response.end();
        return;
      case '/chat/completions': {
        // An SSE answer whose second event waits until the page has read the first.
        response.writeHead(200, {
          'Content-Type': 'text/event-stream',
          'Cache-Control': 'no-cache',
        });
        const { model } = JSON.parse(body);
        response.write(`data: ${JSON.stringify({ model, delta: '第一' })}\n\n`);
        const timeout = setTimeout(() => response.destroy(), 10000);
        await reported('first');
        clearTimeout(timeout);
        response.write(`data: ${JSON.stringify({ model, delta: '第二' })}\n\n`);
        response.end('data: [DONE]\n\n');
        return;
      }
      case '/hold':
        // Sends one chunk, then keeps the connection open until the client leaves;
        // `name` is what closedEarly records then.
        noteEarlyClose(url.searchParams.get('name') ?? 'hold');
        response.writeHead(200, { 'Content-Type': 'text/plain' });
        response.write('first chunk');
        return;
      case '/hang':
        // Never answers.
        noteEarlyClose('hang');
        return;
      case '/redirect': {
        const status = Number(url.searchParams.get('status'));
        response.writeHead(status, { Location: url.searchParams.get('to') });
        response.end();
        return;
      }
      case '/events': {
        // `count` small SSE events, each stamped with the time it was sent,
        // `interval` ms apart (0: as fast as the socket takes them).
        const count = Number(url.searchParams.get('count'));
        const interval = Number(url.searchParams.get('interval') ?? 0);
        response.writeHead(200, { 'Content-Type': 'text/event-stream' });
        let sent = 0;
        const next = () => {
          if (sent === count) {
            response.end('data: [DONE]\n\n');
            return;
          }
          const sentAt = performance.timeOrigin + performance.now();
          response.write(`data: ${JSON.stringify({ i: sent, sentAt, text: 'token' })}\n\n`);
          sent += 1;
          if (interval > 0) setTimeout(next, interval);
          else setImmediate(next);
        };
        next();
        return;
      }
      default:
        json(response, 404, { error: 'no such route' });
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    requests,
    closedEarly,
    last: (path) => requests.filter((request) => request.path === path).at(-1),
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}
