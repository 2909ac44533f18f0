// A conversation driven through the store inside the real host: sessions and messages
// in the real SQLite file, replies streamed from a local OpenAI-compatible server
// through the host's HTTP client, and stop closing the server's connection.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { launchApp, startDisplay, waitFor } from './harness.mjs';
import { loadPageModule } from './page-module.mjs';

const DB = 'sqlite:quorvalent.db';
const SYSTEM_PROMPT =
  '你是 quorvalent，一个面向 Windows 用户的桌面 AI 助手。回答要清晰、实用，必要时给出步骤。';

/** Streams "你好" then "！" for "/v1/chat/completions"; "hold" questions wait for a stop. */
async function startChatServer() {
  const server = {
    requests: [],
    closedHeld: 0,
  };
  const http = createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => (body += chunk));
    request.on('end', () => {
      server.requests.push({ url: request.url, headers: request.headers, body });
      if (request.url !== '/v1/chat/completions') {
        response.writeHead(404).end();
        return;
      }
      const messages = JSON.parse(body).messages;
      const question = messages[messages.length - 1].content;
      response.writeHead(200, { 'Content-Type': 'text/event-stream' });
      const delta = (content) =>
        `data: ${JSON.stringify({ choices: [{ index: 0, delta: { content } }] })}\r\n\r\n`;
      if (question === 'hold') {
        response.write(delta('半'));
        response.on('close', () => (server.closedHeld += 1));
        return;
      }
      // "好" is split across two writes inside its UTF-8 bytes.
      const bytes = Buffer.from(delta('你好'));
      const cut = bytes.indexOf(Buffer.from('好')) + 1;
      response.write(bytes.subarray(0, cut));
      setTimeout(() => {
        response.write(bytes.subarray(cut));
        response.write(delta('！'));
        response.end('data: [DONE]\r\n\r\n');
      }, 30);
    });
  });
  await new Promise((resolve) => http.listen(0, '127.0.0.1', resolve));
  server.base = `http://127.0.0.1:${http.address().port}`;
  server.close = () =>
    new Promise((resolve) => {
      http.closeAllConnections();
      http.close(() => resolve());
    });
  return server;
}

describe('conversation through the store in the real host', () => {
  let display;
  let app;
  let server;

  const sql = (kind, query, values = []) =>
    app.invoke(`sql.${kind}`, { db: DB, query, values }).then((answer) => {
      if (!answer.ok) throw new Error(String(answer.error));
      return answer.value;
    });

  before(async () => {
    server = await startChatServer();
    display = await startDisplay({ windowManager: false, tray: false });
    app = await launchApp({ display });
    // The page's own start-up creates the tables and the presets.
    await waitFor(async () => (await sql('select', 'SELECT id FROM model_providers')).length >= 8, {
      what: 'the page start-up',
    });
    // A local provider that needs no key. Written straight into its table: keys go
    // through the credential store, which plays no part in this conversation.
    await sql(
      'execute',
      'INSERT INTO model_providers (id, name, provider_type, api_key, base_url, model, enabled, ' +
        'is_default) VALUES ($1, $2, $3, $4, $5, $6, 1, 0)',
      ['e2e-local', 'E2E Local', 'lmstudio', '', server.base, 'e2e-model'],
    );
    await loadPageModule(app.page, 'frontend/data/appStore.ts', '__conversation');
    await app.page.evaluate(async () => {
      const store = window.__conversation.appStore;
      await store.getState().initialize();
      await store.getState().createSession();
      const state = store.getState();
      await state.setSessionModel(state.currentSessionId, 'e2e-local');
    });
  });

  after(async () => {
    if (app) await app.stop();
    display?.stop();
    await server?.close();
  });

  test('a message is answered by streaming, shown and stored with its session title', async () => {
    const result = await app.page.evaluate(async () => {
      const store = window.__conversation.appStore;
      const seen = [];
      const unsubscribe = store.subscribe((state) => {
        const last = state.messages[state.messages.length - 1];
        if (last?.role === 'assistant' && seen[seen.length - 1] !== last.content) {
          seen.push(last.content);
        }
      });
      await store.getState().sendMessage('  请问候我  ', { useRag: false });
      unsubscribe();
      const state = store.getState();
      return {
        seen,
        messages: state.messages.map((m) => [m.role, m.content]),
        session: state.sessions.find((s) => s.id === state.currentSessionId),
        usage: state.usageStats,
        busy: [state.isGenerating, state.abortController, state.error],
      };
    });

    assert.deepEqual(result.seen, ['', '你好', '你好！']);
    assert.deepEqual(result.messages, [
      ['system', SYSTEM_PROMPT],
      ['user', '请问候我'],
      ['assistant', '你好！'],
    ]);
    assert.equal(result.session.title, '请问候我');
    assert.equal(result.usage.providerName, 'E2E Local');
    assert.equal(result.usage.modelName, 'e2e-model');
    assert.deepEqual(result.busy, [false, null, null]);

    const request = server.requests.find((r) => r.url === '/v1/chat/completions');
    assert.deepEqual(JSON.parse(request.body), {
      model: 'e2e-model',
      messages: [
        { role: 'system', content: SYSTEM_PROMPT },
        { role: 'user', content: '请问候我' },
      ],
      stream: true,
      temperature: 0.7,
    });
    assert.equal(request.headers.authorization, undefined);

    const sessionId = result.session.id;
    assert.deepEqual(
      await sql(
        'select',
        'SELECT role, content FROM messages WHERE session_id = $1 ORDER BY created_at',
        [sessionId],
      ),
      [
        { role: 'system', content: SYSTEM_PROMPT },
        { role: 'user', content: '请问候我' },
        { role: 'assistant', content: '你好！' },
      ],
    );
    assert.deepEqual(
      await sql('select', 'SELECT title, model_provider_id FROM sessions WHERE id = $1', [
        sessionId,
      ]),
      [{ title: '请问候我', model_provider_id: 'e2e-local' }],
    );
  });

  test('stop closes the connection and turns the partial reply into a stored error', async () => {
    const result = await app.page.evaluate(async () => {
      const store = window.__conversation.appStore;
      const sending = store.getState().sendMessage('hold', { useRag: false });
      await new Promise((resolve) => {
        const check = () => {
          const messages = store.getState().messages;
          if (messages[messages.length - 1]?.content === '半') resolve();
          else setTimeout(check, 10);
        };
        check();
      });
      store.getState().stopGenerating();
      const idle = store.getState().isGenerating === false;
      await sending;
      const state = store.getState();
      const last = state.messages[state.messages.length - 1];
      return { idle, last, error: state.error };
    });

    assert.equal(result.idle, true);
    assert.equal(result.last.role, 'error');
    assert.equal(result.error, result.last.content);
    assert.ok(result.last.content.length > 0);
    await waitFor(() => server.closedHeld === 1, {
      what: 'the server to see the connection close',
    });
    assert.deepEqual(
      await sql('select', 'SELECT role, content FROM messages WHERE id = $1', [result.last.id]),
      [{ role: 'error', content: result.last.content }],
    );
  });
});
