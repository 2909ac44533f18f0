// How a send hands over to the agent loop and to local knowledge. Both belong to other
// modules; their stand-ins here record what they receive and answer fixed results.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { runAgentTask, type AgentTaskOptions } from '../agent/agentLoop';
import type { AgentLog, ConfirmationRequest } from '../agent/types';
import { persistKnowledgeDocument } from '../data/knowledgeRepository';
import { embedText } from '../knowledge/embeddings';
import type { ChatRequestMessage } from './chatTypes';
import { setOutsideFetch } from './fetcher';
import { overrideSearchEndpointsForTests } from './search';
import { SYSTEM_PROMPT } from './sessions';
import { sendJson, startLocalServer, type LocalServer } from './testing/localServer';
import { startStorePage, type StorePage } from './testing/storePage';

vi.mock('../agent/agentLoop', () => ({ runAgentTask: vi.fn() }));
vi.mock('../knowledge/embeddings', () => ({ embedText: vi.fn() }));
const agent = vi.mocked(runAgentTask);
const embed = vi.mocked(embedText);

let server: LocalServer;
let page: StorePage;
const state = () => page.store.getState();

beforeAll(async () => {
  setOutsideFetch(globalThis.fetch);
  server = await startLocalServer();
  server.handle = (request, response) => {
    if (!request.url.startsWith('/v1/chat/completions')) {
      sendJson(response, 200, { RelatedTopics: [{ FirstURL: 'https://w.example', Text: 'W' }] });
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/event-stream' });
    response.write(`data: ${JSON.stringify({ choices: [{ delta: { content: 'ok' } }] })}\n\n`);
    response.end('data: [DONE]\n\n');
  };
  overrideSearchEndpointsForTests({ duckduckgo: server.base });
});
afterAll(async () => {
  overrideSearchEndpointsForTests();
  await server.close();
});
beforeEach(async () => {
  server.requests.length = 0;
  agent.mockReset();
  embed.mockReset();
  embed.mockResolvedValue([1, 0]);
  page = await startStorePage();
  await state().upsertModelProvider({
    id: 'local',
    name: 'Local',
    providerType: 'openai-compatible',
    apiKey: 'sk',
    baseUrl: server.base,
    model: 'm',
    enabled: true,
    isDefault: true,
  });
});
afterEach(() => vi.restoreAllMocks());

async function storeOneChunk(): Promise<void> {
  const workspaceId = state().currentWorkspaceId as string;
  await persistKnowledgeDocument(
    {
      id: 'doc',
      workspaceId,
      title: '手册',
      sourceType: 'file',
      sourceUri: 'manual.md',
      content: '重启前先保存',
      chunkCount: 1,
      indexedAt: 1,
    },
    [
      {
        id: 'c',
        workspaceId,
        documentId: 'doc',
        title: '手册',
        content: '重启前先保存',
        embedding: [1, 0],
        createdAt: 1,
      },
    ],
  );
}

describe('agent mode', () => {
  it('runs the agent with the history before the question and attaches the web results unseen', async () => {
    await state().setSessionModel(state().currentSessionId as string, 'local');
    const log: AgentLog = { id: 'l', status: 'running', title: '思考中...', createdAt: 1 };
    let received: AgentTaskOptions | undefined;
    let refused: boolean | undefined;
    agent.mockImplementation(async (options) => {
      received = options;
      options.onLog(log);
      const request: ConfirmationRequest = { title: 't', detail: 'd', confirm: async () => 'done' };
      refused = !(await options.onConfirmation(request));
      return '整理好了';
    });
    await state().sendMessage('帮我整理今天下载文件夹里的所有内容好吗谢谢', {
      agentMode: true,
      useSearch: true,
      useRag: false,
    });

    expect(received?.input).toBe('帮我整理今天下载文件夹里的所有内容好吗谢谢');
    expect(received?.history.map((m) => m.content)).toEqual([SYSTEM_PROMPT]);
    expect(received?.providerId).toBe('local');
    expect(received?.signal).toBeInstanceOf(AbortSignal);
    expect(refused).toBe(true);
    expect(state().agentLogs).toEqual([log]);
    const reply = state().messages[state().messages.length - 1];
    expect(reply).toMatchObject({
      role: 'assistant',
      content: '整理好了',
      sources: [{ title: 'W', url: 'https://w.example', snippet: 'W' }],
    });
    expect(server.requests.some((r) => r.url.startsWith('/v1/chat'))).toBe(false);
    expect(state().timelineEvents[0]).toMatchObject({ type: 'agent', detail: '整理好了' });
    // No deltas in agent mode: the reply's own length counts (4 characters).
    expect(state().usageStats?.completionTokens).toBe(1);
  });

  it('passes the confirmation dialog of the caller', async () => {
    const confirmTool = vi.fn(async () => true);
    agent.mockImplementation(async (options) => {
      const request = { title: 't', detail: 'd', confirm: async () => 'done' };
      return (await options.onConfirmation(request)) ? 'yes' : 'no';
    });
    await state().sendMessage('go', { agentMode: true, confirmTool, useRag: false });
    expect(confirmTool).toHaveBeenCalledTimes(1);
    expect(state().messages[state().messages.length - 1]?.content).toBe('yes');
  });
});

describe('local knowledge in a streamed reply', () => {
  it('the model sees a local hit twice: in the knowledge message and among the sources', async () => {
    await storeOneChunk();
    await state().sendMessage('怎么重启');
    const body = JSON.parse(server.requests[0]?.body as string) as {
      messages: ChatRequestMessage[];
    };
    const contents = body.messages.map((m) => m.content);
    expect(body.messages.map((m) => m.role)).toEqual(['system', 'system', 'system', 'user']);
    expect(contents[1]).toBe(
      '请优先基于以下本地知识库片段回答，必要时说明引用来源。\n[1] 手册 相似度 1.000\n重启前先保存',
    );
    expect(contents[2]).toContain('[1] 手册\n重启前先保存\nlocal-kb://doc');
    expect(state().messages[state().messages.length - 1]?.sources).toEqual([
      { title: '手册', url: 'local-kb://doc', snippet: '重启前先保存', score: 1 },
    ]);
  });
});
