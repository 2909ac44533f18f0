import type {
  KnowledgeChunk,
  KnowledgeDocument,
  Workspace,
  WorkspaceMemory,
} from '../knowledge/types';
import { openDatabase } from './database';
import { putFirst, readFallbackDocument, updateFallbackDocument } from './fallbackDocument';
import { integer, jsonColumn, text } from './rowValues';
import type { SqlRow, SqlStatement } from './sqlDriver';
import { upsert } from './upsert';

function workspaceFromRow(row: SqlRow): Workspace {
  return {
    id: text(row, 'id'),
    name: text(row, 'name'),
    description: (row.description as string | null) ?? '',
    createdAt: integer(row, 'created_at'),
    updatedAt: integer(row, 'updated_at'),
  };
}

/** Most recently updated first; on the fallback document, the one written last first. */
export async function listWorkspaces(): Promise<Workspace[]> {
  const db = await openDatabase();
  if (!db) return readFallbackDocument().workspaces;
  const rows = await db.select(
    'SELECT id, name, description, created_at, updated_at FROM workspaces ORDER BY updated_at DESC',
  );
  return rows.map(workspaceFromRow);
}

export async function persistWorkspace(workspace: Workspace): Promise<void> {
  const db = await openDatabase();
  if (!db) {
    updateFallbackDocument((document) => {
      document.workspaces = putFirst(document.workspaces, workspace);
    });
    return;
  }
  const { query, values } = upsert('workspaces', 'id', [
    ['id', workspace.id],
    ['name', workspace.name],
    ['description', workspace.description],
    ['created_at', workspace.createdAt],
    ['updated_at', workspace.updatedAt],
  ]);
  await db.execute(query, values);
}

function chunkStatement(chunk: KnowledgeChunk): SqlStatement {
  return upsert('knowledge_chunks', 'id', [
    ['id', chunk.id],
    ['workspace_id', chunk.workspaceId],
    ['document_id', chunk.documentId],
    ['title', chunk.title],
    ['content', chunk.content],
    ['embedding', JSON.stringify(chunk.embedding)],
    ['created_at', chunk.createdAt],
  ]);
}

/** Writes a document and replaces all of its chunks, all or nothing. */
export async function persistKnowledgeDocument(
  document: KnowledgeDocument,
  chunks: KnowledgeChunk[],
): Promise<void> {
  const db = await openDatabase();
  if (!db) {
    updateFallbackDocument((fallback) => {
      fallback.documents = putFirst(fallback.documents, document);
      fallback.chunks = [
        ...chunks,
        ...fallback.chunks.filter((chunk) => chunk.documentId !== document.id),
      ];
    });
    return;
  }
  await db.batch([
    upsert('knowledge_documents', 'id', [
      ['id', document.id],
      ['workspace_id', document.workspaceId],
      ['title', document.title],
      ['source_type', document.sourceType],
      ['source_uri', document.sourceUri],
      ['content', document.content],
      ['chunk_count', document.chunkCount],
      ['indexed_at', document.indexedAt],
    ]),
    { query: 'DELETE FROM knowledge_chunks WHERE document_id = $1', values: [document.id] },
    ...chunks.map(chunkStatement),
  ]);
}

/** Removes a document with its chunks, all or nothing. */
export async function eraseKnowledgeDocument(documentId: string): Promise<void> {
  const db = await openDatabase();
  if (!db) {
    updateFallbackDocument((fallback) => {
      fallback.documents = fallback.documents.filter((document) => document.id !== documentId);
      fallback.chunks = fallback.chunks.filter((chunk) => chunk.documentId !== documentId);
    });
    return;
  }
  await db.batch([
    { query: 'DELETE FROM knowledge_chunks WHERE document_id = $1', values: [documentId] },
    { query: 'DELETE FROM knowledge_documents WHERE id = $1', values: [documentId] },
  ]);
}

function documentFromRow(row: SqlRow): KnowledgeDocument {
  return {
    id: text(row, 'id'),
    workspaceId: text(row, 'workspace_id'),
    title: text(row, 'title'),
    sourceType: text(row, 'source_type') as KnowledgeDocument['sourceType'],
    sourceUri: text(row, 'source_uri'),
    content: text(row, 'content'),
    chunkCount: integer(row, 'chunk_count'),
    indexedAt: integer(row, 'indexed_at'),
  };
}

/** The workspace's documents, the most recently indexed first. */
export async function listKnowledgeDocuments(workspaceId: string): Promise<KnowledgeDocument[]> {
  const db = await openDatabase();
  if (!db) {
    return readFallbackDocument().documents.filter(
      (document) => document.workspaceId === workspaceId,
    );
  }
  const rows = await db.select(
    'SELECT id, workspace_id, title, source_type, source_uri, content, chunk_count, indexed_at ' +
      'FROM knowledge_documents WHERE workspace_id = $1 ORDER BY indexed_at DESC',
    [workspaceId],
  );
  return rows.map(documentFromRow);
}

function chunkFromRow(row: SqlRow): KnowledgeChunk {
  const embedding = jsonColumn(row, 'embedding', 'knowledge_chunks');
  const usable = Array.isArray(embedding) && embedding.every((item) => typeof item === 'number');
  if (!usable && embedding !== undefined) {
    console.warn('Chunk embedding that is no list of numbers read as empty:', row.id);
  }
  return {
    id: text(row, 'id'),
    workspaceId: text(row, 'workspace_id'),
    documentId: text(row, 'document_id'),
    title: text(row, 'title'),
    content: text(row, 'content'),
    embedding: usable ? (embedding as number[]) : [],
    createdAt: integer(row, 'created_at'),
  };
}

/** Every chunk of the workspace, in no particular order. */
export async function listKnowledgeChunks(workspaceId: string): Promise<KnowledgeChunk[]> {
  const db = await openDatabase();
  if (!db)
    return readFallbackDocument().chunks.filter((chunk) => chunk.workspaceId === workspaceId);
  const rows = await db.select(
    'SELECT id, workspace_id, document_id, title, content, embedding, created_at ' +
      'FROM knowledge_chunks WHERE workspace_id = $1',
    [workspaceId],
  );
  return rows.map(chunkFromRow);
}

export async function persistWorkspaceMemory(memory: WorkspaceMemory): Promise<void> {
  const db = await openDatabase();
  if (!db) {
    updateFallbackDocument((document) => {
      document.memories = putFirst(document.memories, memory);
    });
    return;
  }
  const { query, values } = upsert('memories', 'id', [
    ['id', memory.id],
    ['workspace_id', memory.workspaceId],
    ['category', memory.category],
    ['content', memory.content],
    ['created_at', memory.createdAt],
    ['updated_at', memory.updatedAt],
  ]);
  await db.execute(query, values);
}

/** The workspace's memories, the most recently updated first. */
export async function listWorkspaceMemories(workspaceId: string): Promise<WorkspaceMemory[]> {
  const db = await openDatabase();
  if (!db) {
    return readFallbackDocument().memories.filter((memory) => memory.workspaceId === workspaceId);
  }
  const rows = await db.select(
    'SELECT id, workspace_id, category, content, created_at, updated_at FROM memories ' +
      'WHERE workspace_id = $1 ORDER BY updated_at DESC',
    [workspaceId],
  );
  return rows.map((row) => ({
    id: text(row, 'id'),
    workspaceId: text(row, 'workspace_id'),
    category: text(row, 'category'),
    content: text(row, 'content'),
    createdAt: integer(row, 'created_at'),
    updatedAt: integer(row, 'updated_at'),
  }));
}

export async function eraseWorkspaceMemory(memoryId: string): Promise<void> {
  const db = await openDatabase();
  if (!db) {
    updateFallbackDocument((document) => {
      document.memories = document.memories.filter((memory) => memory.id !== memoryId);
    });
    return;
  }
  await db.execute('DELETE FROM memories WHERE id = $1', [memoryId]);
}
