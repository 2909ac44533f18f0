// Streaming benchmark: small SSE events read by the page through the host's
// HTTP client (hostFetch) against the same stream read by Node directly.
// Paced run (one event per `interval` ms): latency per event from the server's
// send to the reader's parse; the figure is the host's added median latency.
// Burst run (events as fast as the socket takes them): throughput.
// The server runs in a child process so that Node's own reading does not share
// its event loop.
// usage: node bench/http-stream.mjs [events] [interval-ms]
import { fork } from 'node:child_process';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';
import { launchApp, removeProfile, startDisplay } from '../tests/e2e/harness.mjs';
import { loadPageModule } from '../tests/e2e/page-module.mjs';
import { startNoCorsServer } from '../tests/e2e/servers/no-cors-http.mjs';

if (process.argv[2] === '--serve') {
  const server = await startNoCorsServer();
  process.send(server.origin);
  process.on('disconnect', () => process.exit(0));
} else {
  await benchmark();
}

async function startServerProcess() {
  const child = fork(fileURLToPath(import.meta.url), ['--serve']);
  const [origin] = await once(child, 'message');
  return { origin, close: () => child.kill() };
}

async function benchmark() {
  const events = Number(process.argv[2] || 2000);
  const interval = Number(process.argv[3] || 1);

  const now = () => performance.timeOrigin + performance.now();

  // Reads an SSE stream; returns [sentAt, receivedAt] per event and the byte count.
  // Runs in Node and, serialised, in the page.
  async function readEvents(response, clock) {
    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    const times = [];
    let buffer = '';
    let bytes = 0;
    let reads = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      bytes += value.byteLength;
      reads += 1;
      buffer += decoder.decode(value, { stream: true });
      const receivedAt = clock();
      for (let cut = buffer.indexOf('\n\n'); cut >= 0; cut = buffer.indexOf('\n\n')) {
        const data = buffer.slice(6, cut);
        buffer = buffer.slice(cut + 2);
        if (data !== '[DONE]') times.push([JSON.parse(data).sentAt, receivedAt]);
      }
    }
    return { times, bytes, reads };
  }

  async function inNode(url) {
    const started = now();
    const { times, bytes, reads } = await readEvents(await fetch(url), now);
    return { times, bytes, reads, seconds: (now() - started) / 1000 };
  }

  async function inPage(page, url, offset) {
    const result = await page.evaluate(
      async (target, readerSource) => {
        const read = new Function(`return ${readerSource}`)();
        const clock = () => performance.timeOrigin + performance.now();
        const started = clock();
        const { times, bytes, reads } = await read(
          await window.__hostHttp.hostFetch(target),
          clock,
        );
        return { times, bytes, reads, seconds: (clock() - started) / 1000 };
      },
      url,
      readEvents.toString(),
    );
    // Page times onto Node's clock.
    result.times = result.times.map(([sent, received]) => [sent, received - offset]);
    return result;
  }

  // Page clock minus Node clock, from the tightest of several round trips.
  async function clockOffset(page) {
    let best = { spread: Infinity, offset: 0 };
    for (let i = 0; i < 20; i += 1) {
      const before = now();
      const pageTime = await page.evaluate(() => performance.timeOrigin + performance.now());
      const after = now();
      if (after - before < best.spread) {
        best = { spread: after - before, offset: pageTime - (before + after) / 2 };
      }
    }
    return best;
  }

  const percentile = (values, p) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];
  };
  const latencies = ({ times }) => times.map(([sent, received]) => received - sent);
  const ms = (value) => `${value.toFixed(2)} ms`;

  const server = await startServerProcess();
  const display = await startDisplay({ windowManager: false, tray: false });
  const app = await launchApp({ display });
  try {
    await loadPageModule(app.page, 'frontend/shell/host/http.ts', '__hostHttp');
    const { offset, spread } = await clockOffset(app.page);
    const paced = `${server.origin}/events?count=${events}&interval=${interval}`;
    const burst = `${server.origin}/events?count=${events}&interval=0`;
    // One warm-up each, so neither side pays for a first connection.
    await inNode(`${server.origin}/events?count=10&interval=0`);
    await inPage(app.page, `${server.origin}/events?count=10&interval=0`, offset);

    const node = await inNode(paced);
    const host = await inPage(app.page, paced, offset);
    const nodeBurst = await inNode(burst);
    const hostBurst = await inPage(app.page, burst, offset);
    for (const [name, run] of Object.entries({ node, host, nodeBurst, hostBurst })) {
      if (run.times.length !== events)
        throw new Error(`${name}: ${run.times.length} of ${events} events`);
    }

    const nodeMedian = percentile(latencies(node), 50);
    const hostMedian = percentile(latencies(host), 50);
    console.log(`${events} SSE events, paced ${interval} ms apart (clock sync ±${ms(spread / 2)})`);
    console.log(
      `  latency median / p95: node ${ms(nodeMedian)} / ${ms(percentile(latencies(node), 95))}, ` +
        `host ${ms(hostMedian)} / ${ms(percentile(latencies(host), 95))}`,
    );
    console.log(
      `  added median latency per event through the host: ${ms(hostMedian - nodeMedian)}`,
    );
    console.log(`${events} SSE events in a burst (${nodeBurst.bytes} bytes)`);
    for (const [name, run] of [
      ['node', nodeBurst],
      ['host', hostBurst],
    ]) {
      console.log(
        `  ${name}: ${(events / run.seconds).toFixed(0)} events/s, ` +
          `${(run.bytes / run.seconds / 1024 / 1024).toFixed(2)} MiB/s (${run.seconds.toFixed(3)} s), ${run.reads} reads`,
      );
    }
  } finally {
    await app.stop();
    display.stop();
    removeProfile(app.dirs);
    await server.close();
  }
}
