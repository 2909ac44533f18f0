import type { StateCreator } from 'zustand';
import type { AppState } from './appStore';
import { loadStartupState } from './initialize';
import { initialDataState, type DataState } from './storeState';
import { allowWrites, refuseWrites } from './writeGate';

export interface DataActions {
  /** Loads the whole stored state into the store in one update; runs once per page. */
  initialize: () => Promise<void>;
}

export type DataSlice = DataState & DataActions;

export const createDataSlice: StateCreator<AppState, [], [], DataSlice> = (set) => {
  let started: Promise<void> | null = null;

  async function initializeOnce(): Promise<void> {
    try {
      set(await loadStartupState());
      allowWrites();
    } catch (error) {
      // The store keeps its initial values; writers now refuse instead of storing
      // those defaults over data that could not be read.
      console.warn('Start-up load failed; changes will not be saved in this run.', error);
      refuseWrites();
    }
  }

  return {
    ...initialDataState(),
    initialize: () => (started ??= initializeOnce()),
  };
};
