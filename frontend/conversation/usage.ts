// Estimated figures of a reply: about four characters (UTF-16 code units) per token.

import type { ModelProvider } from '../data/types';
import type { UsageStats } from './types';

const CHARACTERS_PER_TOKEN = 4;
const HISTORY_LIMIT = 100;

export interface UsageInput {
  /** The contents of every message of the request history. */
  requestContents: readonly string[];
  /** Characters received as deltas; 0 when none arrived (agent mode, an empty stream). */
  receivedCharacters: number;
  replyContent: string;
  /** Milliseconds from the request to the stored reply. */
  elapsedMs: number;
  /** The provider that answered; none when no provider is configured. */
  provider: Pick<ModelProvider, 'name' | 'model'> | undefined;
}

function tokens(characters: number): number {
  return Math.ceil(characters / CHARACTERS_PER_TOKEN);
}

export function estimateUsage(input: UsageInput): UsageStats {
  const promptCharacters = input.requestContents.reduce((sum, text) => sum + text.length, 0);
  const promptTokens = tokens(promptCharacters);
  const completionTokens = tokens(input.receivedCharacters || input.replyContent.length);
  const elapsedMs = Math.max(input.elapsedMs, 1);
  return {
    modelName: input.provider?.model ?? 'unknown',
    providerName: input.provider?.name ?? 'unknown',
    promptTokens,
    completionTokens,
    totalTokens: promptTokens + completionTokens,
    elapsedMs,
    tokensPerSecond: completionTokens / (elapsedMs / 1000),
  };
}

/** The new figures before the earlier ones, the latest hundred kept. */
export function withUsage(history: readonly UsageStats[], stats: UsageStats): UsageStats[] {
  return [stats, ...history].slice(0, HISTORY_LIMIT);
}
