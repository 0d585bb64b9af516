// What the quick switcher (Ctrl+K) offers: every page, then every brand, and
// how typed text narrows them.

import type { PageEntry, PageId } from './pages';
import type { Brand } from './types';

export type SwitchEntry =
  | { kind: 'page'; key: string; label: string; page: PageId; current: boolean }
  | { kind: 'brand'; key: string; label: string; brand: Brand; current: boolean };

export function switcherEntries(
  pages: readonly PageEntry[],
  currentPage: PageId,
  brands: readonly Brand[],
  activeBrandId: number | null | undefined,
): SwitchEntry[] {
  return [
    ...pages.map((page) => ({
      kind: 'page' as const,
      key: `page:${page.id}`,
      label: page.label,
      page: page.id,
      current: page.id === currentPage,
    })),
    ...brands.map((brand) => ({
      kind: 'brand' as const,
      key: `brand:${brand.id}`,
      label: brand.name || 'Unnamed brand',
      brand,
      current: brand.id === activeBrandId,
    })),
  ];
}

/** The entries whose label holds every word typed, in any case and order. */
export function filterEntries(entries: readonly SwitchEntry[], query: string): SwitchEntry[] {
  const words = query.toLocaleLowerCase('en-GB').split(/\s+/).filter(Boolean);
  return entries.filter((entry) => {
    const label = entry.label.toLocaleLowerCase('en-GB');
    return words.every((word) => label.includes(word));
  });
}
