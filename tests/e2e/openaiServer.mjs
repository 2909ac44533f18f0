// A local OpenAI-compatible service for end-to-end tests: chat completions (streamed
// as server-sent events, or whole) and the model list, on 127.0.0.1 only.
import { createServer } from 'node:http';

/**
 * options.reply(messages) → the reply text; options.deltaDelayMs: pause between deltas;
 * options.deltaSize: characters per delta; options.models: names of GET /v1/models.
 */
export async function startOpenAiServer(options = {}) {
  const requests = [];
  const settings = {
    reply: () => '你好！这是本地测试服务的回答。',
    deltaDelayMs: 20,
    deltaSize: 4,
    models: ['local-chat', 'local-coder'],
    apiKey: 'sk-local-test',
    ...options,
  };
  const server = createServer(async (request, response) => {
    let body = '';
    for await (const chunk of request) body += chunk;
    const parsed = body ? JSON.parse(body) : null;
    requests.push({
      method: request.method,
      url: request.url,
      headers: request.headers,
      body: parsed,
    });
    if (request.headers.authorization !== `Bearer ${settings.apiKey}`) {
      response.writeHead(401, { 'Content-Type': 'application/json' });
      response.end(JSON.stringify({ error: { message: 'invalid api key' } }));
      return;
    }
    if (request.method === 'GET' && request.url === '/v1/models') {
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.end(
        JSON.stringify({ data: settings.models.map((id) => ({ id, object: 'model' })) }),
      );
      return;
    }
    if (request.method !== 'POST' || request.url !== '/v1/chat/completions') {
      response.writeHead(404);
      response.end();
      return;
    }
    const text = settings.reply(parsed.messages ?? []);
    if (!parsed.stream) {
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.end(
        JSON.stringify({ choices: [{ index: 0, message: { role: 'assistant', content: text } }] }),
      );
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' });
    let closed = false;
    request.on('close', () => (closed = true));
    response.on('close', () => (closed = true));
    for (let at = 0; at < text.length && !closed; at += settings.deltaSize) {
      const delta = text.slice(at, at + settings.deltaSize);
      response.write(
        `data: ${JSON.stringify({ choices: [{ index: 0, delta: { content: delta } }] })}\n\n`,
      );
      await new Promise((resolve) => setTimeout(resolve, settings.deltaDelayMs));
    }
    if (!closed) response.end('data: [DONE]\n\n');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    baseUrl: `http://127.0.0.1:${port}`,
    requests,
    settings,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(resolve);
      }),
  };
}
