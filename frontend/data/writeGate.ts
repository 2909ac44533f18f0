import { onRuntimeReset } from './runtime';

export const WRITES_REFUSED_TEXT =
  '本地数据未能完整加载，为保护已保存的数据，本次运行中的更改不会被保存。请重启程序后再试。';

type GateState = 'waiting' | 'open' | 'refused';

let state: GateState = 'waiting';
let waiters: { resolve: () => void; reject: (error: Error) => void }[] = [];
const refusalListeners = new Set<(text: string) => void>();

/**
 * Writers of whole documents, lists and secrets wait here until start-up has loaded
 * the stored data: a failed start-up must not let defaults overwrite the user's data.
 */
export function whenWritesAllowed(): Promise<void> {
  if (state === 'open') return Promise.resolve();
  if (state === 'refused') return Promise.reject(refusal());
  return new Promise((resolve, reject) => waiters.push({ resolve, reject }));
}

export function allowWrites(): void {
  state = 'open';
  const pending = waiters;
  waiters = [];
  for (const waiter of pending) waiter.resolve();
}

export function refuseWrites(): void {
  state = 'refused';
  const pending = waiters;
  waiters = [];
  for (const waiter of pending) waiter.reject(refusal());
}

/** Called with the banner text each time a write is refused. */
export function onWriteRefused(listener: (text: string) => void): () => void {
  refusalListeners.add(listener);
  return () => refusalListeners.delete(listener);
}

function refusal(): Error {
  for (const listener of refusalListeners) listener(WRITES_REFUSED_TEXT);
  return new Error(WRITES_REFUSED_TEXT);
}

onRuntimeReset(() => {
  state = 'waiting';
  waiters = [];
});
