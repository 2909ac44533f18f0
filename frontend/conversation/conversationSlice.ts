import type { StateCreator } from 'zustand';
import type { AppState } from '../data/appStore';
import { createMessageActions, type MessageActions } from './messagePipeline';
import { createSessionActions, type SessionActions } from './sessionActions';

/** The conversation engine's actions: sessions, lanes, settings, providers, prompts and the chat. */
export type ConversationActions = SessionActions & MessageActions;

export const createConversationSlice: StateCreator<AppState, [], [], ConversationActions> = (
  set,
  get,
) => {
  const store = { getState: get, setState: set };
  return { ...createSessionActions(store), ...createMessageActions(store) };
};
