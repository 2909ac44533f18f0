// Small pure helpers of the chat views: lane names, session times, readiness checks.
import type { ModelProvider, Settings } from '../../data/types';

/** Display name of each chat lane; a lane outside the table has none. */
export const chatLaneLabels: Readonly<Record<string, string>> = Object.freeze({
  main: '主助手',
  pellor: 'Pellor',
  tidewren: 'TideWren',
  marshglow: 'MarshGlow',
});

export function chatLaneLabel(lane: string): string {
  return Object.prototype.hasOwnProperty.call(chatLaneLabels, lane)
    ? (chatLaneLabels[lane] ?? '')
    : '';
}

const twoDigits = (value: number) => String(value).padStart(2, '0');

/**
 * "MM/DD HH:mm" in local time, on the 24-hour clock from 00 to 23 (midnight is 00,
 * never 24).
 */
export function formatSessionTime(ms: number): string {
  const time = new Date(ms);
  if (Number.isNaN(time.getTime())) return '';
  return `${twoDigits(time.getMonth() + 1)}/${twoDigits(time.getDate())} ${twoDigits(
    time.getHours(),
  )}:${twoDigits(time.getMinutes())}`;
}

const filled = (text: unknown) => typeof text === 'string' && text.trim() !== '';

/** Local model servers need no key; every other provider needs one. */
export function isProviderReady(provider: ModelProvider | null | undefined): boolean {
  if (!provider || !provider.enabled) return false;
  if (provider.providerType === 'ollama' || provider.providerType === 'lmstudio') return true;
  return filled(provider.apiKey);
}

export function isSearchReady(
  settings: Pick<
    Settings,
    'searchEngine' | 'bingApiKey' | 'googleCustomSearchApiKey' | 'googleCustomSearchCx'
  >,
): boolean {
  switch (settings.searchEngine) {
    case 'duckduckgo':
      return true;
    case 'bing':
      return filled(settings.bingApiKey);
    case 'google_cse':
      return filled(settings.googleCustomSearchApiKey) && filled(settings.googleCustomSearchCx);
    default:
      return false;
  }
}
