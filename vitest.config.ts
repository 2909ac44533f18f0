import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['frontend/**/*.test.ts', 'frontend/**/*.test.tsx'],
    environment: 'node',
    passWithNoTests: true,
  },
});
