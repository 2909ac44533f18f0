import { describe, expect, it } from 'vitest';
import { presetProviders } from '../../data/settings';
import type { ModelProvider } from '../../data/types';
import { chatLaneLabel, formatSessionTime, isProviderReady, isSearchReady } from './chatHelpers';

describe('formatSessionTime', () => {
  it.each([
    [new Date(2024, 0, 5, 0, 7), '01/05 00:07'],
    [new Date(2024, 11, 31, 23, 59), '12/31 23:59'],
    [new Date(2025, 5, 9, 12, 0), '06/09 12:00'],
  ])('writes %s as %s (midnight is 00, never 24)', (time, text) => {
    expect(formatSessionTime(time.getTime())).toBe(text);
  });

  it('writes nothing for a time that is no number', () => {
    expect(formatSessionTime(Number.NaN)).toBe('');
  });
});

describe('chat lane labels', () => {
  it('names the four known lanes and leaves others empty', () => {
    expect(
      ['main', 'pellor', 'tidewren', 'marshglow', 'other', 'toString'].map(chatLaneLabel),
    ).toEqual(['主助手', 'Pellor', 'TideWren', 'MarshGlow', '', '']);
  });
});

describe('isProviderReady', () => {
  const base = presetProviders()[1] as ModelProvider;
  it.each<[string, Partial<ModelProvider> | null, boolean]>([
    ['no provider', null, false],
    ['disabled with a key', { enabled: false, apiKey: 'sk-1' }, false],
    ['enabled without a key', { enabled: true, apiKey: '' }, false],
    ['enabled with a blank key', { enabled: true, apiKey: ' \u3000\t' }, false],
    ['enabled with a key', { enabled: true, apiKey: 'sk-1' }, true],
    ['ollama without a key', { enabled: true, providerType: 'ollama', apiKey: '' }, true],
    ['lmstudio without a key', { enabled: true, providerType: 'lmstudio', apiKey: '' }, true],
    ['disabled ollama', { enabled: false, providerType: 'ollama' }, false],
  ])('%s', (_name, fields, ready) => {
    expect(isProviderReady(fields ? { ...base, ...fields } : null)).toBe(ready);
  });
});

describe('isSearchReady', () => {
  const keys = { bingApiKey: '', googleCustomSearchApiKey: '', googleCustomSearchCx: '' };
  it.each<[string, Record<string, string>, boolean]>([
    ['duckduckgo', {}, true],
    ['bing', {}, false],
    ['bing', { bingApiKey: '  ' }, false],
    ['bing', { bingApiKey: 'key' }, true],
    ['google_cse', { googleCustomSearchApiKey: 'key' }, false],
    ['google_cse', { googleCustomSearchApiKey: 'key', googleCustomSearchCx: 'cx' }, true],
    [
      'baidu',
      { bingApiKey: 'key', googleCustomSearchApiKey: 'k', googleCustomSearchCx: 'c' },
      false,
    ],
    ['unknown', {}, false],
  ])('%s with %o', (engine, fields, ready) => {
    expect(isSearchReady({ ...keys, ...fields, searchEngine: engine as 'duckduckgo' })).toBe(ready);
  });
});
