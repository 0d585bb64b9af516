// Renders src/assets/images/logo.svg to logo.png (twice the size of its view
// box, for sharp display on dense screens) with the system's Chromium and the
// Inter face the page itself uses. Run: node scripts/render-logo.mjs
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = (path) => fileURLToPath(new URL(path, import.meta.url));
const svg = readFileSync(here('../src/assets/images/logo.svg'), 'utf8');
const font = readFileSync(here('../node_modules/@fontsource/inter/files/inter-latin-700-normal.woff2')).toString('base64');

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
});
try {
  const page = await browser.newPage({ deviceScaleFactor: 2 });
  await page.setContent(`<!doctype html><style>
      @font-face { font-family: Inter; font-weight: 700; src: url(data:font/woff2;base64,${font}) format('woff2'); }
      html, body { margin: 0; background: transparent; }
      svg { display: block; }
    </style>${svg}`);
  await page.evaluate(() => document.fonts.ready);
  const png = await page.locator('svg').screenshot({ omitBackground: true });
  writeFileSync(here('../src/assets/images/logo.png'), png);
} finally {
  await browser.close();
}
