import { afterEach, describe, expect, it } from 'vitest';
import { outsideFetch, setOutsideFetch } from './fetcher';

afterEach(() => setOutsideFetch(globalThis.fetch));

describe('outsideFetch', () => {
  it('cuts the address out of a transport failure and passes other failures unchanged', async () => {
    const url = 'https://www.googleapis.com/customsearch/v1?key=secret-key&cx=1&q=a';
    setOutsideFetch((input) =>
      Promise.reject(new TypeError(`Error transferring ${input} - refused`)),
    );
    const failure = await outsideFetch(url, { method: 'GET' }).catch((error: Error) => error);
    expect(failure).toBeInstanceOf(TypeError);
    expect((failure as Error).message).toBe('Error transferring www.googleapis.com - refused');

    const abort = new DOMException('This operation was aborted', 'AbortError');
    setOutsideFetch(() => Promise.reject(abort));
    await expect(outsideFetch(url, { method: 'GET' })).rejects.toBe(abort);
  });
});
