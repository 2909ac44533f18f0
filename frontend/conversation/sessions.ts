import { newId, nowMs } from '../data/ids';
import { cutText } from './text';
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

const TITLE_UNITS = 22;

/**
 * A session's title from its first user turn: white space collapsed to single spaces
 * and trimmed, cut to 22 code units with "..." (never inside a surrogate pair).
 * JavaScript's \s and trim() cover exactly the white space meant here: the line
 * breaks, U+2028/U+2029, U+FEFF and every space separator.
 */
export function deriveSessionTitle(text: string): string {
  const title = text.replace(/\s+/g, ' ').trim();
  if (title === '') return DEFAULT_SESSION_TITLE;
  return title.length > TITLE_UNITS ? `${cutText(title, TITLE_UNITS)}...` : title;
}
