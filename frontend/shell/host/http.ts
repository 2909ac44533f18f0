// Outside HTTP for the front end. Pages on the app's own origin cannot reach
// services that send no CORS headers, so in the desktop shell requests go
// through the host's HTTP client; the answer is a real `Response` whose body
// streams as the host receives it. Elsewhere (unit tests, a plain browser) the
// platform fetch answers.

import { invoke, isDesktopShell, refusalText, subscribe, type Unlisten } from './bridge';

interface HostResponseHead {
  status: number;
  statusText: string;
  headers: [string, string][];
  url: string;
}

type StreamMessage =
  | { requestId: string; kind: 'chunk'; data: string }
  | { requestId: string; kind: 'end' }
  | { requestId: string; kind: 'error'; message: string };

interface OpenStream {
  controller: ReadableStreamDefaultController<Uint8Array>;
  // Ends the request's bookkeeping (abort listener, registry entry).
  settle(): void;
}

const NULL_BODY_STATUS = new Set([101, 103, 204, 205, 304]);
const openStreams = new Map<string, OpenStream>();
let unsubscribe: Unlisten | undefined;

function abortError(): DOMException {
  return new DOMException('The user aborted a request.', 'AbortError');
}

function newRequestId(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

function toBase64(buffer: ArrayBuffer): string {
  const bytes = new Uint8Array(buffer);
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += 0x8000) {
    parts.push(String.fromCharCode(...bytes.subarray(i, i + 0x8000)));
  }
  return btoa(parts.join(''));
}

function fromBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function onStreamMessage(message: StreamMessage): void {
  if (!message || typeof message.requestId !== 'string') return;
  const open = openStreams.get(message.requestId);
  if (!open) return;
  try {
    if (message.kind === 'chunk') {
      open.controller.enqueue(fromBase64(message.data));
      return;
    }
    open.settle();
    if (message.kind === 'end') open.controller.close();
    else open.controller.error(new TypeError(`network error: ${message.message}`));
  } catch {
    // The reader cancelled the stream; the host request is being aborted.
  }
}

function abortHostRequest(requestId: string): void {
  invoke('http.abort', { requestId }).catch(() => undefined);
}

async function requestBody(request: Request): Promise<string | undefined> {
  if (request.method === 'GET' || request.method === 'HEAD') return undefined;
  const buffer = await request.arrayBuffer();
  // As fetch does: an empty POST or PUT still says Content-Length: 0.
  if (buffer.byteLength === 0 && request.method !== 'POST' && request.method !== 'PUT') {
    return undefined;
  }
  return toBase64(buffer);
}

function makeResponse(head: HostResponseHead, body: ReadableStream<Uint8Array>): Response {
  const response = new Response(NULL_BODY_STATUS.has(head.status) ? null : body, {
    status: head.status,
    statusText: head.statusText,
    headers: head.headers,
  });
  Object.defineProperty(response, 'url', { value: head.url });
  return response;
}

/**
 * `fetch` for outside services: same arguments and answer as the platform
 * fetch. Aborting rejects with an AbortError and closes the connection;
 * network failures reject with a TypeError.
 */
export async function hostFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  if (!isDesktopShell()) return fetch(input, init);

  const request = new Request(input, init);
  const signal = request.signal;
  if (signal.aborted) throw abortError();
  const body = await requestBody(request);
  if (signal.aborted) throw abortError();

  unsubscribe ??= subscribe<StreamMessage>('http', onStreamMessage);
  const requestId = newRequestId();

  return new Promise<Response>((resolve, reject) => {
    let controller!: ReadableStreamDefaultController<Uint8Array>;
    const stream = new ReadableStream<Uint8Array>({
      start(streamController) {
        controller = streamController;
      },
      cancel() {
        settle();
        abortHostRequest(requestId);
      },
    });
    const settle = () => {
      openStreams.delete(requestId);
      signal.removeEventListener('abort', onAbort);
    };
    const onAbort = () => {
      settle();
      abortHostRequest(requestId);
      const error = abortError();
      reject(error);
      controller.error(error);
    };
    openStreams.set(requestId, { controller, settle });
    signal.addEventListener('abort', onAbort);

    invoke<HostResponseHead>('http.fetch', {
      requestId,
      method: request.method,
      url: request.url,
      headers: [...request.headers],
      body,
    }).then(
      (head) => {
        if (signal.aborted) return;
        try {
          resolve(makeResponse(head, stream));
        } catch (error) {
          settle();
          abortHostRequest(requestId);
          reject(new TypeError(`Failed to fetch: invalid response (${refusalText(error)})`));
        }
      },
      (reason: unknown) => {
        if (signal.aborted) return;
        settle();
        reject(new TypeError(`Failed to fetch: ${refusalText(reason)}`));
      },
    );
  });
}
