import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import type { LibraryAsset } from '../types';
import { libraryPage, showingText, typeBadge } from './library';

const asset = (id: number, name: string, type: string) =>
  ({ id, name, type, url: '', thumbnail_url: '', content_group: null, asset_count: 1 }) as LibraryAsset;

const library = [
  ...Array.from({ length: 13 }, (_, i) => asset(i + 1, `Beach photo ${i + 1}`, 'image')),
  asset(20, 'Launch Clip', 'video'),
  asset(21, 'Spring carousel', 'carousel'),
  { ...asset(22, '', 'video'), name: null as unknown as string },
];

describe('libraryPage', () => {
  it.each([
    ['all, page 1', '', '', 1, 16, 2, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]],
    ['all, page 2', '', '', 2, 16, 2, [13, 20, 21, 22]],
    ['13 images give two pages', '', 'image', 2, 13, 2, [13]],
    ['search in any case', 'LAUNCH', '', 1, 1, 1, [20]],
    ['search and type together', 'beach photo 1', 'image', 1, 5, 1, [1, 10, 11, 12, 13]],
    ['type only', '', 'video', 1, 2, 1, [20, 22]],
    ['nothing matches', 'zzz', '', 1, 0, 1, []],
  ])('%s', (_, search, type, page, total, pageCount, ids) => {
    const result = libraryPage(library, search, type, page);
    expect(result.total).toBe(total);
    expect(result.pageCount).toBe(pageCount);
    expect(result.items.map((item) => item.id)).toEqual(ids);
  });
});

describe('showingText', () => {
  it.each([
    [1, 13, 'Showing 1-12 of 13'],
    [2, 13, 'Showing 13-13 of 13'],
    [2, 24, 'Showing 13-24 of 24'],
  ])('page %j of %j items', (page, total, expected) => {
    expect(showingText(page, total)).toBe(expected);
  });
});

describe('typeBadge', () => {
  const tokens = new Map(
    [...readFileSync(new URL('../../styles/tokens.css', import.meta.url), 'utf8').matchAll(/(--[\w-]+):\s*([^;]+);/g)].map(
      ([, name, value]) => [name, value.trim()],
    ),
  );
  const resolve = (css: string) => tokens.get(/^var\((--[\w-]+)\)$/.exec(css)?.[1] ?? '');

  it.each([
    ['video', '#b91c1c', '#fee2e2'],
    ['carousel', '#7e22ce', '#f3e8ff'],
    ['image', '#1d4ed8', '#dbeafe'],
    ['gif', '#1d4ed8', '#dbeafe'],
    [null, '#1d4ed8', '#dbeafe'],
  ])('%s: tokens that tokens.css defines', (type, color, background) => {
    const look = typeBadge(type);
    expect([resolve(look.color), resolve(look.background)]).toEqual([color, background]);
  });
});
