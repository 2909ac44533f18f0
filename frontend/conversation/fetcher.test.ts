import { afterEach, describe, expect, it } from 'vitest';
import { outsideRequest, setOutsideFetch } from './fetcher';

afterEach(() => setOutsideFetch(globalThis.fetch));

const url = 'https://www.googleapis.com/customsearch/v1?key=secret-key&cx=1&q=a';
const readText = (response: Response): Promise<string> => response.text();

function failedRead(): Promise<unknown> {
  return outsideRequest(url, { method: 'GET' }, readText).then(
    () => undefined,
    (error: unknown) => error,
  );
}

describe('outsideRequest', () => {
  it('cuts addresses out of transport failures while sending and while reading', async () => {
    setOutsideFetch((input) =>
      Promise.reject(new TypeError(`Failed to fetch: Error transferring ${input} - refused`)),
    );
    const sending = await failedRead();
    expect(sending).toBeInstanceOf(TypeError);
    expect((sending as Error).message).toBe(
      'Failed to fetch: Error transferring www.googleapis.com - refused',
    );

    setOutsideFetch(async (input) => {
      const body = new ReadableStream<Uint8Array>({
        start(controller) {
          controller.error(new TypeError(`network error: ${input} reset`));
        },
      });
      return new Response(body);
    });
    const reading = await failedRead();
    expect(reading).toBeInstanceOf(TypeError);
    expect((reading as Error).message).toBe('network error: www.googleapis.com reset');
  });

  it('passes other failures unchanged', async () => {
    const abort = new DOMException('This operation was aborted', 'AbortError');
    setOutsideFetch(() => Promise.reject(abort));
    expect(await failedRead()).toBe(abort);

    // A service's own error text is the user's to read, links and all.
    const serviceText = new Error('see https://example.com/docs?topic=keys');
    setOutsideFetch(async () => new Response('x'));
    await expect(
      outsideRequest(url, { method: 'GET' }, () => Promise.reject(serviceText)),
    ).rejects.toBe(serviceText);
  });
});
