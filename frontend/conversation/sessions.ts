import { newId, nowMs } from '../data/ids';
import { MAIN_CHAT_LANE, type Message, type Session } from './types';

export const DEFAULT_SESSION_TITLE = '新的会话';

export const SYSTEM_PROMPT =
  '你是 quorvalent，一个面向 Windows 用户的桌面 AI 助手。回答要清晰、实用，必要时给出步骤。';

/** A new, empty session; it names no provider, so the default provider answers. */
export function createSessionRecord(
  title: string = DEFAULT_SESSION_TITLE,
  chatLane: string = MAIN_CHAT_LANE,
): Session {
  const time = nowMs();
  return { id: newId(), title, chatLane, createdAt: time, updatedAt: time };
}

/** The opening system message every new session starts with. */
export function createSystemMessage(sessionId: string): Message {
  return { id: newId(), sessionId, role: 'system', content: SYSTEM_PROMPT, createdAt: nowMs() };
}
