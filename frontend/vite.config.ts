import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// The page refers to its logo by the fixed path /src/assets/images/logo.png
// (the dev server serves it from the source tree). The build copies it to the
// same path under dist/ so the folder the program embeds is self-contained.
const LOGO = 'src/assets/images/logo.png';

function copyLogo(): Plugin {
  return {
    name: 'quorvel-copy-logo',
    apply: 'build',
    generateBundle() {
      this.emitFile({
        type: 'asset',
        fileName: LOGO,
        source: readFileSync(fileURLToPath(new URL(LOGO, import.meta.url))),
      });
    },
  };
}

export default defineConfig({
  plugins: [svelte(), copyLogo()],
  build: {
    // Fonts must stay files: the page's security policy allows fonts from
    // the app itself only, not data: URLs.
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 1024,
  },
  test: {
    include: ['src/**/*.test.ts'],
    environment: 'node',
  },
});
