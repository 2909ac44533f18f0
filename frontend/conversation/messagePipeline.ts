// The one way anything reaches the chat: `sendMessage` turns a text into a user turn
// and a reply (web search, local knowledge, the agent or one streamed completion),
// stores both, adds a timeline event and estimates the usage figures.

import type { StoreApi } from 'zustand';
import { runAgentTask } from '../agent/agentLoop';
import type { AgentLog } from '../agent/types';
import type { AppState } from '../data/appStore';
import { newId, nowMs } from '../data/ids';
import { platformDocuments } from '../data/platformItems';
import { persistMessage, persistSession } from '../data/sessionRepository';
import { createTimelineEvent } from '../personal-os/timeline';
import { resolveModelProvider, streamChatCompletion } from './chatClient';
import { gatherLocalKnowledge } from './localKnowledge';
import { searchWeb } from './search';
import { deriveSessionTitle } from './sessions';
import { changeStoredKey } from './storedChange';
import { cutText } from './text';
import type { Message, SendMessageOptions, Session, Source } from './types';
import { estimateUsage, withUsage } from './usage';

export interface MessageActions {
  sendMessage: (text: string, options?: SendMessageOptions) => Promise<void>;
  stopGenerating: () => void;
  regenerate: () => Promise<void>;
  clearAgentLogs: () => void;
}

type Store = Pick<StoreApi<AppState>, 'getState' | 'setState'>;

const REQUEST_FAILED_TEXT = '请求失败。';
const TIMELINE_THRESHOLD = 18;
const TIMELINE_DETAIL_UNITS = 1000;
const TIMELINE_LIMIT = 500;

const refuseConfirmation = () => Promise.resolve(false);

function newestFirst(sessions: Session[]): Session[] {
  return [...sessions].sort((a, b) => b.updatedAt - a.updatedAt);
}

function failureText(failure: unknown): string {
  if (failure instanceof Error && failure.message) return failure.message;
  if (typeof failure === 'string' && failure) return failure;
  return REQUEST_FAILED_TEXT;
}

/** The reply with its sources; an empty list of sources is left out. */
function replyRecord(placeholder: Message, content: string, sources: readonly Source[]): Message {
  const reply: Message = { ...placeholder, content };
  if (sources.length > 0) reply.sources = [...sources];
  else delete reply.sources;
  return reply;
}

/**
 * The shown messages with `message` in its placeholder's place. A reply belongs to its
 * own session: it is shown only while that session is the current one, and comes back
 * into view (in time order) when the session is shown again while it is being written.
 */
function showInOwnSession(state: AppState, message: Message): Partial<AppState> {
  if (state.currentSessionId !== message.sessionId) return {};
  const index = state.messages.findIndex((shown) => shown.id === message.id);
  if (index >= 0) {
    const messages = [...state.messages];
    messages[index] = message;
    return { messages };
  }
  const after = state.messages.findIndex((shown) => shown.createdAt > message.createdAt);
  const messages = [...state.messages];
  messages.splice(after < 0 ? messages.length : after, 0, message);
  return { messages };
}

export function createMessageActions(store: Store): MessageActions {
  const { getState: get, setState: set } = store;

  /** Steps 3 to 13: the user turn and its reply, stored. Fails with the send's failure. */
  async function answer(
    text: string,
    options: SendMessageOptions,
    controller: AbortController,
    placeholderRef: { current: Message | null },
  ) {
    if (get().currentSessionId === null) await get().createSession();
    const sessionId = get().currentSessionId;
    if (sessionId === null) return null;

    const now = nowMs();
    const previous = get().messages;
    const firstTurn = !previous.some((message) => message.role === 'user');
    const userMessage: Message = {
      id: newId(),
      sessionId,
      role: 'user',
      content: text,
      createdAt: now,
    };
    const placeholder: Message = {
      id: newId(),
      sessionId,
      role: 'assistant',
      content: '',
      createdAt: now + 1,
    };
    placeholderRef.current = placeholder;

    set((state) => ({
      messages: [...previous, userMessage, placeholder],
      sessions: newestFirst(
        state.sessions.map((session) =>
          session.id === sessionId
            ? {
                ...session,
                title: firstTurn ? deriveSessionTitle(text) : session.title,
                updatedAt: now,
              }
            : session,
        ),
      ),
      error: null,
    }));
    const session = get().sessions.find((candidate) => candidate.id === sessionId);
    if (session) await persistSession(session);
    await persistMessage(userMessage);

    let sources: Source[] = [];
    if (options.sources && options.sources.length > 0) {
      sources = [...options.sources];
    } else if (options.useSearch) {
      set({ isSearching: true });
      sources = await searchWeb(text, get().settings);
      set({ isSearching: false });
    }

    const state = get();
    const knowledge = await gatherLocalKnowledge({
      text,
      settings: state.settings,
      useRag: options.useRag,
      workspaceId: state.currentWorkspaceId,
      memories: state.memories,
      sources,
      sessionId,
      now,
    });
    sources = knowledge.sources;
    const history = [...previous, ...(knowledge.message ? [knowledge.message] : []), userMessage];

    const started = performance.now();
    const settings = get().settings;
    const providerId = get().sessions.find(
      (candidate) => candidate.id === sessionId,
    )?.modelProviderId;
    let content = '';
    let receivedCharacters = 0;
    // The reply carries the sources once its text arrives: a stream without any delta
    // ends as an empty reply without sources.
    let replySources: Source[] = [];
    if (options.agentMode) {
      set({ agentLogs: [] });
      content = await runAgentTask({
        input: text,
        history: history.slice(0, -1),
        settings,
        providerId,
        signal: controller.signal,
        onLog: (entry: AgentLog) =>
          set((current) => ({ agentLogs: [...current.agentLogs, entry] })),
        onConfirmation: options.confirmTool ?? refuseConfirmation,
      });
      replySources = sources;
      set((current) => showInOwnSession(current, replyRecord(placeholder, content, replySources)));
    } else {
      await streamChatCompletion(
        settings,
        providerId,
        history,
        controller.signal,
        sources,
        (delta) => {
          receivedCharacters += delta.length;
          content += delta;
          replySources = sources;
          const reply = replyRecord(placeholder, content, replySources);
          set((current) => showInOwnSession(current, reply));
        },
      );
    }

    const reply = replyRecord(placeholder, content, replySources);
    await persistMessage(reply);
    set((current) => showInOwnSession(current, reply));
    return { reply, history, started, settings, providerId, receivedCharacters };
  }

  async function recordFailure(failure: unknown, placeholder: Message | null) {
    const text = failureText(failure);
    if (!placeholder) {
      set({ error: text });
      return;
    }
    const errorMessage: Message = {
      id: placeholder.id,
      sessionId: placeholder.sessionId,
      role: 'error',
      content: text,
      createdAt: nowMs(),
    };
    set((state) => ({ ...showInOwnSession(state, errorMessage), error: text }));
    try {
      await persistMessage(errorMessage);
    } catch (storeFailure) {
      console.warn('The error message could not be stored.', storeFailure);
    }
  }

  async function addTimelineEvent(text: string, reply: Message, agentMode: boolean) {
    if (text.length <= TIMELINE_THRESHOLD) return;
    const workspaceId = get().currentWorkspaceId ?? undefined;
    const event = createTimelineEvent({
      type: agentMode ? 'agent' : 'chat',
      title: deriveSessionTitle(text),
      detail: reply.content ? cutText(reply.content, TIMELINE_DETAIL_UNITS) : text,
      workspaceId,
    });
    await changeStoredKey(
      store,
      'timelineEvents',
      (events) => [event, ...events].slice(0, TIMELINE_LIMIT),
      (events) => platformDocuments.persistTimelineEvents(events),
    );
  }

  const actions: MessageActions = {
    async sendMessage(rawText, options = {}) {
      const text = rawText.trim();
      if (text === '' || get().isGenerating) return;
      const controller = new AbortController();
      set({ isGenerating: true, abortController: controller });
      const placeholderRef: { current: Message | null } = { current: null };
      try {
        let answered: Awaited<ReturnType<typeof answer>>;
        try {
          answered = await answer(text, options, controller, placeholderRef);
        } catch (failure) {
          await recordFailure(failure, placeholderRef.current);
          return;
        }
        if (!answered) return;
        try {
          await addTimelineEvent(text, answered.reply, options.agentMode === true);
        } catch (failure) {
          set({ error: failureText(failure) });
          return;
        }
        const stats = estimateUsage({
          requestContents: answered.history.map((message) => message.content),
          receivedCharacters: answered.receivedCharacters,
          replyContent: answered.reply.content,
          elapsedMs: performance.now() - answered.started,
          provider: resolveModelProvider(answered.settings, answered.providerId),
        });
        set((state) => ({ usageStats: stats, usageHistory: withUsage(state.usageHistory, stats) }));
      } finally {
        // A stopped send may end after a later one began: it clears only its own state.
        set((state) =>
          state.abortController === controller || state.abortController === null
            ? { isGenerating: false, isSearching: false, abortController: null }
            : {},
        );
      }
    },

    stopGenerating() {
      get().abortController?.abort();
      set({ isGenerating: false, abortController: null });
    },

    async regenerate() {
      const { isGenerating, messages } = get();
      if (isGenerating) return;
      let index = messages.length - 1;
      while (index >= 0 && messages[index]?.role !== 'user') index -= 1;
      const question = messages[index];
      if (!question) return;
      set({ messages: messages.slice(0, index) });
      await get().sendMessage(question.content);
    },

    clearAgentLogs() {
      set({ agentLogs: [] });
    },
  };
  return actions;
}
