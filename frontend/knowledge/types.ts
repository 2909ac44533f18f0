// Records of the knowledge base, workspaces, analysed files and local models.

export interface AnalyzedFile {
  id: string;
  sessionId: string;
  name: string;
  /** Stored as given; null when a stored row holds none. */
  mimeType: string | null;
  size: number;
  content: string;
  createdAt: number;
}

export interface Workspace {
  id: string;
  name: string;
  description: string;
  createdAt: number;
  updatedAt: number;
}

export interface WorkspaceMemory {
  id: string;
  workspaceId: string;
  category: string;
  content: string;
  createdAt: number;
  updatedAt: number;
}

export type KnowledgeSourceType = 'file' | 'web';

export interface KnowledgeDocument {
  id: string;
  workspaceId: string;
  title: string;
  sourceType: KnowledgeSourceType;
  sourceUri: string;
  content: string;
  chunkCount: number;
  indexedAt: number;
}

export interface KnowledgeChunk {
  id: string;
  workspaceId: string;
  documentId: string;
  title: string;
  content: string;
  embedding: number[];
  createdAt: number;
}

/** One model of the local model server. */
export interface LocalModel {
  name: string;
  size: number;
  modifiedAt: string;
  digest: string;
  running: boolean;
  contextLength?: number;
  vram?: number;
}
