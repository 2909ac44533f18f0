// Puts a front-end module into the running page as `window[globalName]`:
// the module's own code, bundled for the web view, without a test hook in the app.
import { build } from 'esbuild';
import { join } from 'node:path';
import { repoRoot } from './harness.mjs';

export async function loadPageModule(page, entry, globalName) {
  const result = await build({
    entryPoints: [join(repoRoot, entry)],
    bundle: true,
    format: 'iife',
    globalName,
    target: 'chrome102',
    write: false,
    logLevel: 'silent',
  });
  await page.evaluate(result.outputFiles[0].text);
}
