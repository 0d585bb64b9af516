// The library picker filters and pages the whole content library on screen.

import type { LibraryAsset } from '../types';

export const LIBRARY_PAGE_SIZE = 12;

export interface LibraryPage {
  items: LibraryAsset[];
  total: number;
  pageCount: number;
}

export function libraryPage(all: readonly LibraryAsset[], search: string, type: string, page: number): LibraryPage {
  const needle = search.toLowerCase();
  const kept = all.filter(
    (item) => (!needle || (item.name ?? '').toLowerCase().includes(needle)) && (!type || item.type === type),
  );
  const start = (page - 1) * LIBRARY_PAGE_SIZE;
  return {
    items: kept.slice(start, start + LIBRARY_PAGE_SIZE),
    total: kept.length,
    pageCount: Math.max(1, Math.ceil(kept.length / LIBRARY_PAGE_SIZE)),
  };
}

/** "Showing 13-13 of 13" */
export function showingText(page: number, total: number): string {
  const first = (page - 1) * LIBRARY_PAGE_SIZE + 1;
  const last = Math.min(page * LIBRARY_PAGE_SIZE, total);
  return `Showing ${first}-${last} of ${total}`;
}

/** Badge colours of a content type (design tokens); anything else looks like an image. */
const badge = (type: string) => ({
  color: `var(--color-composer-type-${type}-text)`,
  background: `var(--color-composer-type-${type}-soft)`,
});
const TYPE_BADGES: Record<string, { color: string; background: string }> = {
  video: badge('video'),
  carousel: badge('carousel'),
};
const OTHER_BADGE = badge('image');

export function typeBadge(type: string | null | undefined): { color: string; background: string } {
  return (type && Object.hasOwn(TYPE_BADGES, type) && TYPE_BADGES[type]) || OTHER_BADGE;
}
