import type { ServerResponse } from 'node:http';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { AGENT_UNAVAILABLE_TEXT } from '../agent/agentLoop';
import type { ModelProvider } from '../data/types';
import type { WorkspaceMemory } from '../knowledge/types';
import type { ChatRequestMessage } from './chatTypes';
import { setOutsideFetch } from './fetcher';
import { overrideSearchEndpointsForTests } from './search';
import { SYSTEM_PROMPT } from './sessions';
import {
  clientClosed,
  deferred,
  sendJson,
  startLocalServer,
  type LocalServer,
  type RecordedRequest,
} from './testing/localServer';
import { startStorePage, type StorePage } from './testing/storePage';
import type { Message, Source } from './types';

let server: LocalServer;
let page: StorePage;
let chat: (request: RecordedRequest, response: ServerResponse) => void | Promise<void>;
let search: (request: RecordedRequest, response: ServerResponse) => void;
let warn: ReturnType<typeof vi.spyOn>;

const local: ModelProvider = {
  id: 'local',
  name: 'Local',
  providerType: 'openai-compatible',
  apiKey: 'sk-local',
  baseUrl: '',
  model: 'local-model',
  enabled: true,
  isDefault: true,
};

beforeAll(async () => {
  setOutsideFetch(globalThis.fetch);
  server = await startLocalServer();
  server.handle = (request, response) => {
    if (request.url.startsWith('/v1/chat/completions')) return chat(request, response);
    return search(request, response);
  };
  overrideSearchEndpointsForTests({ duckduckgo: server.base });
});
afterAll(async () => {
  overrideSearchEndpointsForTests();
  await server.close();
});

beforeEach(async () => {
  server.requests.length = 0;
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  page = await startStorePage();
  // The default provider answers; another provider stands first in the list.
  await state().upsertModelProvider({ ...local, baseUrl: server.base });
  await state().upsertModelProvider({ ...local, id: 'other', name: 'Other', isDefault: false });
  search = (_request, response) => sendJson(response, 404, {});
});
afterEach(() => vi.restoreAllMocks());

const state = () => page.store.getState();
const shown = () => state().messages.map((m) => [m.role, m.content]);
const last = (): Message => state().messages[state().messages.length - 1] as Message;

function openStream(response: ServerResponse): void {
  response.writeHead(200, { 'Content-Type': 'text/event-stream' });
}

function sendDelta(response: ServerResponse, content: string): void {
  response.write(
    `data: ${JSON.stringify({ choices: [{ index: 0, delta: { content } }] })}\r\n\r\n`,
  );
}

function answerWith(...deltas: string[]): void {
  chat = (_request, response) => {
    openStream(response);
    for (const delta of deltas) sendDelta(response, delta);
    response.end('data: [DONE]\r\n\r\n');
  };
}

/** The next chat request is answered by hand: resolves with its open response. */
function holdNextStream(): Promise<ServerResponse> {
  const opened = deferred<ServerResponse>();
  chat = (_request, response) => {
    openStream(response);
    opened.resolve(response);
  };
  return opened.promise;
}

function finish(response: ServerResponse): void {
  response.end('data: [DONE]\r\n\r\n');
}

async function until(check: () => boolean, what: string): Promise<void> {
  const deadline = Date.now() + 3000;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 2));
  }
}

function chatRequests(): ChatRequestMessage[][] {
  return server.requests
    .filter((request) => request.url.startsWith('/v1/chat/completions'))
    .map((request) => JSON.parse(request.body).messages);
}

function storedMessages(sessionId: string) {
  return page.rows(
    'SELECT id, role, content, created_at, sources FROM messages WHERE session_id = ? ' +
      'ORDER BY created_at',
    sessionId,
  );
}

describe('a streamed reply', () => {
  it('grows in the store as deltas arrive and is stored when it ends', async () => {
    const sessionId = state().currentSessionId as string;
    const opened = holdNextStream();
    const sending = state().sendMessage('  你好，\n  世界  ');
    expect(state().isGenerating).toBe(true);
    expect(state().abortController).toBeInstanceOf(AbortController);

    const response = await opened;
    sendDelta(response, '你');
    await until(() => last().content === '你', 'the first delta');
    expect(shown()).toEqual([
      ['system', SYSTEM_PROMPT],
      ['user', '你好，\n  世界'],
      ['assistant', '你'],
    ]);
    sendDelta(response, '好！');
    await until(() => last().content === '你好！', 'the second delta');
    finish(response);
    await sending;

    const [, question, reply] = state().messages as [Message, Message, Message];
    expect(question.content).toBe('你好，\n  世界');
    expect(reply).toMatchObject({ role: 'assistant', content: '你好！', sessionId });
    expect(reply.createdAt).toBe(question.createdAt + 1);
    expect('sources' in reply).toBe(false);
    expect(storedMessages(sessionId).slice(1)).toEqual([
      {
        id: question.id,
        role: 'user',
        content: question.content,
        created_at: question.createdAt,
        sources: null,
      },
      {
        id: reply.id,
        role: 'assistant',
        content: '你好！',
        created_at: reply.createdAt,
        sources: null,
      },
    ]);
    expect(state().sessions[0]).toMatchObject({
      id: sessionId,
      title: '你好， 世界',
      updatedAt: question.createdAt,
    });
    expect(page.rows('SELECT title FROM sessions WHERE id = ?', sessionId)).toEqual([
      { title: '你好， 世界' },
    ]);
    expect(chatRequests()).toEqual([
      [
        { role: 'system', content: SYSTEM_PROMPT },
        { role: 'user', content: '你好，\n  世界' },
      ],
    ]);
    expect(state()).toMatchObject({
      isGenerating: false,
      isSearching: false,
      abortController: null,
      error: null,
    });
  });

  it('ends a stream without any delta as an empty reply without sources, stored', async () => {
    answerWith();
    const sources: Source[] = [{ title: 'T', url: 'https://t.example', snippet: 'S' }];
    await state().sendMessage('空回答', { sources, useRag: false });
    expect(last()).toMatchObject({ role: 'assistant', content: '' });
    expect('sources' in last()).toBe(false);
    expect(page.rows('SELECT content, sources FROM messages WHERE id = ?', last().id)).toEqual([
      { content: '', sources: null },
    ]);
  });

  it('the first send titles the session; a later one keeps the title and moves it to the top', async () => {
    const first = state().currentSessionId as string;
    answerWith('ok');
    await state().sendMessage('第一个问题');
    await state().createSession();
    expect(state().sessions[0]?.id).not.toBe(first);
    await state().selectSession(first);
    await state().sendMessage('第二个问题');
    expect(state().sessions[0]).toMatchObject({ id: first, title: '第一个问题' });
    expect(state().sessions[1]?.title).toBe('新的会话');
  });

  it('creates a session when none is current', async () => {
    page.store.setState({ currentSessionId: null, messages: [] });
    answerWith('ok');
    await state().sendMessage('hello');
    const sessionId = state().currentSessionId as string;
    expect(sessionId).toBeTruthy();
    expect(shown()).toEqual([
      ['system', SYSTEM_PROMPT],
      ['user', 'hello'],
      ['assistant', 'ok'],
    ]);
    expect(storedMessages(sessionId).map((m) => m.role)).toEqual(['system', 'user', 'assistant']);
  });
});

describe('stop, exclusivity and failures', () => {
  it('stop aborts the request: the server sees the connection close and the partial reply becomes an error', async () => {
    const opened = holdNextStream();
    const sending = state().sendMessage('讲个故事');
    const response = await opened;
    const closed = clientClosed(response);
    sendDelta(response, '从前');
    await until(() => last().content === '从前', 'the partial reply');
    const placeholderId = last().id;

    state().stopGenerating();
    expect(state()).toMatchObject({ isGenerating: false, abortController: null });
    await closed;
    await sending;

    const failed = last();
    expect(failed).toMatchObject({ id: placeholderId, role: 'error' });
    expect(failed.content).not.toBe('');
    expect(failed.content).not.toContain('从前');
    expect(state().error).toBe(failed.content);
    expect(page.rows('SELECT role, content FROM messages WHERE id = ?', placeholderId)).toEqual([
      { role: 'error', content: failed.content },
    ]);
    expect(state().usageStats).toBeNull();
  });

  it('ignores blank text and any send or regenerate while a reply is generated', async () => {
    const before = state();
    await state().sendMessage(' \n\t\u3000 ');
    expect(state()).toBe(before);

    const opened = holdNextStream();
    const sending = state().sendMessage('first');
    const response = await opened;
    const during = state().messages;
    await state().sendMessage('second');
    await state().regenerate();
    expect(state().messages).toBe(during);
    finish(response);
    await sending;
    expect(chatRequests()).toHaveLength(1);
    expect(shown().filter(([role]) => role === 'user')).toEqual([['user', 'first']]);
  });

  it('a stopped send that ends late leaves the state of the send after it alone', async () => {
    const firstOpened = holdNextStream();
    const first = state().sendMessage('first');
    await firstOpened;
    const secondOpened = holdNextStream();
    state().stopGenerating();
    const second = state().sendMessage('second');
    const secondController = state().abortController;
    await first;
    expect(state().isGenerating).toBe(true);
    expect(state().abortController).toBe(secondController);

    const secondResponse = await secondOpened;
    sendDelta(secondResponse, 'two');
    finish(secondResponse);
    await second;
    expect(state().isGenerating).toBe(false);
    expect(shown().slice(1)).toEqual([
      ['user', 'first'],
      ['error', expect.any(String)],
      ['user', 'second'],
      ['assistant', 'two'],
    ]);
  });

  it.each([
    [401, '', 'API Key 无效或没有访问权限。'],
    [500, 'upstream exploded', 'upstream exploded'],
  ])('an HTTP %s turns the placeholder into a stored error message', async (status, body, text) => {
    chat = (_request, response) => {
      response.writeHead(status).end(body);
    };
    await state().sendMessage('hi');
    expect(last()).toMatchObject({ role: 'error', content: text });
    expect(state().error).toBe(text);
    expect(page.rows('SELECT role, content FROM messages WHERE id = ?', last().id)).toEqual([
      { role: 'error', content: text },
    ]);
    expect(state().isGenerating).toBe(false);
  });

  it('a missing key fails before anything is sent, with the provider text', async () => {
    await state().upsertModelProvider({ ...local, baseUrl: server.base, apiKey: '' });
    await state().sendMessage('hi');
    expect(last()).toMatchObject({
      role: 'error',
      content: '请先在模型管理中填写 Local API Key。',
    });
    expect(chatRequests()).toEqual([]);
  });

  it('a failure to store the user message fails the send; a failing error write still clears the busy state', async () => {
    page.run.sql.refuse = (q) => (q.startsWith('INSERT INTO messages') ? 'disk full' : undefined);
    await state().sendMessage('hi');
    expect(last()).toMatchObject({ role: 'error', content: 'disk full' });
    expect(state()).toMatchObject({
      error: 'disk full',
      isGenerating: false,
      abortController: null,
    });
    expect(chatRequests()).toEqual([]);
    expect(warn).toHaveBeenCalledWith('The error message could not be stored.', expect.any(Error));
  });

  it('agent mode declines with a clear error until the agent exists, and empties the agent log', async () => {
    page.store.setState({ agentLogs: [{ id: 'x', status: 'success', title: 't', createdAt: 1 }] });
    await state().sendMessage('用工具帮我整理桌面', { agentMode: true });
    expect(state().agentLogs).toEqual([]);
    expect(last()).toMatchObject({ role: 'error', content: AGENT_UNAVAILABLE_TEXT });
    expect(chatRequests()).toEqual([]);
    page.store.setState({ agentLogs: [{ id: 'y', status: 'running', title: 't', createdAt: 1 }] });
    state().clearAgentLogs();
    expect(state().agentLogs).toEqual([]);
  });
});

describe('sources, memories and local knowledge', () => {
  const topics = {
    Heading: '量子',
    AbstractURL: 'https://example.org/quantum',
    Abstract: '量子计算简介',
    RelatedTopics: [{ FirstURL: 'https://example.org/qubit', Text: '量子比特' }],
  };

  it('web results become the reply sources and a system message just before the question', async () => {
    let searchingSeen = false;
    search = (request, response) => {
      searchingSeen = state().isSearching;
      expect(new URL(request.url, server.base).searchParams.get('q')).toBe('量子计算');
      sendJson(response, 200, topics);
    };
    answerWith('答');
    await state().sendMessage('量子计算', { useSearch: true, useRag: false });
    expect(searchingSeen).toBe(true);
    const sources = [
      { title: '量子', url: 'https://example.org/quantum', snippet: '量子计算简介' },
      { title: '量子比特', url: 'https://example.org/qubit', snippet: '量子比特' },
    ];
    expect(last()).toMatchObject({ content: '答', sources });
    expect(
      JSON.parse(
        String(page.rows('SELECT sources FROM messages WHERE id = ?', last().id)[0]?.sources),
      ),
    ).toEqual(sources);
    const request = chatRequests()[0] as ChatRequestMessage[];
    expect(request.map((m) => m.role)).toEqual(['system', 'system', 'user']);
    expect(request[1]?.content).toContain('[2] 量子比特\n量子比特\nhttps://example.org/qubit');
    expect(state().isSearching).toBe(false);
  });

  it('sources given by the caller replace the search', async () => {
    const given = [{ title: 'G', url: 'https://g.example', snippet: 'g' }];
    answerWith('ok');
    await state().sendMessage('q', { sources: given, useSearch: true, useRag: false });
    expect(server.requests.filter((r) => !r.url.startsWith('/v1/chat'))).toEqual([]);
    expect(last().sources).toEqual(given);
  });

  it('a failed search fails the send with the engine text', async () => {
    search = (_request, response) => sendJson(response, 200, {});
    await state().sendMessage('q', { useSearch: true });
    expect(last().role).toBe('error');
    expect(last().content).toContain('DuckDuckGo 未返回结构化摘要');
    expect(state()).toMatchObject({ isSearching: false, isGenerating: false });
  });

  it('memories go in a system message before the question; failed retrieval only warns', async () => {
    const memory = (id: string, content: string): WorkspaceMemory => ({
      id,
      workspaceId: state().currentWorkspaceId as string,
      category: 'preference',
      content,
      createdAt: 1,
      updatedAt: 1,
    });
    page.store.setState({ memories: [memory('a', '喜欢简洁'), memory('b', '用中文')] });
    answerWith('ok');
    await state().sendMessage('hi', { useRag: false });
    await state().sendMessage('again');
    const [withoutRag, withRag] = chatRequests() as [ChatRequestMessage[], ChatRequestMessage[]];
    const block = '\n\n本工作区长期记忆：\n- [preference] 喜欢简洁\n- [preference] 用中文';
    expect(withoutRag.slice(-2)).toEqual([
      { role: 'system', content: block },
      { role: 'user', content: 'hi' },
    ]);
    // The memory message is neither shown nor stored, and not part of the next history.
    expect(withRag.filter((m) => m.content === block)).toHaveLength(1);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith('RAG retrieval failed.', expect.any(Error));
    expect(last()).toMatchObject({ role: 'assistant', content: 'ok' });
    expect(storedMessages(state().currentSessionId as string).map((m) => m.role)).toEqual([
      'system',
      'user',
      'assistant',
      'user',
      'assistant',
    ]);
  });
});

describe('regenerate, timeline and usage', () => {
  it('regenerate sends the last question again: one copy in view, once to the model', async () => {
    answerWith('第一版');
    await state().sendMessage('解释一下');
    answerWith('第二版');
    await state().regenerate();
    expect(shown()).toEqual([
      ['system', SYSTEM_PROMPT],
      ['user', '解释一下'],
      ['assistant', '第二版'],
    ]);
    expect(chatRequests()[1]).toEqual([
      { role: 'system', content: SYSTEM_PROMPT },
      { role: 'user', content: '解释一下' },
    ]);
    // Nothing is deleted: the earlier turn is listed again on the next load.
    await state().selectSession(state().currentSessionId as string);
    expect(shown().map(([, content]) => content)).toEqual([
      SYSTEM_PROMPT,
      '解释一下',
      '第一版',
      '解释一下',
      '第二版',
    ]);
  });

  it('adds a timeline event for texts longer than 18 characters', async () => {
    answerWith('回答');
    await state().sendMessage('a'.repeat(18));
    expect(state().timelineEvents).toEqual([]);
    await state().sendMessage(`  ${'b'.repeat(19)}  `);
    const [event] = state().timelineEvents;
    expect(event).toMatchObject({
      type: 'chat',
      title: `${'b'.repeat(19)}`.slice(0, 22),
      detail: '回答',
      workspaceId: state().currentWorkspaceId,
    });
    const [row] = page.rows("SELECT value FROM platform_items WHERE key = 'timelineEvents'");
    expect(JSON.parse(String(row?.value))).toEqual(state().timelineEvents);
  });

  it('a failed timeline write shows its text and keeps the stored reply, without usage figures', async () => {
    answerWith('回答');
    page.run.sql.refuse = (q) => (q.includes('platform_items') ? 'database is locked' : undefined);
    await state().sendMessage('c'.repeat(19));
    expect(state().error).toBe('database is locked');
    expect(last()).toMatchObject({ role: 'assistant', content: '回答' });
    expect(page.rows('SELECT role FROM messages WHERE id = ?', last().id)).toEqual([
      { role: 'assistant' },
    ]);
    expect(state().timelineEvents).toEqual([]);
    expect(state().usageStats).toBeNull();
  });

  it('estimates usage from the request and the reply, naming the provider that answered', async () => {
    page.store.setState({ messages: [], memories: [] });
    answerWith('12', '345');
    await state().sendMessage('0123456789', { useRag: false });
    const stats = state().usageStats;
    expect(stats).toMatchObject({
      providerName: 'Local',
      modelName: 'local-model',
      promptTokens: 3,
      completionTokens: 2,
      totalTokens: 5,
    });
    expect(stats?.elapsedMs).toBeGreaterThanOrEqual(1);
    expect(stats?.tokensPerSecond).toBeCloseTo(2 / ((stats?.elapsedMs as number) / 1000), 9);
    expect(state().usageHistory).toEqual([stats]);
  });

  it('keeps the latest 100 usage records, newest first', async () => {
    answerWith('ok');
    for (let count = 0; count < 101; count += 1) {
      await state().sendMessage(`q${count}`, { useRag: false });
    }
    const history = state().usageHistory;
    expect(history).toHaveLength(100);
    expect(history[0]).toBe(state().usageStats);
    // Each request carries the growing conversation, so newer records count more.
    for (let index = 1; index < history.length; index += 1) {
      expect(history[index - 1]?.promptTokens).toBeGreaterThan(
        history[index]?.promptTokens as number,
      );
    }
  });
});

describe('switching sessions while a reply streams', () => {
  it('the reply completes in its own session and never appears in the other one', async () => {
    const own = state().currentSessionId as string;
    const opened = holdNextStream();
    const sending = state().sendMessage('长回答');
    const response = await opened;
    sendDelta(response, 'A');
    await until(() => last().content === 'A', 'the first delta');

    await state().createSession();
    const other = state().currentSessionId as string;
    const otherView = state().messages;
    sendDelta(response, 'B');
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(state().messages).toBe(otherView);

    // Back in its own session the reply shows again and keeps growing.
    await state().selectSession(own);
    sendDelta(response, 'C');
    await until(() => last().content === 'ABC', 'the reply in its own session');
    expect(shown().slice(1)).toEqual([
      ['user', '长回答'],
      ['assistant', 'ABC'],
    ]);

    await state().selectSession(other);
    sendDelta(response, 'D');
    finish(response);
    await sending;
    expect(shown()).toEqual([['system', SYSTEM_PROMPT]]);
    expect(storedMessages(other).map((m) => m.role)).toEqual(['system']);
    expect(storedMessages(own).map((m) => [m.role, m.content])).toEqual([
      ['system', SYSTEM_PROMPT],
      ['user', '长回答'],
      ['assistant', 'ABCD'],
    ]);
    await state().selectSession(own);
    expect(last()).toMatchObject({ role: 'assistant', content: 'ABCD' });
  });
});
