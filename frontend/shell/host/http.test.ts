import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { hostFetch } from './http';

// Outside the desktop shell hostFetch is the platform fetch: same answers,
// same abort and failure behaviour.
describe('hostFetch outside the desktop shell', () => {
  let server: Server;
  let origin = '';

  beforeAll(async () => {
    server = createServer((request, response) => {
      if (request.url === '/hold') {
        response.writeHead(200);
        response.write('part');
        return;
      }
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.end(JSON.stringify({ method: request.method }));
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });

  afterAll(async () => {
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
  });

  it('answers, aborts and fails as fetch does', async () => {
    const response = await hostFetch(`${origin}/json`, { method: 'POST', body: '{}' });
    expect(await response.json()).toEqual({ method: 'POST' });

    const controller = new AbortController();
    const held = await hostFetch(`${origin}/hold`, { signal: controller.signal });
    controller.abort();
    await expect(held.text()).rejects.toMatchObject({ name: 'AbortError' });

    await expect(hostFetch('http://127.0.0.1:1/')).rejects.toBeInstanceOf(TypeError);
  });
});
