import { MAIN_CHAT_LANE, type Message, type Session, type Source } from '../conversation/types';
import type { AnalyzedFile } from '../knowledge/types';
import { openDatabase } from './database';
import { putFirst, readFallbackDocument, updateFallbackDocument } from './fallbackDocument';
import { integer, jsonColumn, text } from './rowValues';
import type { SqlRow } from './sqlDriver';
import { upsert } from './upsert';

function sessionFromRow(row: SqlRow): Session {
  const session: Session = {
    id: text(row, 'id'),
    title: text(row, 'title'),
    chatLane: (row.chat_lane as string | null) ?? MAIN_CHAT_LANE,
    createdAt: integer(row, 'created_at'),
    updatedAt: integer(row, 'updated_at'),
  };
  const providerId = row.model_provider_id as string | null;
  if (providerId !== null) session.modelProviderId = providerId;
  return session;
}

/** Newest first by `updatedAt`; equal times keep their order. */
function byUpdatedAtDescending<T extends { updatedAt: number }>(list: T[]): T[] {
  return [...list].sort((a, b) => b.updatedAt - a.updatedAt);
}

export async function listSessions(): Promise<Session[]> {
  const db = await openDatabase();
  if (!db) {
    return byUpdatedAtDescending(readFallbackDocument().sessions).map((session) => ({
      ...session,
      chatLane: session.chatLane ?? MAIN_CHAT_LANE,
    }));
  }
  const rows = await db.select(
    'SELECT id, title, model_provider_id, chat_lane, created_at, updated_at FROM sessions ' +
      'ORDER BY updated_at DESC',
  );
  return rows.map(sessionFromRow);
}

export async function persistSession(session: Session): Promise<void> {
  const db = await openDatabase();
  if (!db) {
    updateFallbackDocument((document) => {
      document.sessions = putFirst(document.sessions, session);
    });
    return;
  }
  const { query, values } = upsert('sessions', 'id', [
    ['id', session.id],
    ['title', session.title],
    ['created_at', session.createdAt],
    ['updated_at', session.updatedAt],
    ['model_provider_id', session.modelProviderId ?? null],
    ['chat_lane', session.chatLane ?? MAIN_CHAT_LANE],
  ]);
  await db.execute(query, values);
}

/** Removes a session with its messages and analysed files, all or nothing. */
export async function eraseSession(sessionId: string): Promise<void> {
  const db = await openDatabase();
  if (!db) {
    updateFallbackDocument((document) => {
      document.sessions = document.sessions.filter((session) => session.id !== sessionId);
      document.messages = document.messages.filter((message) => message.sessionId !== sessionId);
      document.files = document.files.filter((file) => file.sessionId !== sessionId);
    });
    return;
  }
  // The session's files go with its row through the foreign key's cascade.
  await db.batch([
    { query: 'DELETE FROM messages WHERE session_id = $1', values: [sessionId] },
    { query: 'DELETE FROM sessions WHERE id = $1', values: [sessionId] },
  ]);
}

function messageFromRow(row: SqlRow): Message {
  const message: Message = {
    id: text(row, 'id'),
    sessionId: text(row, 'session_id'),
    role: text(row, 'role') as Message['role'],
    content: text(row, 'content'),
    createdAt: integer(row, 'created_at'),
  };
  const sources = jsonColumn(row, 'sources', 'messages');
  if (Array.isArray(sources)) message.sources = sources as Source[];
  else if (sources !== undefined) console.warn('Message sources that are no list ignored:', row.id);
  return message;
}

/** The session's messages, oldest first. */
export async function listMessages(sessionId: string): Promise<Message[]> {
  const db = await openDatabase();
  if (!db) {
    return readFallbackDocument()
      .messages.filter((message) => message.sessionId === sessionId)
      .sort((a, b) => a.createdAt - b.createdAt);
  }
  const rows = await db.select(
    'SELECT id, session_id, role, content, created_at, sources FROM messages ' +
      'WHERE session_id = $1 ORDER BY created_at ASC',
    [sessionId],
  );
  return rows.map(messageFromRow);
}

/** Writes one message; its session's row must exist. */
export async function persistMessage(message: Message): Promise<void> {
  const db = await openDatabase();
  if (!db) {
    updateFallbackDocument((document) => {
      document.messages = putFirst(document.messages, message);
    });
    return;
  }
  const { query, values } = upsert('messages', 'id', [
    ['id', message.id],
    ['session_id', message.sessionId],
    ['role', message.role],
    ['content', message.content],
    ['created_at', message.createdAt],
    ['sources', message.sources ? JSON.stringify(message.sources) : null],
  ]);
  await db.execute(query, values);
}

function analyzedFileFromRow(row: SqlRow): AnalyzedFile {
  return {
    id: text(row, 'id'),
    sessionId: text(row, 'session_id'),
    name: text(row, 'name'),
    mimeType: row.mime_type as string | null,
    size: integer(row, 'size'),
    content: text(row, 'content'),
    createdAt: integer(row, 'created_at'),
  };
}

/** Writes one analysed file; its session's row must exist. */
export async function persistAnalyzedFile(file: AnalyzedFile): Promise<void> {
  const db = await openDatabase();
  if (!db) {
    updateFallbackDocument((document) => {
      document.files = putFirst(document.files, file);
    });
    return;
  }
  const { query, values } = upsert('files', 'id', [
    ['id', file.id],
    ['session_id', file.sessionId],
    ['name', file.name],
    ['mime_type', file.mimeType ?? null],
    ['size', file.size],
    ['content', file.content],
    ['created_at', file.createdAt],
  ]);
  await db.execute(query, values);
}

/** The session's analysed files, newest first. */
export async function listAnalyzedFiles(sessionId: string): Promise<AnalyzedFile[]> {
  const db = await openDatabase();
  if (!db) return readFallbackDocument().files.filter((file) => file.sessionId === sessionId);
  const rows = await db.select(
    'SELECT id, session_id, name, mime_type, size, content, created_at FROM files ' +
      'WHERE session_id = $1 ORDER BY created_at DESC',
    [sessionId],
  );
  return rows.map(analyzedFileFromRow);
}
