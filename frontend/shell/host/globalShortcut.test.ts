import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { register, unregister, type ShortcutEvent } from './globalShortcut';

// A stand-in for the host: answers calls from a table and delivers topic messages.
function fakeHost(refuse: Record<string, string> = {}) {
  const topics = new Map<string, Set<(message: unknown) => void>>();
  const calls: string[] = [];
  const host = {
    invoke(name: string, args: Record<string, unknown> = {}) {
      calls.push(`${name} ${String(args.shortcut)}`);
      const refusal = refuse[name];
      return refusal ? Promise.reject(refusal) : Promise.resolve(null);
    },
    listen: () => () => undefined,
    subscribe(topic: string, handler: (message: unknown) => void) {
      const handlers = topics.get(topic) ?? new Set();
      topics.set(topic, handlers);
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
  };
  const post = (message: unknown) => topics.get('global-shortcut')?.forEach((h) => h(message));
  const subscribers = () => topics.get('global-shortcut')?.size ?? 0;
  return { host, calls, post, subscribers };
}

describe('global shortcut bindings', () => {
  let fake: ReturnType<typeof fakeHost>;
  const install = (refuse?: Record<string, string>) => {
    fake = fakeHost(refuse);
    (globalThis as { window?: unknown }).window = { __QUORVALENT__: fake.host };
  };
  beforeEach(() => install());
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it('hands the handler only its own shortcut events, until unregistered', async () => {
    const seen: ShortcutEvent[] = [];
    await register('Alt+Space', (event) => seen.push(event));
    fake.post({ shortcut: 'Alt+Space', state: 'Pressed' });
    fake.post({ shortcut: 'Ctrl+K', state: 'Pressed' });
    fake.post({ shortcut: 'Alt+Space', state: 'Bogus' });
    fake.post(null);
    fake.post({ shortcut: 'Alt+Space', state: 'Released' });
    expect(seen).toEqual([
      { shortcut: 'Alt+Space', state: 'Pressed' },
      { shortcut: 'Alt+Space', state: 'Released' },
    ]);

    await unregister('Alt+Space');
    fake.post({ shortcut: 'Alt+Space', state: 'Pressed' });
    expect(seen).toHaveLength(2);
    expect(fake.subscribers()).toBe(0);
    expect(fake.calls).toEqual([
      'global_shortcut.register Alt+Space',
      'global_shortcut.unregister Alt+Space',
    ]);
  });

  it('passes a refusal on as the host wrote it and keeps no subscription', async () => {
    install({ 'global_shortcut.register': 'Alt+Space is already taken by another application' });
    await expect(register('Alt+Space', () => undefined)).rejects.toBe(
      'Alt+Space is already taken by another application',
    );
    expect(fake.subscribers()).toBe(0);
  });
});
