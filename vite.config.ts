import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import tailwindcss from 'tailwindcss';

const shellRoot = fileURLToPath(new URL('./frontend/shell', import.meta.url));
const tailwindConfig = fileURLToPath(new URL('./tailwind.config.js', import.meta.url));
const distDir = fileURLToPath(new URL('./dist', import.meta.url));
const appFetchShimSource = fileURLToPath(new URL('./src/shell/app_fetch_shim.js', import.meta.url));

// Scripts the host injects into pages do not reach workers: a worker loads the
// app-scheme fetch shim itself from dist/app-fetch-shim.js, as its first
// import (module worker) or importScripts (classic worker).
function appFetchShim(): Plugin {
  const fileName = 'app-fetch-shim.js';
  return {
    name: 'quorvalent-app-fetch-shim',
    generateBundle() {
      this.emitFile({ type: 'asset', fileName, source: readFileSync(appFetchShimSource, 'utf8') });
    },
    configureServer(server) {
      server.middlewares.use(`/${fileName}`, (_request, response) => {
        response.setHeader('Content-Type', 'text/javascript');
        response.end(readFileSync(appFetchShimSource));
      });
    },
  };
}

// The host's web view is Chromium 102: every bundle is lowered to that level.
export default defineConfig({
  root: shellRoot,
  base: './',
  plugins: [react(), appFetchShim()],
  css: { postcss: { plugins: [tailwindcss({ config: tailwindConfig })] } },
  build: {
    target: 'chrome102',
    outDir: distDir,
    emptyOutDir: true,
    assetsInlineLimit: 0,
  },
  esbuild: { target: 'chrome102' },
  optimizeDeps: { esbuildOptions: { target: 'chrome102' } },
  server: { port: 5173, strictPort: true, host: '127.0.0.1' },
});
