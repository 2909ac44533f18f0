import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['frontend/**/*.test.ts', 'frontend/**/*.test.tsx'],
    environment: 'node',
    passWithNoTests: true,
    // Store and view tests run real SQLite and React; slow CI machines need more than the default 5 s.
    testTimeout: 20000,
  },
});
