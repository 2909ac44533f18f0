// The store actions the workbench starts, with the signatures their owners give them.
// The workbench starts an action without waiting for it; the action reports its own
// failure (banner, error message) or none, so nothing is caught here beyond keeping a
// rejected promise from surfacing as an unhandled rejection.
import type { Source } from '../conversation/types';
import { appStore } from '../data/appStore';
import type { Settings } from '../data/types';

/** A tool action that waits for the user's yes or no. */
export interface ConfirmationRequest {
  title: string;
  detail: string;
  /** The tool's write; the agent runs it after a yes. */
  confirm: () => Promise<string>;
}

export interface SendMessageOptions {
  sources?: Source[];
  useSearch?: boolean;
  useRag?: boolean;
  agentMode?: boolean;
  confirmTool?: (request: ConfirmationRequest) => Promise<boolean>;
}

export interface WorkbenchActions {
  createSession: () => Promise<void>;
  selectSession: (sessionId: string) => Promise<void>;
  removeSession: (sessionId: string) => Promise<void>;
  setCurrentChatLane: (lane: string) => Promise<void>;
  setSessionModel: (sessionId: string, providerId: string) => Promise<void>;
  updateSettings: (settings: Settings) => Promise<void>;
  sendMessage: (text: string, options?: SendMessageOptions) => Promise<void>;
  stopGenerating: () => void;
  regenerate: () => Promise<void>;
  refreshDesktopContext: () => Promise<void>;
  refreshLocalModels: () => Promise<void>;
}

export type WorkbenchActionName = keyof WorkbenchActions;

/**
 * Starts the store action `name` with `args`. An action that the store does not offer
 * (yet) is skipped.
 */
export function startAction<N extends WorkbenchActionName>(
  name: N,
  ...args: Parameters<WorkbenchActions[N]>
): void {
  const action = (appStore.getState() as unknown as Partial<WorkbenchActions>)[name] as
    | ((...values: unknown[]) => unknown)
    | undefined;
  if (typeof action !== 'function') return;
  const result = action(...args);
  if (result instanceof Promise) result.catch(() => undefined);
}
