import { fileURLToPath } from 'node:url';

const frontend = fileURLToPath(new URL('./frontend', import.meta.url));

/** @type {import('tailwindcss').Config} */
export default {
  content: [`${frontend}/**/*.{ts,tsx,html}`],
  theme: {
    // The views switch their layout at 640, 768 and 1280 px.
    screens: { sm: '640px', md: '768px', xl: '1280px' },
    extend: {},
  },
  plugins: [],
};
