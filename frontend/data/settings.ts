import { isJsonObject, type JsonObject } from './json';
import type { ModelProvider, PromptTemplate, Settings } from './types';

export const DEFAULT_PROVIDER_ID = 'deepseek-default';

export const modelProviderPresets: readonly Readonly<ModelProvider>[] = Object.freeze([
  preset(
    'deepseek-default',
    'DeepSeek',
    'deepseek',
    'https://api.deepseek.com',
    'deepseek-chat',
    true,
  ),
  preset(
    'openai-compatible',
    'OpenAI 兼容接口',
    'openai-compatible',
    'https://api.openai.com',
    'gpt-4o-mini',
  ),
  preset('ollama-local', 'Ollama', 'ollama', 'http://127.0.0.1:11434', 'llama3.1'),
  preset(
    'lmstudio-local',
    'LM Studio 本地模型',
    'lmstudio',
    'http://127.0.0.1:1234',
    'local-model',
  ),
  preset(
    'siliconflow',
    '硅基流动',
    'siliconflow',
    'https://api.siliconflow.cn',
    'deepseek-ai/DeepSeek-V3',
  ),
  preset('moonshot', '月之暗面', 'moonshot', 'https://api.moonshot.cn', 'moonshot-v1-8k'),
  preset('qwen', '通义千问', 'qwen', 'https://dashscope.aliyuncs.com/compatible-mode', 'qwen-plus'),
  preset('zhipu', '智谱', 'zhipu', 'https://open.bigmodel.cn/api/paas', 'glm-4-flash'),
]);

function preset(
  id: string,
  name: string,
  providerType: string,
  baseUrl: string,
  model: string,
  isDefault = false,
): Readonly<ModelProvider> {
  return Object.freeze({
    id,
    name,
    providerType,
    apiKey: '',
    baseUrl,
    model,
    enabled: isDefault,
    isDefault,
  });
}

/** Fresh, mutable copies of the eight presets in preset order. */
export function presetProviders(): ModelProvider[] {
  return modelProviderPresets.map((provider) => ({ ...provider }));
}

const defaultProvider = modelProviderPresets[0] as Readonly<ModelProvider>;

export const defaultSettings: Readonly<Settings> = Object.freeze({
  apiKey: '',
  baseUrl: defaultProvider.baseUrl,
  model: defaultProvider.model,
  bingApiKey: '',
  searchEngine: 'duckduckgo',
  googleCustomSearchApiKey: '',
  googleCustomSearchCx: '',
  baiduSearchApiKey: '',
  shortcut: 'Alt+Space',
  defaultModelProviderId: DEFAULT_PROVIDER_ID,
  modelProviders: modelProviderPresets as ModelProvider[],
  embeddingModel: 'nomic-embed-text',
  ragEnabled: true,
  agentPermissionMode: 'confirm',
  installedExternalAgentIds: Object.freeze([]) as unknown as string[],
  wingetPackageOverrides: Object.freeze({ node: '', python: '', git: '' }),
  externalAgentRepoUrls: Object.freeze({ pellor: '', tidewren: '', marshglow: '' }),
}) as Readonly<Settings>;

/** A complete, independent copy of the defaults. */
export function cloneDefaultSettings(): Settings {
  return normalizeSettings(undefined);
}

export const defaultPromptTemplates: readonly Readonly<PromptTemplate>[] = Object.freeze([
  template('tpl-summary', '文件分析', '总结内容', '请总结下面内容，提取关键结论和待办事项：'),
  template(
    'tpl-wechat',
    '公众号',
    '改写成公众号文章',
    '请把下面内容改写成一篇结构清晰、有活人感的公众号文章：',
  ),
  template(
    'tpl-rednote',
    '短视频',
    '生成小红书文案',
    '请根据下面内容生成一篇小红书风格文案，包含标题、正文和标签：',
  ),
  template('tpl-code', '代码', '解释代码', '请解释这段代码的作用、执行流程和潜在问题：'),
  template('tpl-translate', '翻译', '翻译成中文', '请把下面内容翻译成自然流畅的中文：'),
  template(
    'tpl-ppt',
    '办公',
    '生成 PPT 大纲',
    '请基于下面内容生成一份 PPT 大纲，每页包含标题和要点：',
  ),
]);

function template(
  id: string,
  category: string,
  title: string,
  content: string,
): Readonly<PromptTemplate> {
  return Object.freeze({ id, category, title, content, createdAt: 0, updatedAt: 0 });
}

/** The six templates with the given time as `createdAt` and `updatedAt`. */
export function promptTemplatesAt(time: number): PromptTemplate[] {
  return defaultPromptTemplates.map((item) => ({ ...item, createdAt: time, updatedAt: time }));
}

function isPresent(stored: JsonObject, key: string): boolean {
  return stored[key] !== undefined && stored[key] !== null;
}

/**
 * The stored provider list when it holds at least one record; entries that are not
 * objects are dropped. Otherwise the presets, the default one taking the legacy
 * top-level apiKey, baseUrl and model.
 */
function storedOrPresetProviders(stored: JsonObject): ModelProvider[] {
  const list = stored.modelProviders;
  if (Array.isArray(list)) {
    const records = list.filter(isJsonObject).map((entry) => ({ ...entry }));
    if (records.length > 0) return records as unknown as ModelProvider[];
  }
  return presetProviders().map((provider) => {
    if (provider.id !== DEFAULT_PROVIDER_ID) return provider;
    const legacy: Partial<ModelProvider> = {};
    for (const key of ['apiKey', 'baseUrl', 'model'] as const) {
      if (isPresent(stored, key)) legacy[key] = stored[key] as string;
    }
    return { ...provider, ...legacy };
  });
}

function mergeOverRecord<T extends object>(defaults: Readonly<T>, stored: unknown): T {
  return isJsonObject(stored) ? ({ ...defaults, ...stored } as T) : { ...defaults };
}

/**
 * Turns whatever was stored under the settings key into a complete record. Pure: it
 * stores nothing and never fails. A stored key replaces its default whatever its value
 * (null included) unless a rule below says otherwise; unknown keys are kept.
 */
export function normalizeSettings(stored: unknown): Settings {
  const source: JsonObject = isJsonObject(stored) ? stored : {};
  const providers = storedOrPresetProviders(source);
  const merged = { ...defaultSettings, ...source } as Settings & JsonObject;
  const firstDefault = providers.find((provider) => provider.isDefault === true);
  return {
    ...merged,
    modelProviders: providers,
    wingetPackageOverrides: mergeOverRecord(
      defaultSettings.wingetPackageOverrides,
      source.wingetPackageOverrides,
    ),
    externalAgentRepoUrls: mergeOverRecord(
      defaultSettings.externalAgentRepoUrls,
      source.externalAgentRepoUrls,
    ),
    installedExternalAgentIds: isPresent(source, 'installedExternalAgentIds')
      ? (source.installedExternalAgentIds as string[])
      : [],
    searchEngine: isPresent(source, 'searchEngine')
      ? (source.searchEngine as Settings['searchEngine'])
      : 'duckduckgo',
    googleCustomSearchApiKey: presentText(source, 'googleCustomSearchApiKey'),
    googleCustomSearchCx: presentText(source, 'googleCustomSearchCx'),
    baiduSearchApiKey: presentText(source, 'baiduSearchApiKey'),
    defaultModelProviderId: isPresent(source, 'defaultModelProviderId')
      ? (source.defaultModelProviderId as string)
      : (firstDefault?.id ?? providers[0]?.id ?? DEFAULT_PROVIDER_ID),
  };
}

function presentText(source: JsonObject, key: string): string {
  return isPresent(source, key) ? (source[key] as string) : '';
}
