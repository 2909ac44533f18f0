// Scoring knowledge chunks against a query and turning the best ones into sources.

import type { Source } from '../conversation/types';
import { cutText } from '../conversation/text';
import type { KnowledgeChunk } from './types';

const SNIPPET_UNITS = 280;

/**
 * Cosine similarity over the shorter length (vectors of another model compare
 * without error); 0 when either side has no length.
 */
export function cosineSimilarity(a: readonly number[], b: readonly number[]): number {
  const length = Math.min(a.length, b.length);
  let dot = 0;
  let normA = 0;
  let normB = 0;
  for (let index = 0; index < length; index += 1) {
    const x = a[index] as number;
    const y = b[index] as number;
    dot += x * y;
    normA += x * x;
    normB += y * y;
  }
  if (normA === 0 || normB === 0) return 0;
  return dot / (Math.sqrt(normA) * Math.sqrt(normB));
}

export interface ScoredChunk {
  chunk: KnowledgeChunk;
  score: number;
}

/** One source per chunk, in the given order: "local-kb://" + document id, unrounded score. */
export function chunksToSources(scored: readonly ScoredChunk[]): Source[] {
  return scored.map(({ chunk, score }) => ({
    title: chunk.title,
    url: `local-kb://${chunk.documentId}`,
    snippet: cutText(chunk.content, SNIPPET_UNITS),
    score,
  }));
}

/** A score with three decimals, halves away from zero; a missing score reads 0. */
export function formatScore(score: number | undefined): string {
  return (score ?? 0).toFixed(3);
}
