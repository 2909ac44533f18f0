// System-wide shortcuts ("Alt+Space", "CmdOrCtrl+Shift+K", ...), held by the host.
import { invoke, subscribe, type Unlisten } from './bridge';

export type ShortcutState = 'Pressed' | 'Released';

export interface ShortcutEvent {
  /** The shortcut as it was registered. */
  shortcut: string;
  state: ShortcutState;
}

export type ShortcutHandler = (event: ShortcutEvent) => void;

const shortcutTopic = 'global-shortcut';
const subscriptions = new Map<string, Unlisten>();

function isShortcutEvent(message: unknown): message is ShortcutEvent {
  if (typeof message !== 'object' || message === null) return false;
  const { shortcut, state } = message as Record<string, unknown>;
  return typeof shortcut === 'string' && (state === 'Pressed' || state === 'Released');
}

/** Whether this app already holds a registration of `shortcut` (spelling and case aside). */
export function isRegistered(shortcut: string): Promise<boolean> {
  return invoke<boolean>('global_shortcut.is_registered', { shortcut });
}

/**
 * Registers `shortcut`; `handler` then receives each press and release. Rejects with the
 * host's text when the shortcut is invalid, already registered or held by another program.
 */
export async function register(shortcut: string, handler: ShortcutHandler): Promise<void> {
  const unsubscribe = subscribe<unknown>(shortcutTopic, (message) => {
    if (isShortcutEvent(message) && message.shortcut === shortcut) handler(message);
  });
  try {
    await invoke<null>('global_shortcut.register', { shortcut });
  } catch (reason) {
    unsubscribe();
    throw reason;
  }
  subscriptions.get(shortcut)?.();
  subscriptions.set(shortcut, unsubscribe);
}

/** Releases `shortcut`; its handler receives nothing more. */
export async function unregister(shortcut: string): Promise<void> {
  subscriptions.get(shortcut)?.();
  subscriptions.delete(shortcut);
  await invoke<null>('global_shortcut.unregister', { shortcut });
}
