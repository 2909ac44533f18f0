// Store actions on sessions, lanes, settings, model providers and prompt templates.
// None of them catches a failure: a failed storage call ends the action before the
// store updates that would follow it.

import type { StoreApi } from 'zustand';
import type { AppState } from '../data/appStore';
import {
  eraseSession,
  listAnalyzedFiles,
  listMessages,
  persistMessage,
  persistSession,
} from '../data/sessionRepository';
import {
  eraseModelProvider,
  erasePrompt,
  persistModelProvider,
  persistPrompt,
  persistSettings,
} from '../data/settingsRepository';
import { nowMs } from '../data/ids';
import type { ModelProvider, PromptTemplate, Settings } from '../data/types';
import { applyLaneModel, laneOf } from './lanes';
import { createSessionRecord, createSystemMessage, DEFAULT_SESSION_TITLE } from './sessions';
import { changeStoredKey } from './storedChange';
import { MAIN_CHAT_LANE, type Session } from './types';

export interface SessionActions {
  createSession: () => Promise<void>;
  selectSession: (sessionId: string) => Promise<void>;
  removeSession: (sessionId: string) => Promise<void>;
  setCurrentChatLane: (lane: string) => Promise<void>;
  setSessionModel: (sessionId: string, providerId: string) => Promise<void>;
  updateSettings: (settings: Settings) => Promise<void>;
  upsertModelProvider: (provider: ModelProvider) => Promise<void>;
  removeModelProvider: (providerId: string) => Promise<void>;
  upsertPrompt: (template: PromptTemplate) => Promise<void>;
  removePrompt: (templateId: string) => Promise<void>;
}

type Store = Pick<StoreApi<AppState>, 'getState' | 'setState'>;

/** The most recently updated session of the list; on equal times the earlier one. */
function mostRecent(sessions: readonly Session[]): Session | undefined {
  let latest: Session | undefined;
  for (const session of sessions) {
    if (!latest || session.updatedAt > latest.updatedAt) latest = session;
  }
  return latest;
}

/** A new session of the lane with its opening message, both stored. */
async function storeNewSession(
  lane: string,
  state: Pick<AppState, 'settings' | 'sessions' | 'currentSessionId'>,
) {
  const session = applyLaneModel(
    createSessionRecord(DEFAULT_SESSION_TITLE, lane),
    lane,
    state.settings,
    state.sessions,
    state.currentSessionId,
  );
  const opening = createSystemMessage(session.id);
  await persistSession(session);
  await persistMessage(opening);
  return { session, opening };
}

/** The session's messages and analysed files, read together; empty lists for none. */
async function sessionContent(sessionId: string | null) {
  if (sessionId === null) return { messages: [], files: [] };
  const [messages, files] = await Promise.all([
    listMessages(sessionId),
    listAnalyzedFiles(sessionId),
  ]);
  return { messages, files };
}

/** The providers with this one first; as the default it takes the flag from the others. */
function withProvider(settings: Settings, provider: ModelProvider): Settings {
  const others = settings.modelProviders.filter((candidate) => candidate.id !== provider.id);
  let providers = [provider, ...others];
  if (!provider.isDefault) return { ...settings, modelProviders: providers };
  providers = providers.map((candidate) => ({
    ...candidate,
    isDefault: candidate.id === provider.id,
  }));
  return { ...settings, modelProviders: providers, defaultModelProviderId: provider.id };
}

function withoutProvider(settings: Settings, providerId: string): Settings {
  const providers = settings.modelProviders.filter((provider) => provider.id !== providerId);
  const next = { ...settings, modelProviders: providers };
  const first = providers[0];
  if (settings.defaultModelProviderId === providerId && first) {
    next.defaultModelProviderId = first.id;
  }
  return next;
}

export function createSessionActions(store: Store): SessionActions {
  const { getState: get, setState: set } = store;

  const changeSettings = (change: (settings: Settings) => Settings) =>
    changeStoredKey(store, 'settings', change, persistSettings);

  return {
    async createSession() {
      const state = get();
      const lane = state.currentChatLane || MAIN_CHAT_LANE;
      const { session, opening } = await storeNewSession(lane, state);
      set((current) => ({
        sessions: [session, ...current.sessions],
        currentSessionId: session.id,
        messages: [opening],
        error: null,
      }));
    },

    async selectSession(sessionId) {
      const { messages, files } = await sessionContent(sessionId);
      set((state) => {
        const session = state.sessions.find((candidate) => candidate.id === sessionId);
        return {
          currentSessionId: sessionId,
          currentChatLane: session ? laneOf(session) : MAIN_CHAT_LANE,
          messages,
          files,
          error: null,
        };
      });
    },

    async removeSession(sessionId) {
      await eraseSession(sessionId);
      const remaining = get().sessions.filter((session) => session.id !== sessionId);
      if (remaining.length === 0) {
        const state = get();
        const lane = state.currentChatLane || MAIN_CHAT_LANE;
        // Against no sessions at all: another lane gets the main lane's fallback model.
        const { session, opening } = await storeNewSession(lane, {
          settings: state.settings,
          sessions: [],
          currentSessionId: null,
        });
        set((current) => ({
          sessions: [session, ...current.sessions.filter((other) => other.id !== sessionId)],
          currentSessionId: session.id,
          messages: [opening],
        }));
        return;
      }
      // The current session and lane stay together: another session of the lane takes
      // over, or, when the lane is now empty, the first session of any lane with its lane.
      const { currentSessionId, currentChatLane } = get();
      let nextId = currentSessionId;
      let nextLane = currentChatLane;
      if (currentSessionId === sessionId) {
        const lane = currentChatLane || MAIN_CHAT_LANE;
        const next = remaining.find((session) => laneOf(session) === lane) ?? remaining[0];
        nextId = next?.id ?? null;
        nextLane = next ? laneOf(next) : lane;
      }
      const { messages, files } = await sessionContent(nextId);
      set((state) => ({
        sessions: state.sessions.filter((session) => session.id !== sessionId),
        currentSessionId: nextId,
        currentChatLane: nextLane,
        messages,
        files,
      }));
    },

    async setCurrentChatLane(lane) {
      set({ currentChatLane: lane });
      const latest = mostRecent(get().sessions.filter((session) => laneOf(session) === lane));
      if (latest) await get().selectSession(latest.id);
      else await get().createSession();
    },

    async setSessionModel(sessionId, providerId) {
      const updatedAt = nowMs();
      const session = get().sessions.find((candidate) => candidate.id === sessionId);
      if (session) await persistSession({ ...session, modelProviderId: providerId, updatedAt });
      set((state) => ({
        sessions: state.sessions.map((candidate) =>
          candidate.id === sessionId
            ? { ...candidate, modelProviderId: providerId, updatedAt }
            : candidate,
        ),
      }));
    },

    async updateSettings(settings) {
      await Promise.all(settings.modelProviders.map((provider) => persistModelProvider(provider)));
      await changeSettings(() => settings);
    },

    async upsertModelProvider(provider) {
      await persistModelProvider(provider);
      await changeSettings((settings) => withProvider(settings, provider));
    },

    async removeModelProvider(providerId) {
      await eraseModelProvider(providerId);
      await changeSettings((settings) => withoutProvider(settings, providerId));
    },

    async upsertPrompt(template) {
      await persistPrompt(template);
      set((state) => ({
        prompts: [template, ...state.prompts.filter((prompt) => prompt.id !== template.id)],
      }));
    },

    async removePrompt(templateId) {
      await erasePrompt(templateId);
      set((state) => ({ prompts: state.prompts.filter((prompt) => prompt.id !== templateId) }));
    },
  };
}
