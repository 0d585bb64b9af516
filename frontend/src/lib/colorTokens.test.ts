// The status and platform tables name design tokens; a misspelt name would
// draw nothing at all, so every name is resolved against tokens.css here.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { PLATFORM_DISPLAY, PLATFORM_IDS, platformColor, platformDisplay, platformLook } from './platforms';
import { statusLook, statusPillColors } from './status';

const tokens = new Map(
  [...readFileSync(new URL('../styles/tokens.css', import.meta.url), 'utf8').matchAll(/(--[\w-]+):\s*([^;]+);/g)].map(
    ([, name, value]) => [name, value.trim()],
  ),
);

/** The colour a `var(--name)` stands for, or undefined when tokens.css has no such token. */
function resolve(css: string): string | undefined {
  const name = /^var\((--[\w-]+)\)$/.exec(css)?.[1];
  return name ? tokens.get(name) : css;
}

const resolveAll = (record: object) =>
  Object.fromEntries(Object.entries(record).map(([key, value]) => [key, key === 'label' ? value : resolve(value)]));

describe('colour tables', () => {
  const statuses = ['scheduled', 'pending', 'published', 'failed', 'cancelled', 'draft', null];
  const platforms = [...PLATFORM_IDS, 'x', 'mastodon', undefined];

  it('name only tokens that tokens.css defines', () => {
    const named = [
      ...statuses.flatMap((status) => [statusLook(status), statusPillColors(status)]),
      ...platforms.flatMap((platform) => [platformLook(platform), { brand: platformColor(platform) }]),
      ...[...PLATFORM_DISPLAY, platformDisplay('mastodon')].map((entry) => ({ tile: entry.tile })),
    ];
    for (const record of named) {
      for (const [key, value] of Object.entries(resolveAll(record))) {
        expect(value, `${key} of ${JSON.stringify(record)}`).toBeDefined();
      }
    }
  });

  const grey = { dot: '#9ca3af', badge: '#f9fafb', text: '#4b5563', ring: '#6b7280' };
  it.each([
    ['an unknown status: the cancelled greys', resolveAll(statusLook('draft')), { label: 'Unknown', ...grey }],
    ['an unknown status pill: scheduled', resolveAll(statusPillColors('draft')), { background: '#dbeafe', text: '#1d4ed8' }],
    ['an unknown platform: grey', resolveAll(platformLook('mastodon')), { badge: '#6b7280', dot: '#9ca3af', border: '#e5e7eb' }],
    [
      'the tile of a platform outside the composer, x too: grey',
      { mastodon: resolve(platformDisplay('mastodon').tile), x: resolve(platformDisplay('x').tile) },
      { mastodon: '#6b7280', x: '#6b7280' },
    ],
    [
      'x: black, drawn as twitter',
      { brand: resolve(platformColor('x')), ...resolveAll(platformLook('x')) },
      { brand: '#000000', ...resolveAll(platformLook('twitter')) },
    ],
  ])('%s', (_, shown, expected) => {
    expect(shown).toEqual(expected);
  });
});
