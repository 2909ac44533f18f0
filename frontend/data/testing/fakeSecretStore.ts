import type { SecretStore } from '../secretStore';

/** An in-memory credential store whose reads and writes can be made to fail. */
export class FakeSecretStore implements SecretStore {
  readonly entries = new Map<string, string>();
  readonly calls: string[] = [];
  failReads = false;
  failWrites = false;
  /** Runs just before a write or delete takes effect, e.g. to change other state meanwhile. */
  beforeWrite: (name: string) => void = () => undefined;

  async read(name: string): Promise<string> {
    await Promise.resolve();
    this.calls.push(`read ${name}`);
    if (this.failReads) throw new Error('credential store locked');
    return this.entries.get(name) ?? '';
  }

  async write(name: string, value: string): Promise<void> {
    await Promise.resolve();
    this.calls.push(`write ${name}`);
    if (this.failWrites) throw new Error('credential store refused the write');
    this.beforeWrite(name);
    this.entries.set(name, value);
  }

  async delete(name: string): Promise<void> {
    await Promise.resolve();
    this.calls.push(`delete ${name}`);
    if (this.failWrites) throw new Error('credential store refused the write');
    this.beforeWrite(name);
    this.entries.delete(name);
  }
}
