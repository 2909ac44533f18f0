// Client of model providers that speak the OpenAI chat-completions protocol: streamed
// replies, single completions with tools, the connection test and the model list.
// It holds no state; each call is handed the settings or the provider it works with.

import type { ToolDefinition } from '../agent/types';
import type {
  ChatCompletionResult,
  ChatRequestMessage,
  ReturnedToolCall,
  ToolArguments,
  ToolCall,
} from './chatTypes';
import { outsideRequest } from './fetcher';
import { listOf, member, readJson, textOf } from './json';
import { readDeltaStream } from './sse';
import type { ModelProvider, Settings } from '../data/types';
import type { Message, Source } from './types';

/** The part of the settings that chooses a provider. */
export type ProviderSettings = Pick<Settings, 'modelProviders' | 'defaultModelProviderId'>;

/** Local model servers run without a key. */
const LOCAL_PROVIDER_TYPES = new Set(['ollama', 'lmstudio']);

/** Model sent when a provider names none (the connection test sends the name unchanged). */
const FALLBACK_MODEL = 'deepseek-chat';

const NO_PROVIDER_TEXT = '请先配置可用模型服务商。';
const SOURCES_INSTRUCTION =
  '你可以使用以下联网搜索结果回答用户。请总结信息，并在答案末尾列出引用链接。';

/**
 * The provider of a request: the requested one when enabled, else the default one
 * (enabled or not), else the first enabled one, else the first of the list.
 */
export function resolveModelProvider(
  settings: ProviderSettings,
  providerId?: string | null,
): ModelProvider | undefined {
  const providers = settings.modelProviders;
  return (
    (providerId == null
      ? undefined
      : providers.find((provider) => provider.id === providerId && provider.enabled)) ??
    providers.find((provider) => provider.id === settings.defaultModelProviderId) ??
    providers.find((provider) => provider.enabled) ??
    providers[0]
  );
}

export function trimTrailingSlashes(text: string): string {
  return text.replace(/\/+$/, '');
}

export function chatCompletionsUrl(provider: Pick<ModelProvider, 'baseUrl'>): string {
  return `${trimTrailingSlashes(provider.baseUrl)}/v1/chat/completions`;
}

/**
 * The chat history as the protocol takes it: errors dropped, other roles than assistant
 * and system sent as user, and the sources as one system message before the last turn.
 */
export function buildRequestMessages(
  messages: ReadonlyArray<Pick<Message, 'role' | 'content'>>,
  sources?: readonly Source[],
): ChatRequestMessage[] {
  const turns: ChatRequestMessage[] = messages
    .filter((message) => message.role !== 'error')
    .map((message) => ({
      role: message.role === 'assistant' || message.role === 'system' ? message.role : 'user',
      content: message.content,
    }));
  if (sources && sources.length > 0) {
    turns.splice(Math.max(turns.length - 1, 0), 0, {
      role: 'system',
      content: `${SOURCES_INSTRUCTION}\n${sources
        .map((source, index) => `[${index + 1}] ${source.title}\n${source.snippet}\n${source.url}`)
        .join('\n\n')}`,
    });
  }
  return turns;
}

export function httpErrorMessage(status: number, body: string): string {
  switch (status) {
    case 401:
    case 403:
      return 'API Key 无效或没有访问权限。';
    case 404:
      return '模型或接口地址不可用，请检查 Base URL 和 Model Name。';
    case 408:
    case 504:
      return '网络超时，请稍后重试。';
    default:
      return body !== '' ? body : `请求失败，状态码 ${status}。`;
  }
}

/**
 * Streams one reply; onToken receives each delta text as it arrives. Completes when the
 * reply has ended; the signal aborts the request or the read with the HTTP client's error.
 */
export async function streamChatCompletion(
  settings: ProviderSettings,
  providerId: string | null | undefined,
  messages: ReadonlyArray<Pick<Message, 'role' | 'content'>>,
  signal: AbortSignal,
  sources: readonly Source[] | undefined,
  onToken: (delta: string) => void,
): Promise<void> {
  const { provider, key } = providerWithKey(settings, providerId);
  const request: RequestInit = {
    method: 'POST',
    headers: jsonHeaders(key),
    body: JSON.stringify({
      model: provider.model || FALLBACK_MODEL,
      messages: buildRequestMessages(messages, sources),
      stream: true,
      temperature: 0.7,
    }),
    signal,
  };
  await outsideRequest(chatCompletionsUrl(provider), request, async (response) => {
    const body = response.ok ? response.body : null;
    if (!body) throw await statusError(response);
    await readDeltaStream(body, onToken);
  });
}

/**
 * One non-streamed completion. The messages and tools go out unchanged; a request
 * without tools leaves out `tools` and `tool_choice`, which services reject when empty.
 */
export async function requestChatCompletion(
  settings: ProviderSettings,
  providerId: string | null | undefined,
  messages: readonly ChatRequestMessage[],
  tools: readonly ToolDefinition[],
  signal?: AbortSignal,
): Promise<ChatCompletionResult> {
  const { provider, key } = providerWithKey(settings, providerId);
  const body: Record<string, unknown> = {
    model: provider.model || FALLBACK_MODEL,
    messages,
  };
  if (tools.length > 0) {
    body.tools = tools;
    body.tool_choice = 'auto';
  }
  body.stream = false;
  body.temperature = 0.3;
  const request: RequestInit = {
    method: 'POST',
    headers: jsonHeaders(key),
    body: JSON.stringify(body),
    signal,
  };
  const reply = await outsideRequest(chatCompletionsUrl(provider), request, async (response) => {
    if (!response.ok) throw await statusError(response);
    return readJson(response);
  });
  const message = member(listOf(member(reply, 'choices'))[0], 'message');
  const content = textOf(member(message, 'content'));
  const returnedCalls = member(message, 'tool_calls');
  const assistantMessage: ChatRequestMessage = { role: 'assistant', content };
  if (returnedCalls !== undefined && returnedCalls !== null) {
    assistantMessage.tool_calls = returnedCalls as ReturnedToolCall[];
  }
  const toolCalls: ToolCall[] = listOf(returnedCalls).map((call) => ({
    id: textOf(member(call, 'id')),
    name: textOf(member(member(call, 'function'), 'name')),
    arguments: parseToolArguments(member(member(call, 'function'), 'arguments')),
  }));
  return { content, assistantMessage, toolCalls };
}

/** The model's arguments text as JSON: an object or array as parsed; an empty object otherwise. */
export function parseToolArguments(text: unknown): ToolArguments {
  if (typeof text !== 'string') return {};
  try {
    const parsed: unknown = JSON.parse(text);
    return typeof parsed === 'object' && parsed !== null ? (parsed as ToolArguments) : {};
  } catch {
    return {};
  }
}

/** Sends "ping" to the given provider as it is (enabled or not, with or without a key). */
export async function testProviderConnection(provider: ModelProvider): Promise<void> {
  const request: RequestInit = {
    method: 'POST',
    headers: jsonHeaders(provider.apiKey.trim()),
    body: JSON.stringify({
      model: provider.model,
      messages: [{ role: 'user', content: 'ping' }],
      stream: false,
      max_tokens: 8,
    }),
  };
  await outsideRequest(chatCompletionsUrl(provider), request, async (response) => {
    if (!response.ok) throw await statusError(response);
    // The reply itself is not needed.
    response.body?.cancel().catch(() => undefined);
  });
}

/** The provider's model names; a refused request gives an empty list. */
export async function listProviderModels(provider: ModelProvider): Promise<string[]> {
  const base = trimTrailingSlashes(provider.baseUrl);
  if (provider.providerType === 'ollama') {
    const reply = await modelListReply(`${base}/api/tags`, { method: 'GET' });
    return namesOf(listOf(member(reply, 'models')).map((model) => member(model, 'name')));
  }
  const key = provider.apiKey.trim();
  const headers: Record<string, string> = { Accept: 'application/json' };
  if (key) headers.Authorization = `Bearer ${key}`;
  const reply = await modelListReply(`${base}/v1/models`, { method: 'GET', headers });
  const data = member(reply, 'data');
  if (Array.isArray(data)) return namesOf(data.map((model) => member(model, 'id')));
  const models = member(reply, 'models');
  if (Array.isArray(models)) {
    return namesOf(models.map((model) => member(model, 'id') || member(model, 'name')));
  }
  return [];
}

/** The reply as JSON; a refused request reads as an empty reply. */
function modelListReply(url: string, request: RequestInit): Promise<unknown> {
  return outsideRequest(url, request, (response) =>
    response.ok ? readJson(response) : Promise.resolve({}),
  );
}

function namesOf(values: unknown[]): string[] {
  return values.filter((value): value is string => typeof value === 'string' && value !== '');
}

/** The provider of a streamed or tool-calling request, checked before anything is sent. */
function providerWithKey(
  settings: ProviderSettings,
  providerId: string | null | undefined,
): { provider: ModelProvider; key: string } {
  const provider = resolveModelProvider(settings, providerId);
  if (!provider) throw new Error(NO_PROVIDER_TEXT);
  const key = provider.apiKey.trim();
  if (!key && !LOCAL_PROVIDER_TYPES.has(provider.providerType)) {
    throw new Error(`请先在模型管理中填写 ${provider.name} API Key。`);
  }
  return { provider, key };
}

function jsonHeaders(key: string): Record<string, string> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (key) headers.Authorization = `Bearer ${key}`;
  return headers;
}

async function statusError(response: Response): Promise<Error> {
  return new Error(httpErrorMessage(response.status, await response.text()));
}
