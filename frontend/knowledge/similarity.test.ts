import { describe, expect, it } from 'vitest';
import { chunksToSources, cosineSimilarity, formatScore } from './similarity';
import type { KnowledgeChunk } from './types';

describe('similarity', () => {
  it.each([
    ['the shorter length counts', [1, 0], [1, 0, 5], 1],
    ['opposite vectors', [1, 2], [-1, -2], -1],
    ['orthogonal vectors', [1, 0], [0, 3], 0],
    ['a zero vector on the left', [0, 0], [1, 2], 0],
    ['a zero vector on the right', [3, 4], [0, 0], 0],
    ['two empty lists', [], [], 0],
    ['one empty list', [], [1], 0],
  ])('cosine: %s', (_case, a, b, expected) => {
    expect(cosineSimilarity(a, b)).toBeCloseTo(expected, 12);
  });

  it('turns scored chunks into local sources in their order, snippets cut to 280 units', () => {
    const chunk = (id: string, content: string): KnowledgeChunk => ({
      id,
      workspaceId: 'w',
      documentId: `doc-${id}`,
      title: `T${id}`,
      content,
      embedding: [],
      createdAt: 0,
    });
    const long = `${'x'.repeat(279)}\u{1F600}tail`;
    expect(
      chunksToSources([
        { chunk: chunk('2', long), score: 0.123456 },
        { chunk: chunk('1', 'short'), score: -0.5 },
      ]),
    ).toEqual([
      { title: 'T2', url: 'local-kb://doc-2', snippet: 'x'.repeat(279), score: 0.123456 },
      { title: 'T1', url: 'local-kb://doc-1', snippet: 'short', score: -0.5 },
    ]);
  });

  it.each([
    [0.12345, '0.123'],
    [0.0625, '0.063'],
    [-0.0625, '-0.063'],
    [1, '1.000'],
    [undefined, '0.000'],
  ])('formats %s with three decimals', (score, text) => {
    expect(formatScore(score)).toBe(text);
  });
});
