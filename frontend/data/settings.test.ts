import { describe, expect, it } from 'vitest';
import {
  defaultPromptTemplates,
  defaultSettings,
  modelProviderPresets,
  normalizeSettings,
} from './settings';

const presetIds = [
  'deepseek-default',
  'openai-compatible',
  'ollama-local',
  'lmstudio-local',
  'siliconflow',
  'moonshot',
  'qwen',
  'zhipu',
];

describe('built-in tables', () => {
  it('has the eight presets, only the first enabled and default, none with a key', () => {
    expect(modelProviderPresets.map((p) => p.id)).toEqual(presetIds);
    expect(modelProviderPresets.filter((p) => p.enabled).map((p) => p.id)).toEqual([
      'deepseek-default',
    ]);
    expect(modelProviderPresets.filter((p) => p.isDefault).map((p) => p.id)).toEqual([
      'deepseek-default',
    ]);
    expect(modelProviderPresets.every((p) => p.apiKey === '')).toBe(true);
    for (const preset of modelProviderPresets) {
      expect(preset.baseUrl).not.toMatch(/\/$/);
    }
    expect(modelProviderPresets.find((p) => p.id === 'qwen')?.baseUrl).toMatch(
      /^https:\/\/.*\/compatible-mode$/,
    );
    expect(modelProviderPresets.find((p) => p.id === 'zhipu')?.baseUrl).toMatch(
      /^https:\/\/.*\/api\/paas$/,
    );
    expect(modelProviderPresets.find((p) => p.id === 'ollama-local')?.baseUrl).toMatch(
      /^http:\/\/(127\.0\.0\.1|localhost):11434$/,
    );
  });

  it('has the six templates in order, each ending with a full-width colon', () => {
    expect(defaultPromptTemplates.map((t) => t.id)).toEqual([
      'tpl-summary',
      'tpl-wechat',
      'tpl-rednote',
      'tpl-code',
      'tpl-translate',
      'tpl-ppt',
    ]);
    expect(defaultPromptTemplates.every((t) => t.content.endsWith('：'))).toBe(true);
    expect(defaultPromptTemplates.every((t) => t.createdAt === 0 && t.updatedAt === 0)).toBe(true);
  });

  it('lists the settings keys in their documented order', () => {
    expect(Object.keys(defaultSettings)).toEqual([
      'apiKey',
      'baseUrl',
      'model',
      'bingApiKey',
      'searchEngine',
      'googleCustomSearchApiKey',
      'googleCustomSearchCx',
      'baiduSearchApiKey',
      'shortcut',
      'defaultModelProviderId',
      'modelProviders',
      'embeddingModel',
      'ragEnabled',
      'agentPermissionMode',
      'installedExternalAgentIds',
      'wingetPackageOverrides',
      'externalAgentRepoUrls',
    ]);
  });
});

const userProvider = {
  id: 'mine',
  name: 'Mine',
  providerType: 'openai-compatible',
  apiKey: '',
  baseUrl: 'http://127.0.0.1:9000',
  model: 'm',
  enabled: true,
  isDefault: false,
};

describe('normalizeSettings', () => {
  const cases: {
    name: string;
    stored: unknown;
    check: (result: ReturnType<typeof normalizeSettings>) => void;
  }[] = [
    {
      name: 'nothing stored gives the defaults',
      stored: undefined,
      check: (result) => {
        expect(result).toEqual(defaultSettings);
        expect(result.defaultModelProviderId).toBe('deepseek-default');
      },
    },
    {
      name: 'a stored value that is no object counts as nothing',
      stored: ['x'],
      check: (result) => expect(result).toEqual(defaultSettings),
    },
    {
      name: 'legacy top-level apiKey, baseUrl and model go to the default preset',
      stored: { apiKey: 'sk-1', baseUrl: 'https://example.test', model: 'm1' },
      check: (result) => {
        expect(result.modelProviders[0]).toMatchObject({
          id: 'deepseek-default',
          apiKey: 'sk-1',
          baseUrl: 'https://example.test',
          model: 'm1',
        });
        expect(result.modelProviders.slice(1)).toEqual(modelProviderPresets.slice(1));
      },
    },
    {
      name: 'with a provider list the top-level values reach no provider',
      stored: { apiKey: 'sk-1', model: 'm1', modelProviders: [userProvider] },
      check: (result) => {
        expect(result.modelProviders).toEqual([userProvider]);
        expect(result.defaultModelProviderId).toBe('mine');
      },
    },
    {
      name: 'an empty provider list gives the presets',
      stored: { modelProviders: [] },
      check: (result) => expect(result.modelProviders).toEqual(modelProviderPresets),
    },
    {
      name: 'provider entries that are not objects are dropped',
      stored: { modelProviders: [null, 'x', 3, userProvider] },
      check: (result) => expect(result.modelProviders).toEqual([userProvider]),
    },
    {
      name: 'a list holding only non-objects gives the presets',
      stored: { modelProviders: [null, 'x'] },
      check: (result) => expect(result.modelProviders).toEqual(modelProviderPresets),
    },
    {
      name: 'winget overrides merge over the defaults',
      stored: { wingetPackageOverrides: { git: 'Git.Git', extra: 'kept' } },
      check: (result) =>
        expect(result.wingetPackageOverrides).toEqual({
          node: '',
          python: '',
          git: 'Git.Git',
          extra: 'kept',
        }),
    },
    {
      name: 'overrides and repository addresses that are no object count as absent',
      stored: { wingetPackageOverrides: 'Git.Git', externalAgentRepoUrls: ['x'] },
      check: (result) => {
        expect(result.wingetPackageOverrides).toEqual({ node: '', python: '', git: '' });
        expect(result.externalAgentRepoUrls).toEqual({ pellor: '', tidewren: '', marshglow: '' });
      },
    },
    {
      name: 'the default provider id comes from the flagged provider',
      stored: {
        modelProviders: [userProvider, { ...userProvider, id: 'zhipu', isDefault: true }],
      },
      check: (result) => expect(result.defaultModelProviderId).toBe('zhipu'),
    },
    {
      name: 'a stored default provider id is kept even when it names no provider',
      stored: { defaultModelProviderId: 'gone' },
      check: (result) => expect(result.defaultModelProviderId).toBe('gone'),
    },
    {
      name: 'a null shortcut stays null, a null search engine becomes duckduckgo',
      stored: { shortcut: null, searchEngine: null },
      check: (result) => {
        expect(result.shortcut).toBeNull();
        expect(result.searchEngine).toBe('duckduckgo');
      },
    },
    {
      name: 'null search keys and agent ids read as empty',
      stored: {
        googleCustomSearchApiKey: null,
        googleCustomSearchCx: null,
        baiduSearchApiKey: null,
        installedExternalAgentIds: null,
      },
      check: (result) => {
        expect(result.googleCustomSearchApiKey).toBe('');
        expect(result.googleCustomSearchCx).toBe('');
        expect(result.baiduSearchApiKey).toBe('');
        expect(result.installedExternalAgentIds).toEqual([]);
      },
    },
    {
      name: 'unknown values stay as stored, unknown keys are kept at the end',
      stored: { searchEngine: 'altavista', agentPermissionMode: 'yolo', theme: 'dark' },
      check: (result) => {
        expect(result.searchEngine).toBe('altavista');
        expect(result.agentPermissionMode).toBe('yolo');
        expect(Object.keys(result).at(-1)).toBe('theme');
      },
    },
  ];

  it.each(cases)('$name', ({ stored, check }) => check(normalizeSettings(stored)));

  it('never shares the built-in records with its result', () => {
    const result = normalizeSettings(undefined);
    result.modelProviders[0]!.apiKey = 'changed';
    result.wingetPackageOverrides.git = 'changed';
    result.installedExternalAgentIds.push('pellor');
    expect(normalizeSettings(undefined)).toEqual(defaultSettings);
    expect(modelProviderPresets[0]!.apiKey).toBe('');
  });
});
