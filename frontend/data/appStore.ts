import { create } from 'zustand';
import {
  createConversationSlice,
  type ConversationActions,
} from '../conversation/conversationSlice';
import { createDataSlice, type DataSlice } from './dataSlice';
import { onWriteRefused } from './writeGate';

/**
 * The application store: the data slice holds every state key and `initialize`; each
 * subsystem adds its actions as a slice of its own. To add one, write in the
 * subsystem's folder `createXSlice: StateCreator<AppState, [], [], XActions>`, add
 * `& XActions` here and spread `createXSlice(...args)` below. Actions that change a
 * stored list or document go through `applyOrderedChange`.
 */
export type AppState = DataSlice & ConversationActions;

export function createAppStore() {
  const store = create<AppState>()((...args) => ({
    ...createDataSlice(...args),
    ...createConversationSlice(...args),
  }));
  // A refused write shows its reason in the banner under the header.
  onWriteRefused((text) => store.setState({ error: text }));
  return store;
}

export const appStore = createAppStore();
