// Start-up benchmark: time from process start to the front end's first paint,
// and the memory of all the app's processes (sum of PSS) once loaded.
// usage: node bench/startup.mjs [runs]
import { readFileSync, readdirSync } from 'node:fs';
import { launchApp, removeProfile, sleep, startDisplay } from '../tests/e2e/harness.mjs';

const runs = Number(process.argv[2] || 5);

function processGroup(pgid) {
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[2]) === pgid) pids.push(Number(entry));
    } catch {
      /* process ended meanwhile */
    }
  }
  return pids;
}

function pssKiB(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const display = await startDisplay({ tray: true });
const paints = [];
const memories = [];
try {
  for (let run = 0; run < runs; run += 1) {
    const app = await launchApp({ display });
    const paintedAt = await app.page.waitForFunction(
      () => {
        const paint =
          performance.getEntriesByName('first-contentful-paint')[0] ??
          performance.getEntriesByName('first-paint')[0];
        return paint ? performance.timeOrigin + paint.startTime : 0;
      },
      { timeout: 30000 },
    );
    const firstPaintMs = (await paintedAt.jsonValue()) - app.startedAt;
    await sleep(1500);
    const pids = processGroup(app.pid);
    const totalMiB = pids.reduce((sum, pid) => sum + pssKiB(pid), 0) / 1024;
    paints.push(firstPaintMs);
    memories.push(totalMiB);
    console.log(
      `run ${run + 1}: first paint ${firstPaintMs.toFixed(0)} ms, ${pids.length} processes, PSS ${totalMiB.toFixed(1)} MiB`,
    );
    await app.stop();
    removeProfile(app.dirs);
  }
} finally {
  display.stop();
}
console.log(
  `median over ${runs} runs: first paint ${median(paints).toFixed(0)} ms, memory (sum of PSS) ${median(memories).toFixed(1)} MiB`,
);
