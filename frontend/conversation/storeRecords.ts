// The store's records as the chat client and the web search read them.
// The data store defines the full records; these shapes list what this engine relies on.

import type { Source } from './chatTypes';

export interface ModelProvider {
  id: string;
  name: string;
  providerType: string;
  apiKey: string;
  baseUrl: string;
  model: string;
  enabled: boolean;
  isDefault: boolean;
}

export interface Settings {
  bingApiKey: string;
  searchEngine: string;
  googleCustomSearchApiKey: string;
  googleCustomSearchCx: string;
  baiduSearchApiKey: string;
  defaultModelProviderId: string;
  modelProviders: ModelProvider[];
}

export type MessageRole = 'user' | 'assistant' | 'system' | 'error';

export interface Message {
  id: string;
  sessionId: string;
  role: MessageRole;
  content: string;
  createdAt: number;
  sources?: Source[];
}
