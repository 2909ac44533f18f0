// The store actions the workbench starts. The workbench starts an action without
// waiting for it; the action reports its own failure (banner, error message) or none,
// so nothing is caught here beyond keeping a rejected promise from surfacing as an
// unhandled rejection.
import { appStore, type AppState } from '../data/appStore';

export type { ConfirmationRequest } from '../agent/types';
export type { SendMessageOptions } from '../conversation/types';

/**
 * Actions that other parts of the front end add to the store later, with the
 * signatures they are specified with. Until an action exists, starting it does nothing.
 */
interface LaterActions {
  /** Reads the desktop context into the store. */
  refreshDesktopContext: () => Promise<void>;
  /** Asks the local model server for its models. */
  refreshLocalModels: () => Promise<void>;
  /** Records the desktop context as the AI lab's ambient events. */
  senseAmbientContext: () => Promise<void>;
}

export type WorkbenchActions = Pick<
  AppState,
  | 'createSession'
  | 'selectSession'
  | 'removeSession'
  | 'setCurrentChatLane'
  | 'setSessionModel'
  | 'updateSettings'
  | 'sendMessage'
  | 'stopGenerating'
  | 'regenerate'
> &
  LaterActions;

export type WorkbenchActionName = keyof WorkbenchActions;

/** Starts the store action `name` with `args`; an action the store lacks is skipped. */
export function startAction<N extends WorkbenchActionName>(
  name: N,
  ...args: Parameters<WorkbenchActions[N]>
): void {
  const state = appStore.getState() as unknown as Partial<WorkbenchActions>;
  const action = state[name] as ((...values: unknown[]) => unknown) | undefined;
  if (typeof action !== 'function') return;
  const result = action(...args);
  if (result instanceof Promise) result.catch(() => undefined);
}
