import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { persistKnowledgeDocument, persistWorkspace } from '../data/knowledgeRepository';
import { startTestRun } from '../data/testing/testRun';
import { embedText } from '../knowledge/embeddings';
import type { KnowledgeChunk, WorkspaceMemory } from '../knowledge/types';
import { gatherLocalKnowledge, memoryBlock, type LocalKnowledgeInput } from './localKnowledge';

// The local model server's client is another module's work; here it answers with
// fixed vectors so that the ranking can be checked.
vi.mock('../knowledge/embeddings', () => ({ embedText: vi.fn() }));
const embed = vi.mocked(embedText);

const query = [1, 0];

async function storeChunks(scores: number[]): Promise<void> {
  await persistWorkspace({ id: 'w', name: 'w', description: '', createdAt: 1, updatedAt: 1 });
  const chunks: KnowledgeChunk[] = scores.map((score, index) => ({
    id: `c${index}`,
    workspaceId: 'w',
    documentId: 'doc',
    title: `片段${index}`,
    content: `内容${index}`,
    // A unit vector whose cosine with the query is the wanted score.
    embedding: [score, Math.sqrt(Math.max(0, 1 - score * score))],
    createdAt: 1,
  }));
  await persistKnowledgeDocument(
    {
      id: 'doc',
      workspaceId: 'w',
      title: 'doc',
      sourceType: 'file',
      sourceUri: 'doc.txt',
      content: '',
      chunkCount: chunks.length,
      indexedAt: 1,
    },
    chunks,
  );
}

function memory(index: number): WorkspaceMemory {
  const time = 10 - index;
  return {
    id: `m${index}`,
    workspaceId: 'w',
    category: 'fact',
    content: `记忆${index}`,
    createdAt: time,
    updatedAt: time,
  };
}

function input(overrides: Partial<LocalKnowledgeInput> = {}): LocalKnowledgeInput {
  return {
    text: '问题',
    settings: { ragEnabled: true, embeddingModel: 'bge-m3' },
    useRag: undefined,
    workspaceId: 'w',
    memories: [],
    sources: [{ title: 'Web', url: 'https://web.example', snippet: 'w' }],
    sessionId: 's',
    now: 42,
    ...overrides,
  };
}

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  startTestRun();
  embed.mockReset();
  embed.mockResolvedValue(query);
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('local knowledge', () => {
  it('keeps the five best chunks of seven, after the web sources, numbered in the message', async () => {
    await storeChunks([0.1, 0.9, -0.2, 0.5, 0.30049, 0.7, 0.05]);
    const result = await gatherLocalKnowledge(input({ memories: [memory(0)] }));
    expect(embed).toHaveBeenCalledWith('问题', 'bge-m3');
    expect(result.sources.map((source) => source.title)).toEqual([
      'Web',
      '片段1',
      '片段5',
      '片段3',
      '片段4',
      '片段0',
    ]);
    expect(result.sources[1]).toMatchObject({ url: 'local-kb://doc', snippet: '内容1' });
    expect(result.sources[1]?.score).toBeCloseTo(0.9, 12);
    expect(result.message).toEqual({
      id: expect.any(String),
      sessionId: 's',
      role: 'system',
      createdAt: 42,
      content:
        '请优先基于以下本地知识库片段回答，必要时说明引用来源。\n' +
        '[1] 片段1 相似度 0.900\n内容1\n\n' +
        '[2] 片段5 相似度 0.700\n内容5\n\n' +
        '[3] 片段3 相似度 0.500\n内容3\n\n' +
        '[4] 片段4 相似度 0.300\n内容4\n\n' +
        '[5] 片段0 相似度 0.100\n内容0' +
        '\n\n本工作区长期记忆：\n- [fact] 记忆0',
    });
  });

  it('takes chunks whatever their score; equal scores keep their listed order', async () => {
    await storeChunks([-0.5]);
    const negative = await gatherLocalKnowledge(input({ sources: [] }));
    expect(negative.message?.content).toContain('[1] 片段0 相似度 -0.500');

    await storeChunks([0.4, 0.4, 0.4, 0.4, 0.4, 0.4]);
    const equal = await gatherLocalKnowledge(input({ sources: [] }));
    expect(equal.sources.map((source) => source.title)).toEqual([
      '片段0',
      '片段1',
      '片段2',
      '片段3',
      '片段4',
    ]);
  });

  it.each([
    ['switched off by the option', { useRag: false }],
    ['switched off in the settings', { settings: { ragEnabled: false, embeddingModel: 'm' } }],
    ['no current workspace', { workspaceId: null }],
  ])('sends the memories alone when retrieval does not run: %s', async (_case, overrides) => {
    await storeChunks([0.9]);
    const memories = Array.from({ length: 10 }, (_, index) => memory(index));
    const result = await gatherLocalKnowledge(input({ ...overrides, memories }));
    expect(embed).not.toHaveBeenCalled();
    expect(result.sources.map((source) => source.title)).toEqual(['Web']);
    expect(result.message?.content).toBe(memoryBlock(memories));
    expect(result.message?.content.startsWith('\n\n本工作区长期记忆：\n- [fact] 记忆0\n')).toBe(
      true,
    );
    expect(result.message?.content.split('\n- ')).toHaveLength(9);
  });

  it('the option switches retrieval on against the settings', async () => {
    await storeChunks([0.9]);
    const settings = { ragEnabled: false, embeddingModel: 'm' };
    const result = await gatherLocalKnowledge(input({ useRag: true, settings }));
    expect(result.sources).toHaveLength(2);
  });

  it('no chunks and no memories: no message at all', async () => {
    await persistWorkspace({ id: 'w', name: 'w', description: '', createdAt: 1, updatedAt: 1 });
    const result = await gatherLocalKnowledge(input());
    expect(result).toEqual({ sources: input().sources });
  });

  it('a failed embedding only warns and the memories still go', async () => {
    await storeChunks([0.9]);
    const failure = new Error('无法连接 Ollama。');
    embed.mockRejectedValue(failure);
    const result = await gatherLocalKnowledge(input({ memories: [memory(0)] }));
    expect(warn).toHaveBeenCalledWith('RAG retrieval failed.', failure);
    expect(result.sources.map((source) => source.title)).toEqual(['Web']);
    expect(result.message?.content).toBe('\n\n本工作区长期记忆：\n- [fact] 记忆0');
  });
});
