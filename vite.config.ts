import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';

const shellRoot = fileURLToPath(new URL('./frontend/shell', import.meta.url));
const distDir = fileURLToPath(new URL('./dist', import.meta.url));

// The host's web view is Chromium 102: every bundle is lowered to that level.
export default defineConfig({
  root: shellRoot,
  base: './',
  plugins: [react()],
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
