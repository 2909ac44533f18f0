import { onRuntimeReset } from './runtime';

/**
 * Runs tasks of one key one at a time, in the order they were requested; tasks of
 * different keys run independently. A failed task does not stop the ones after it.
 * The task is queued synchronously, so calls made in order run in order.
 */
export class SerialQueue {
  private readonly tails = new Map<string, Promise<unknown>>();

  run<T>(key: string, task: () => Promise<T>): Promise<T> {
    const previous = this.tails.get(key) ?? Promise.resolve();
    const result = previous.then(task, task);
    const tail = result.catch(() => undefined);
    this.tails.set(key, tail);
    void tail.then(() => {
      if (this.tails.get(key) === tail) this.tails.delete(key);
    });
    return result;
  }

  clear(): void {
    this.tails.clear();
  }
}

/** A queue whose order holds for one run of the data layer. */
export function runScopedQueue(): SerialQueue {
  const queue = new SerialQueue();
  onRuntimeReset(() => queue.clear());
  return queue;
}
