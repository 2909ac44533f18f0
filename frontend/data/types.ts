// Records owned by the data store: the settings document, model providers, prompt templates.

export type SearchEngine = 'duckduckgo' | 'bing' | 'google_cse' | 'baidu';
export type AgentPermissionMode = 'readonly' | 'confirm' | 'disabled';

export interface ModelProvider {
  id: string;
  name: string;
  providerType: string;
  /** A secret: held in the credential store, stored as "". */
  apiKey: string;
  baseUrl: string;
  model: string;
  enabled: boolean;
  isDefault: boolean;
}

export interface WingetPackageOverrides {
  node: string;
  python: string;
  git: string;
}

export interface ExternalAgentRepoUrls {
  pellor: string;
  tidewren: string;
  marshglow: string;
}

/**
 * The user's configuration, one JSON document. A stored document may carry keys of
 * its own, and a stored null stays null: the types describe the defaults' shape.
 */
export interface Settings {
  apiKey: string;
  baseUrl: string;
  model: string;
  bingApiKey: string;
  searchEngine: SearchEngine;
  googleCustomSearchApiKey: string;
  googleCustomSearchCx: string;
  baiduSearchApiKey: string;
  shortcut: string;
  defaultModelProviderId: string;
  modelProviders: ModelProvider[];
  embeddingModel: string;
  ragEnabled: boolean;
  agentPermissionMode: AgentPermissionMode;
  installedExternalAgentIds: string[];
  wingetPackageOverrides: WingetPackageOverrides;
  externalAgentRepoUrls: ExternalAgentRepoUrls;
}

export interface PromptTemplate {
  id: string;
  category: string;
  title: string;
  content: string;
  createdAt: number;
  updatedAt: number;
}
