import { describe, expect, it } from 'vitest';
import { PAGES } from './pages';
import { filterEntries, switcherEntries } from './quickSwitch';
import type { Brand } from './types';

const brand = (id: number, name: string) => ({ id, name }) as Brand;
const entries = switcherEntries(PAGES, 'calendar', [brand(1, 'Northwind Events'), brand(2, 'Acme Coffee')], 2);

describe('quick switcher', () => {
  it('offers the pages, then the brands, marking the current ones', () => {
    expect(entries.map((entry) => entry.label)).toEqual([
      'Dashboard',
      'Calendar',
      'Media Library',
      'Create Post',
      'Settings',
      'Northwind Events',
      'Acme Coffee',
    ]);
    expect(entries.filter((entry) => entry.current).map((entry) => entry.label)).toEqual(['Calendar', 'Acme Coffee']);
  });

  it.each([
    ['', entries.map((entry) => entry.label)],
    ['cal', ['Calendar']],
    ['  MEDIA  ', ['Media Library']],
    ['coffee acme', ['Acme Coffee']],
    ['ev', ['Northwind Events']],
    ['zzz', []],
  ])('%j leaves %j', (query, expected) => {
    expect(filterEntries(entries, query).map((entry) => entry.label)).toEqual(expected);
  });
});
