import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

const here = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  root: here,
  // The program embeds ../dist; the page is served from its root, so absolute asset paths.
  base: '/',
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  build: {
    outDir: fileURLToPath(new URL('../dist', import.meta.url)),
    emptyOutDir: true,
    // No preload helper: the listener chunk is a plain dynamic import of one file.
    modulePreload: false,
    // Everything must stay a file of our own origin; nothing inlined as data: scripts.
    assetsInlineLimit: 0,
    reportCompressedSize: false,
  },
  test: {
    environment: 'jsdom',
    include: ['tests/unit/**/*.test.{js,jsx}'],
    restoreMocks: true,
  },
});
