// The front end's only door into the native host: named calls and host events.
// The host injects `window.__QUORVALENT__` before any page script runs.

export type Unlisten = () => void;

interface HostBridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
  subscribe(topic: string, handler: (message: unknown) => void): Unlisten;
}

declare global {
  interface Window {
    __QUORVALENT__?: HostBridge;
  }
}

export class BridgeUnavailableError extends Error {
  constructor() {
    super('desktop bridge unavailable');
    this.name = 'BridgeUnavailableError';
  }
}

function hostBridge(): HostBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__QUORVALENT__;
}

export function isDesktopShell(): boolean {
  return hostBridge() !== undefined;
}

/** Calls a host operation; a refusal rejects with the host's plain text. */
export function invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = hostBridge();
  if (!bridge) return Promise.reject(new BridgeUnavailableError());
  return bridge.invoke(name, args) as Promise<T>;
}

/** Subscribes to a host event; events sent before the subscription are lost. */
export function listen<T>(event: string, handler: (payload: T) => void): Unlisten {
  const bridge = hostBridge();
  if (!bridge) return () => undefined;
  return bridge.listen(event, (payload) => handler(payload as T));
}

/** Receives the messages a host service sends to this page on `topic` (e.g. shortcut presses). */
export function subscribe<T>(topic: string, handler: (message: T) => void): Unlisten {
  const bridge = hostBridge();
  if (!bridge) return () => undefined;
  return bridge.subscribe(topic, (message) => handler(message as T));
}

/** Turns a bridge refusal (a plain string) or a thrown error into display text. */
export function refusalText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}
