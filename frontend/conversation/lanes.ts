// Chat lanes: "main" is the assistant's own; every installed external agent adds a lane
// named by its id. A new session in an agent's lane starts with the main lane's model.

import type { Settings } from '../data/types';
import { MAIN_CHAT_LANE, type Session } from './types';

/** A stored session without a lane belongs to "main". */
export function laneOf(session: Pick<Session, 'chatLane'>): string {
  return session.chatLane || MAIN_CHAT_LANE;
}

/** "main", then the installed external agents in their order, each once. */
export function chatLanes(settings: Pick<Settings, 'installedExternalAgentIds'>): string[] {
  return Array.from(new Set([MAIN_CHAT_LANE, ...settings.installedExternalAgentIds]));
}

/**
 * The provider the main lane talks to: the current main session's, else that of the
 * most recently updated main session that names one, else the default (or first)
 * provider. None when the settings have neither a default nor any provider.
 */
export function mainLaneModelProviderId(
  settings: Pick<Settings, 'defaultModelProviderId' | 'modelProviders'>,
  sessions: readonly Session[],
  currentSessionId: string | null | undefined,
): string | undefined {
  const fallback = settings.defaultModelProviderId || settings.modelProviders[0]?.id;
  if (!fallback) return undefined;
  const current = sessions.find((session) => session.id === currentSessionId);
  if (current && laneOf(current) === MAIN_CHAT_LANE && current.modelProviderId) {
    return current.modelProviderId;
  }
  let latest: Session | undefined;
  for (const session of sessions) {
    if (laneOf(session) !== MAIN_CHAT_LANE || !session.modelProviderId) continue;
    // Strictly newer only: on equal times the one earlier in the list wins.
    if (!latest || session.updatedAt > latest.updatedAt) latest = session;
  }
  return latest?.modelProviderId ?? fallback;
}

/**
 * The session with its lane's model: main sessions follow the default provider and
 * stay as they are; a session of another lane takes the main lane's provider.
 */
export function applyLaneModel(
  session: Session,
  lane: string,
  settings: Pick<Settings, 'defaultModelProviderId' | 'modelProviders'>,
  sessions: readonly Session[],
  currentSessionId: string | null | undefined,
): Session {
  if (lane === MAIN_CHAT_LANE) return session;
  const providerId = mainLaneModelProviderId(settings, sessions, currentSessionId);
  return providerId ? { ...session, modelProviderId: providerId } : session;
}
