import type { StoreApi } from 'zustand';
import { applyOrderedChange } from '../data/orderedChange';

/**
 * Changes one stored key (the settings document, the timeline) the ordered way: the
 * change is applied to the store as it is now and the result written after earlier
 * writes of the key. When the write fails, the key gets its earlier value back, unless
 * a later change has replaced it meanwhile (that change holds this one and writes it).
 */
export async function changeStoredKey<S, K extends keyof S>(
  store: Pick<StoreApi<S>, 'getState' | 'setState'>,
  key: K,
  change: (value: S[K]) => S[K],
  write: (value: S[K]) => Promise<void>,
): Promise<void> {
  const before = store.getState()[key];
  let after: S[K] | undefined;
  try {
    await applyOrderedChange(
      store,
      (state) => {
        after = change(state[key]);
        return { [key]: after } as unknown as Partial<S>;
      },
      (state) => write(state[key]),
    );
  } catch (failure) {
    if (store.getState()[key] === after) {
      store.setState({ [key]: before } as unknown as Partial<S>);
    }
    throw failure;
  }
}
