// Every outside request of the conversation engine leaves through this one module:
// in the desktop shell through the host's HTTP client; tests hand it their own fetch.

import { hostFetch } from '../shell/host/http';

export type FetchFunction = (input: string, init?: RequestInit) => Promise<Response>;

let activeFetch: FetchFunction = hostFetch;

/** Replaces the HTTP client used by the chat client and the web search. */
export function setOutsideFetch(fetchFunction: FetchFunction): void {
  activeFetch = fetchFunction;
}

/**
 * Sends one outside request and reads its answer with `read`. Failures pass unchanged,
 * except that a transport failure (a TypeError, while sending or reading the body) has
 * every address in its text cut down to the host: the host's client may quote the
 * request address, and addresses may carry keys (Google's travels in the query string).
 */
export async function outsideRequest<T>(
  url: string,
  init: RequestInit,
  read: (response: Response) => Promise<T>,
): Promise<T> {
  try {
    return await read(await activeFetch(url, init));
  } catch (failure) {
    throw withoutAddresses(failure);
  }
}

const ADDRESS = /[a-z][a-z\d+.-]*:\/\/[^\s"'<>]+/gi;

function withoutAddresses(failure: unknown): unknown {
  if (!(failure instanceof TypeError)) return failure;
  const text = failure.message.replace(ADDRESS, hostOf);
  return text === failure.message ? failure : new TypeError(text);
}

function hostOf(address: string): string {
  try {
    return new URL(address).host;
  } catch {
    return '';
  }
}
