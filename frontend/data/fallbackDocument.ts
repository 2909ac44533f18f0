import type { Message, Session } from '../conversation/types';
import type {
  AnalyzedFile,
  KnowledgeChunk,
  KnowledgeDocument,
  Workspace,
  WorkspaceMemory,
} from '../knowledge/types';
import type { SyncConfig } from '../platform/types';
import { isJsonObject, parseJsonOrUndefined, type JsonObject } from './json';
import { defaultSyncConfig } from './builtInRecords';
import { dataRuntime } from './runtime';
import { normalizeSettings } from './settings';
import type { PromptTemplate, Settings } from './types';

export const fallbackStorageKey = 'quorvalent:fallback-db';
/** Where an unreadable fallback text is kept before anything can overwrite it. */
export const corruptFallbackStorageKey = 'quorvalent:fallback-db:corrupt';

/**
 * The whole data set in one local-storage document, used for a run in which the
 * database cannot be opened. `platform_items` keys share its top level.
 */
export interface FallbackDocument extends JsonObject {
  sessions: Session[];
  messages: Message[];
  settings: Settings;
  prompts: PromptTemplate[];
  files: AnalyzedFile[];
  workspaces: Workspace[];
  documents: KnowledgeDocument[];
  chunks: KnowledgeChunk[];
  memories: WorkspaceMemory[];
  plugins: unknown[];
  workflows: unknown[];
  tasks: unknown[];
  workflowLogs: unknown[];
  mcpServers: unknown[];
  schedules: unknown[];
  syncConfig: SyncConfig;
}

const listMembers = [
  'sessions',
  'messages',
  'prompts',
  'files',
  'workspaces',
  'documents',
  'chunks',
  'memories',
  'plugins',
  'workflows',
  'tasks',
  'workflowLogs',
  'mcpServers',
  'schedules',
] as const;

function emptyDocument(): FallbackDocument {
  const document: JsonObject = {};
  for (const member of listMembers) document[member] = [];
  document.settings = normalizeSettings(undefined);
  document.syncConfig = { ...defaultSyncConfig };
  return document as FallbackDocument;
}

/**
 * The stored document as parsed, or null when nothing is stored. An unreadable text
 * is copied aside first, so the next write cannot destroy the only copy; when even the
 * copy cannot be made the read fails rather than let a write replace it.
 */
export function readRawFallbackDocument(): JsonObject | null {
  const storage = dataRuntime().localStorage();
  const text = storage.getItem(fallbackStorageKey);
  if (!text) return null;
  const parsed = parseJsonOrUndefined(text);
  if (parsed.ok && isJsonObject(parsed.value)) return parsed.value;
  if (storage.getItem(corruptFallbackStorageKey) !== text) {
    storage.setItem(corruptFallbackStorageKey, text);
  }
  console.warn('Unreadable fallback document, kept under', corruptFallbackStorageKey);
  return null;
}

/** Reads and parses the document afresh; missing or unusable members read as defaults. */
export function readFallbackDocument(): FallbackDocument {
  return documentFrom(readRawFallbackDocument());
}

function documentFrom(stored: JsonObject | null): FallbackDocument {
  if (!stored) return emptyDocument();
  const document: JsonObject = { ...stored };
  for (const member of listMembers) {
    const value = stored[member];
    if (Array.isArray(value)) continue;
    if (value !== undefined && value !== null) {
      console.warn('Unreadable fallback member read as empty:', member);
    }
    document[member] = [];
  }
  document.settings = normalizeSettings(stored.settings);
  document.syncConfig = isJsonObject(stored.syncConfig)
    ? stored.syncConfig
    : { ...defaultSyncConfig };
  return document as FallbackDocument;
}

export function writeFallbackDocument(document: JsonObject): void {
  dataRuntime().localStorage().setItem(fallbackStorageKey, JSON.stringify(document));
}

/**
 * One fallback operation: read, change and write back in one step with no wait in it,
 * so no other operation can slip between the read and the write.
 */
export function updateFallbackDocument(change: (document: FallbackDocument) => void): void {
  const stored = readRawFallbackDocument();
  const document = documentFrom(stored);
  const settingsBefore = JSON.stringify(document.settings);
  change(document);
  if (stored && JSON.stringify(document.settings) === settingsBefore) {
    // Settings this operation did not change are written back exactly as stored: the
    // normalised form would copy a legacy top-level key into the provider list.
    const untouched: JsonObject = document;
    if ('settings' in stored) untouched.settings = stored.settings;
    else delete untouched.settings;
  }
  writeFallbackDocument(document);
}

/** Removes every entry with the record's id and puts the record at the front. */
export function putFirst<T extends { id: string }>(list: T[], record: T): T[] {
  return [record, ...list.filter((entry) => entry.id !== record.id)];
}
