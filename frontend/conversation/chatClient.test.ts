import type { ServerResponse } from 'node:http';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { ToolDefinition } from '../agent/types';
import {
  buildRequestMessages,
  chatCompletionsUrl,
  listProviderModels,
  parseToolArguments,
  requestChatCompletion,
  resolveModelProvider,
  streamChatCompletion,
  testProviderConnection,
} from './chatClient';
import { setOutsideFetch } from './fetcher';
import type { ModelProvider } from '../data/types';
import type { Message } from './types';
import {
  clientClosed,
  deferred,
  sendJson,
  startLocalServer,
  type LocalServer,
} from './testing/localServer';

let server: LocalServer;

beforeAll(async () => {
  setOutsideFetch(globalThis.fetch);
  server = await startLocalServer();
});
afterAll(() => server.close());
beforeEach(() => {
  server.requests.length = 0;
});

function provider(overrides: Partial<ModelProvider> = {}): ModelProvider {
  return {
    id: 'p1',
    name: 'DeepSeek',
    providerType: 'deepseek',
    apiKey: 'sk-test',
    baseUrl: server.base,
    model: 'test-model',
    enabled: true,
    isDefault: true,
    ...overrides,
  };
}

function settingsWith(...providers: ModelProvider[]) {
  return { modelProviders: providers, defaultModelProviderId: providers[0]?.id ?? '' };
}

function message(role: Message['role'], content: string): Message {
  return { id: `${role}-${content}`, sessionId: 's', role, content, createdAt: 0 };
}

function sseLine(value: unknown): string {
  return `data: ${JSON.stringify(value)}\r\n\r\n`;
}

function delta(content: string): unknown {
  return { choices: [{ index: 0, delta: { content } }] };
}

const ignoreTokens = (): void => undefined;

describe('request building', () => {
  it('resolves the provider by request, default, first enabled, then first', () => {
    const enabled = provider({ id: 'enabled' });
    const disabled = provider({ id: 'disabled', enabled: false });
    const fallbackDefault = provider({ id: 'default', enabled: false });
    const cases: Array<[ModelProvider[], string, string | undefined, string | undefined]> = [
      [[enabled, fallbackDefault], 'default', 'enabled', 'enabled'],
      [[enabled, disabled, fallbackDefault], 'default', 'disabled', 'default'],
      [[enabled, fallbackDefault], 'default', undefined, 'default'],
      [[disabled, enabled], 'missing', 'disabled', 'enabled'],
      [[disabled, fallbackDefault], 'missing', undefined, 'disabled'],
      [[], 'default', 'enabled', undefined],
    ];
    for (const [providers, defaultId, requested, expected] of cases) {
      const settings = { modelProviders: providers, defaultModelProviderId: defaultId };
      expect(resolveModelProvider(settings, requested)?.id).toBe(expected);
    }
  });

  it('builds the chat address from the base address without trailing slashes', () => {
    const cases: Array<[string, string]> = [
      ['https://api.example.com', 'https://api.example.com/v1/chat/completions'],
      ['https://api.example.com///', 'https://api.example.com/v1/chat/completions'],
      [
        'https://x.example.com/compatible-mode/',
        'https://x.example.com/compatible-mode/v1/chat/completions',
      ],
      ['http://127.0.0.1:1234 ', 'http://127.0.0.1:1234 /v1/chat/completions'],
    ];
    for (const [baseUrl, url] of cases) expect(chatCompletionsUrl({ baseUrl })).toBe(url);
  });

  it('drops errors, maps roles and puts the sources just before the last message', () => {
    const history = [
      message('system', 'sys'),
      message('user', 'q1'),
      message('error', 'boom'),
      message('assistant', 'a1'),
      message('user', 'q2'),
    ];
    const sources = [
      { title: 'T1', url: 'https://one.example', snippet: 'S1' },
      { title: 'T2', url: 'local-kb://doc', snippet: 'S2', score: 0.5 },
    ];
    const sourcesText =
      '你可以使用以下联网搜索结果回答用户。请总结信息，并在答案末尾列出引用链接。\n' +
      '[1] T1\nS1\nhttps://one.example\n\n[2] T2\nS2\nlocal-kb://doc';
    expect(buildRequestMessages(history, sources)).toEqual([
      { role: 'system', content: 'sys' },
      { role: 'user', content: 'q1' },
      { role: 'assistant', content: 'a1' },
      { role: 'system', content: sourcesText },
      { role: 'user', content: 'q2' },
    ]);
    expect(buildRequestMessages(history, [])).toHaveLength(4);
    expect(buildRequestMessages([message('user', 'only')], sources)).toEqual([
      { role: 'system', content: sourcesText },
      { role: 'user', content: 'only' },
    ]);
  });

  it('reads tool arguments as an object or array, else an empty object', () => {
    const cases: Array<[unknown, unknown]> = [
      ['{"path":"a.txt"}', { path: 'a.txt' }],
      ['[1,"two"]', [1, 'two']],
      ['', {}],
      ['null', {}],
      ['42', {}],
      ['"text"', {}],
      ['true', {}],
      ['{"path":', {}],
      [undefined, {}],
    ];
    for (const [text, expected] of cases) expect(parseToolArguments(text)).toEqual(expected);
  });
});

describe('streamChatCompletion', () => {
  it('delivers each delta in order as it arrives and stops at [DONE]', async () => {
    const firstTokenSeen = deferred();
    const closed = deferred();
    server.handle = async (_request, response) => {
      void clientClosed(response).then(closed.resolve);
      response.writeHead(200, { 'Content-Type': 'text/event-stream' });
      response.write(': keep-alive\r\n\r\n');
      response.write(sseLine({ choices: [{ delta: { role: 'assistant', content: '' } }] }));
      response.write(sseLine(delta('你')));
      // Nothing more is sent until the first delta has reached the caller.
      await firstTokenSeen.promise;
      const split = Buffer.from(sseLine(delta('好😀')));
      const emoji = split.indexOf(Buffer.from('😀'));
      response.write(split.subarray(0, emoji + 2));
      await new Promise((resolve) => setTimeout(resolve, 20));
      response.write(split.subarray(emoji + 2));
      response.write('event: ping\r\nid: 7\r\ndata: not json\r\n\r\n');
      response.write('data: {"choices":[]}\r\n\r\n');
      response.write('data:[DONE]\r\n\r\n');
      response.write(sseLine(delta('after done')));
      // The connection stays open: the client must stop reading by itself.
    };

    const tokens: string[] = [];
    await streamChatCompletion(
      settingsWith(provider({ apiKey: '  sk-test  ', model: '', baseUrl: `${server.base}///` })),
      undefined,
      [message('system', 'sys'), message('error', 'old failure'), message('user', 'hi')],
      new AbortController().signal,
      undefined,
      (token) => {
        tokens.push(token);
        firstTokenSeen.resolve();
      },
    );

    expect(tokens).toEqual(['你', '好😀']);
    await closed.promise;
    const [request] = server.requests;
    expect(request?.method).toBe('POST');
    expect(request?.url).toBe('/v1/chat/completions');
    expect(request?.headers['content-type']).toBe('application/json');
    expect(request?.headers.authorization).toBe('Bearer sk-test');
    expect(request?.body).toBe(
      '{"model":"deepseek-chat","messages":[{"role":"system","content":"sys"},' +
        '{"role":"user","content":"hi"}],"stream":true,"temperature":0.7}',
    );
  });

  it('completes at the end of the body without [DONE], dropping an unterminated line', async () => {
    server.handle = (_request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/event-stream' });
      response.end(
        `data: ${JSON.stringify(delta('kept'))}\n\ndata: ${JSON.stringify(delta('lost'))}`,
      );
    };
    const tokens: string[] = [];
    await streamChatCompletion(
      settingsWith(provider()),
      'p1',
      [message('user', 'hi')],
      new AbortController().signal,
      [],
      (token) => tokens.push(token),
    );
    expect(tokens).toEqual(['kept']);
  });

  it('aborts the read in progress and closes the connection', async () => {
    const closed = deferred();
    server.handle = (_request, response) => {
      void clientClosed(response).then(closed.resolve);
      response.writeHead(200, { 'Content-Type': 'text/event-stream' });
      response.write(sseLine(delta('partial')));
    };
    const controller = new AbortController();
    const tokens: string[] = [];
    const stream = streamChatCompletion(
      settingsWith(provider()),
      'p1',
      [message('user', 'hi')],
      controller.signal,
      undefined,
      (token) => {
        tokens.push(token);
        controller.abort();
      },
    );
    await expect(stream).rejects.toMatchObject({ name: 'AbortError' });
    await closed.promise;
    expect(tokens).toEqual(['partial']);
  });
});

describe('key requirement', () => {
  it('fails before sending when there is no provider or a cloud provider has no key', async () => {
    const tools: ToolDefinition[] = [];
    const cases: Array<[ReturnType<typeof settingsWith>, string]> = [
      [settingsWith(), '请先配置可用模型服务商。'],
      [settingsWith(provider({ apiKey: '   ' })), '请先在模型管理中填写 DeepSeek API Key。'],
      [
        settingsWith(provider({ name: '月之暗面', providerType: 'moonshot', apiKey: '' })),
        '请先在模型管理中填写 月之暗面 API Key。',
      ],
    ];
    for (const [settings, text] of cases) {
      const messages = [message('user', 'hi')];
      const signal = new AbortController().signal;
      await expect(
        streamChatCompletion(settings, undefined, messages, signal, undefined, ignoreTokens),
      ).rejects.toThrow(text);
      await expect(requestChatCompletion(settings, undefined, [], tools)).rejects.toThrow(text);
    }
    expect(server.requests).toHaveLength(0);
  });

  it('sends a local provider without a key and without an Authorization header', async () => {
    server.handle = (_request, response) => sendJson(response, 200, { choices: [] });
    for (const providerType of ['lmstudio', 'ollama']) {
      await requestChatCompletion(
        settingsWith(provider({ providerType, apiKey: '  ' })),
        undefined,
        [{ role: 'user', content: 'hi' }],
        [],
      );
    }
    expect(server.requests).toHaveLength(2);
    for (const request of server.requests) expect(request.headers.authorization).toBeUndefined();
  });
});

describe('HTTP error texts', () => {
  const statuses: Array<[number, string, string]> = [
    [401, '', 'API Key 无效或没有访问权限。'],
    [403, 'forbidden', 'API Key 无效或没有访问权限。'],
    [404, 'not found', '模型或接口地址不可用，请检查 Base URL 和 Model Name。'],
    [408, '', '网络超时，请稍后重试。'],
    [504, 'gateway', '网络超时，请稍后重试。'],
    [500, '{"error":{"message":"upstream exploded"}}', '{"error":{"message":"upstream exploded"}}'],
    [500, '', '请求失败，状态码 500。'],
    [429, '', '请求失败，状态码 429。'],
  ];

  it.each(statuses)('status %i with body "%s"', async (status, body, text) => {
    server.handle = (_request, response: ServerResponse) => {
      response.writeHead(status).end(body);
    };
    const settings = settingsWith(provider());
    const signal = new AbortController().signal;
    const messages = [message('user', 'hi')];
    await expect(
      streamChatCompletion(settings, 'p1', messages, signal, undefined, ignoreTokens),
    ).rejects.toThrow(text);
    await expect(requestChatCompletion(settings, 'p1', [], [])).rejects.toThrow(text);
    await expect(testProviderConnection(provider())).rejects.toThrow(text);
  });
});

describe('requestChatCompletion', () => {
  const readFileTool: ToolDefinition = {
    type: 'function',
    function: {
      name: 'read_file',
      description: 'Read a file',
      parameters: { type: 'object', properties: { path: { type: 'string' } } },
    },
  };

  it('sends the tools and returns the tool calls as the service gave them', async () => {
    const returnedCalls = [
      {
        id: 'call_1',
        type: 'function',
        function: { name: 'read_file', arguments: '{"path":"notes.md"}' },
      },
      { id: 'call_2', type: 'function', function: { name: 'system_info', arguments: '' } },
    ];
    server.handle = (_request, response) =>
      sendJson(response, 200, {
        choices: [{ message: { role: 'assistant', content: null, tool_calls: returnedCalls } }],
      });
    const conversation = [
      { role: 'user' as const, content: 'read it' },
      { role: 'tool' as const, content: 'done', tool_call_id: 'call_0' },
    ];

    const result = await requestChatCompletion(settingsWith(provider()), 'p1', conversation, [
      readFileTool,
    ]);

    expect(server.requests[0]?.body).toBe(
      JSON.stringify({
        model: 'test-model',
        messages: conversation,
        tools: [readFileTool],
        tool_choice: 'auto',
        stream: false,
        temperature: 0.3,
      }),
    );
    expect(result).toEqual({
      content: '',
      assistantMessage: { role: 'assistant', content: '', tool_calls: returnedCalls },
      toolCalls: [
        { id: 'call_1', name: 'read_file', arguments: { path: 'notes.md' } },
        { id: 'call_2', name: 'system_info', arguments: {} },
      ],
    });
  });

  it('leaves out tools and tool_choice when there are none', async () => {
    server.handle = (_request, response) => sendJson(response, 200, { id: 'x' });
    const result = await requestChatCompletion(
      settingsWith(provider({ model: '' })),
      undefined,
      [{ role: 'user', content: 'hi' }],
      [],
    );
    expect(server.requests[0]?.body).toBe(
      '{"model":"deepseek-chat","messages":[{"role":"user","content":"hi"}],' +
        '"stream":false,"temperature":0.3}',
    );
    expect(result).toEqual({
      content: '',
      assistantMessage: { role: 'assistant', content: '' },
      toolCalls: [],
    });
  });

  it('returns the reply text and fails on a reply that is no JSON', async () => {
    server.handle = (_request, response) =>
      sendJson(response, 200, { choices: [{ message: { role: 'assistant', content: '你好' } }] });
    const settings = settingsWith(provider());
    const result = await requestChatCompletion(settings, 'p1', [], []);
    expect(result.content).toBe('你好');
    expect(result.assistantMessage).toEqual({ role: 'assistant', content: '你好' });

    server.handle = (_request, response) => {
      response.writeHead(200, { 'Content-Type': 'application/json' }).end('<html>');
    };
    await expect(requestChatCompletion(settings, 'p1', [], [])).rejects.toThrow(SyntaxError);
  });
});

describe('testProviderConnection', () => {
  it('sends ping to the provider as it is and does not wait for the reply body', async () => {
    server.handle = (_request, response) => {
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.write('{"choices":');
    };
    await testProviderConnection(provider({ apiKey: ' ', model: '', enabled: false }));
    const [request] = server.requests;
    expect(request?.url).toBe('/v1/chat/completions');
    expect(request?.headers.authorization).toBeUndefined();
    expect(request?.body).toBe(
      '{"model":"","messages":[{"role":"user","content":"ping"}],"stream":false,"max_tokens":8}',
    );
  });
});

describe('listProviderModels', () => {
  it('lists an ollama server through /api/tags without headers of its own', async () => {
    server.handle = (_request, response) =>
      sendJson(response, 200, { models: [{ name: 'llama3.1' }, { name: '' }, { name: 'qwen2' }] });
    const models = await listProviderModels(
      provider({ providerType: 'ollama', baseUrl: `${server.base}/` }),
    );
    expect(models).toEqual(['llama3.1', 'qwen2']);
    expect(server.requests[0]?.url).toBe('/api/tags');
    expect(server.requests[0]?.headers.authorization).toBeUndefined();
    expect(server.requests[0]?.headers.accept).not.toBe('application/json');
  });

  it('reads /v1/models replies by data, then models, else nothing', async () => {
    const cases: Array<[number, unknown, string[]]> = [
      [
        200,
        { object: 'list', data: [{ id: 'gpt-4o-mini' }, { id: '' }, { id: 'gpt-4o' }] },
        ['gpt-4o-mini', 'gpt-4o'],
      ],
      [200, { data: [] }, []],
      [
        200,
        { models: [{ name: 'only-name' }, { id: 'with-id', name: 'ignored' }] },
        ['only-name', 'with-id'],
      ],
      [200, { object: 'list' }, []],
      [500, { error: 'down' }, []],
      [401, {}, []],
    ];
    for (const [status, reply, expected] of cases) {
      server.handle = (_request, response) => sendJson(response, status, reply);
      expect(await listProviderModels(provider())).toEqual(expected);
    }
    for (const request of server.requests) {
      expect(request.url).toBe('/v1/models');
      expect(request.headers.accept).toBe('application/json');
      expect(request.headers.authorization).toBe('Bearer sk-test');
    }
    server.handle = (_request, response) => sendJson(response, 200, { data: [] });
    await listProviderModels(provider({ apiKey: '' }));
    expect(server.requests[server.requests.length - 1]?.headers.authorization).toBeUndefined();
  });

  it('fails on a reply that is no JSON and on a server that cannot be reached', async () => {
    server.handle = (_request, response) => {
      response.writeHead(200).end('not json');
    };
    await expect(listProviderModels(provider())).rejects.toThrow(SyntaxError);

    const gone = await startLocalServer();
    await gone.close();
    await expect(listProviderModels(provider({ baseUrl: gone.base }))).rejects.toThrow(TypeError);
  });
});
