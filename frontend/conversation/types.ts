// Records of conversations: sessions, their messages and the figures of a reply.

import type { ConfirmationRequest } from '../agent/types';

/** One reference attached to a reply: a web result or a local-knowledge hit ("local-kb://" + id). */
export interface Source {
  title: string;
  url: string;
  snippet: string;
  /** Cosine similarity of a local-knowledge hit; web results have none. */
  score?: number;
}

/** The lane of the assistant itself; every installed external agent adds a lane named by its id. */
export const MAIN_CHAT_LANE = 'main';

export interface Session {
  id: string;
  title: string;
  /** Absent: the settings' default provider answers. */
  modelProviderId?: string;
  chatLane: string;
  createdAt: number;
  updatedAt: number;
}

export type MessageRole = 'user' | 'assistant' | 'system' | 'error';

export interface Message {
  id: string;
  sessionId: string;
  role: MessageRole;
  content: string;
  createdAt: number;
  /** Replies only. */
  sources?: Source[];
}

/** Estimated figures of one reply; kept in memory only. */
export interface UsageStats {
  modelName: string;
  providerName: string;
  promptTokens: number;
  completionTokens: number;
  totalTokens: number;
  elapsedMs: number;
  tokensPerSecond: number;
}

/** How a caller posts to the chat; every field may be absent. */
export interface SendMessageOptions {
  /** Sources the caller already has; when not empty, no web search is made. */
  sources?: Source[];
  /** Search the web first with the engine of the settings. */
  useSearch?: boolean;
  /** Look up local knowledge; absent: the settings' `ragEnabled` decides. */
  useRag?: boolean;
  /** Answer through the agent loop instead of one streamed completion. */
  agentMode?: boolean;
  /** Asked for each tool action that needs confirmation; absent: every request is refused. */
  confirmTool?: (request: ConfirmationRequest) => Promise<boolean>;
}
