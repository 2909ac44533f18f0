// The local-knowledge step of a chat message: the workspace's memories and the chunks
// of its knowledge base that lie closest to the question, as one system message for
// the request, with the chunks also added to the reply's sources.

import { listKnowledgeChunks } from '../data/knowledgeRepository';
import { newId } from '../data/ids';
import type { Settings } from '../data/types';
import { embedText } from '../knowledge/embeddings';
import {
  chunksToSources,
  cosineSimilarity,
  formatScore,
  type ScoredChunk,
} from '../knowledge/similarity';
import type { WorkspaceMemory } from '../knowledge/types';
import type { Message, Source } from './types';

const MEMORY_LIMIT = 8;
const CHUNK_LIMIT = 5;
const MEMORY_HEADING = '本工作区长期记忆：';
const KNOWLEDGE_INSTRUCTION = '请优先基于以下本地知识库片段回答，必要时说明引用来源。';

/** The workspace's first eight memories after a blank line; empty without memories. */
export function memoryBlock(memories: readonly WorkspaceMemory[]): string {
  if (memories.length === 0) return '';
  const lines = memories
    .slice(0, MEMORY_LIMIT)
    .map((memory) => `- [${memory.category}] ${memory.content}`);
  return `\n\n${MEMORY_HEADING}\n${lines.join('\n')}`;
}

export interface LocalKnowledgeInput {
  /** The trimmed user text. */
  text: string;
  settings: Pick<Settings, 'ragEnabled' | 'embeddingModel'>;
  useRag: boolean | undefined;
  workspaceId: string | null;
  memories: readonly WorkspaceMemory[];
  /** The sources gathered so far (the caller's or the web results). */
  sources: readonly Source[];
  sessionId: string;
  now: number;
}

export interface LocalKnowledge {
  sources: Source[];
  /** The system message for the request: knowledge and memories, or memories alone. */
  message?: Message;
}

/** The five best chunks of the workspace for the text, best first (ties keep their order). */
async function closestChunks(text: string, workspaceId: string, model: string) {
  const vector = await embedText(text, model);
  const scored: ScoredChunk[] = (await listKnowledgeChunks(workspaceId)).map((chunk) => ({
    chunk,
    score: cosineSimilarity(vector, chunk.embedding),
  }));
  return scored.sort((a, b) => b.score - a.score).slice(0, CHUNK_LIMIT);
}

/**
 * Looks up local knowledge when it is switched on and a workspace is current. A failure
 * of the lookup only warns: the message then goes on without local knowledge.
 */
export async function gatherLocalKnowledge(input: LocalKnowledgeInput): Promise<LocalKnowledge> {
  const memories = memoryBlock(input.memories);
  let kept: ScoredChunk[] = [];
  if ((input.useRag ?? input.settings.ragEnabled) && input.workspaceId) {
    try {
      kept = await closestChunks(input.text, input.workspaceId, input.settings.embeddingModel);
    } catch (failure) {
      console.warn('RAG retrieval failed.', failure);
    }
  }
  let content = memories;
  let sources = [...input.sources];
  if (kept.length > 0) {
    sources = [...sources, ...chunksToSources(kept)];
    const blocks = kept.map(
      ({ chunk, score }, index) =>
        `[${index + 1}] ${chunk.title} 相似度 ${formatScore(score)}\n${chunk.content}`,
    );
    content = `${KNOWLEDGE_INSTRUCTION}\n${blocks.join('\n\n')}${memories}`;
  }
  if (content === '') return { sources };
  const message: Message = {
    id: newId(),
    sessionId: input.sessionId,
    role: 'system',
    content,
    createdAt: input.now,
  };
  return { sources, message };
}
