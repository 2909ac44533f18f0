// Every outside request of the conversation engine leaves through this one function,
// so the desktop build and the tests can each hand it their HTTP client.

export type FetchFunction = (input: string, init?: RequestInit) => Promise<Response>;

let activeFetch: FetchFunction = (input, init) => globalThis.fetch(input, init);

/** Replaces the HTTP client used by the chat client and the web search. */
export function setOutsideFetch(fetchFunction: FetchFunction): void {
  activeFetch = fetchFunction;
}

/**
 * Sends one outside request. A transport failure keeps its own error, except that the
 * address in its text is cut down to the host: addresses may carry keys (Google's travels
 * in the query string).
 */
export async function outsideFetch(url: string, init: RequestInit): Promise<Response> {
  try {
    return await activeFetch(url, init);
  } catch (failure) {
    throw withoutAddress(failure, url);
  }
}

function withoutAddress(failure: unknown, url: string): unknown {
  if (!(failure instanceof Error) || !failure.message.includes(url)) return failure;
  const text = failure.message.split(url).join(hostOf(url));
  const cleaned = failure instanceof TypeError ? new TypeError(text) : new Error(text);
  cleaned.name = failure.name;
  return cleaned;
}

function hostOf(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return '';
  }
}
