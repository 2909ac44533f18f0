// Records of conversations: sessions, their messages and the figures of a reply.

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
