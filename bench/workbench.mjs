// Workbench benchmark in the real app: a 20 KB reply streamed at 50 deltas per second
// (the straightforward rendering against the workbench's), 2,000 sessions in the
// sidebar, and a session of 1,000 messages. Prints frame and long-task figures.
// usage: node bench/workbench.mjs
import { build } from 'esbuild';
import { join } from 'node:path';
import { launchApp, removeProfile, repoRoot, startDisplay } from '../tests/e2e/harness.mjs';

const bundle = await build({
  entryPoints: [join(repoRoot, 'bench', 'workbench-page.tsx')],
  bundle: true,
  format: 'iife',
  globalName: '__workbenchBench',
  target: 'chrome102',
  jsx: 'automatic',
  loader: { '.css': 'empty' },
  define: { 'process.env.NODE_ENV': '"production"' },
  minify: true,
  write: false,
  logLevel: 'silent',
});

const display = await startDisplay({ tray: false });
const app = await launchApp({ display });
try {
  app.x('xdotool', 'windowsize', '--sync', app.mainWindowId(), 1400, 900);
  await app.page.evaluate(bundle.outputFiles[0].text);
  const run = (name, ...args) =>
    app.page.evaluate((n, a) => window.__workbenchBench[n](...a), name, args);

  const results = {
    'stream 20 KB @ 50 deltas/s, straightforward rendering': await run('streamNaive', 20000, 50),
    'stream 20 KB @ 50 deltas/s, workbench': await run('streamWorkbench', 20000, 50),
  };
  const sidebar = await run('sidebar', 2000);
  results['sidebar: show 2,000 sessions'] = sidebar.show;
  results['sidebar: scroll 2,000 sessions'] = sidebar.scroll;
  results['open a session of 1,000 messages'] = await run('openSession', 1000);
  results['scroll up a 1,000-message session, 120 px/frame'] = await run('scrollHistory', 1000);
  console.table(results);
} finally {
  await app.stop();
  display.stop();
  removeProfile(app.dirs);
}
