import type { StoreApi } from 'zustand';

/**
 * The one way an action changes a stored document or list: the change is applied to
 * the state as the store holds it at this moment, and the result is written. Writers
 * of one key queue in the order they are called, so overlapping changes are all kept
 * and the last change is the one that ends up stored.
 * (`write` is a `persist…` writer of the data layer, or queues its writes the same way.)
 */
export function applyOrderedChange<S>(
  store: Pick<StoreApi<S>, 'getState' | 'setState'>,
  change: (state: S) => Partial<S>,
  write: (state: S) => Promise<void>,
): Promise<void> {
  store.setState(change(store.getState()));
  return write(store.getState());
}
