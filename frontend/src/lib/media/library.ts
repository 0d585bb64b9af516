// What the media library derives from its state: page count, title, the
// assets a search leaves on screen and the selection. Pure, so the view's
// rules are tested without a page.

import type { MediaAsset, MediaFolder } from '../types';

/**
 * Assets per page of the service's listing. The listing call sends no page
 * size, so this has to match the service; it only feeds the page count.
 */
export const PAGE_SIZE = 20;

/** What a card dragged onto a folder row carries: the JSON list of the asset ids it moves. */
export const ASSET_DRAG_TYPE = 'application/x-quorvel-assets';

/** The folder filter: every asset, or only those in no folder. */
export const ALL_FILES = -1;
export const UNFILED = 0;

/** Whether the listing for a folder filter and a type filter holds the asset. */
export function inListing(asset: Pick<MediaAsset, 'folder' | 'type'>, folder: number, type: string): boolean {
  const inFolder = folder === ALL_FILES || (folder === UNFILED ? asset.folder == null : asset.folder === folder);
  return inFolder && (type === '' || asset.type === type);
}

/** Pages of a listing of `total` assets; an empty listing still has one. */
export function pageCount(total: number): number {
  return Math.max(1, Math.ceil(Math.max(0, total) / PAGE_SIZE));
}

/** The heading of the listing: "All Files", "Unfiled" or the folder's name. */
export function folderTitle(current: number, folders: readonly MediaFolder[]): string {
  if (current === ALL_FILES) return 'All Files';
  if (current === UNFILED) return 'Unfiled';
  return folders.find((folder) => folder.id === current)?.name ?? 'Folder';
}

/** The assets whose name holds the search text, in lower case; all when it is empty. */
export function searchAssets<T extends Pick<MediaAsset, 'name'>>(assets: readonly T[], search: string): T[] {
  if (search === '') return [...assets];
  const needle = search.toLowerCase();
  return assets.filter((asset) => !!asset.name && asset.name.toLowerCase().includes(needle));
}

/** True when the selection holds as many ids as the page has assets. */
export function wholePageSelected(selection: ReadonlySet<number>, assets: readonly { id: number }[]): boolean {
  return assets.length > 0 && selection.size === assets.length;
}

/**
 * "Select all" / "Deselect all": empties a whole-page selection, otherwise
 * selects every asset of the page, those a search hides included.
 */
export function toggleAll(selection: ReadonlySet<number>, assets: readonly { id: number }[]): Set<number> {
  return wholePageSelected(selection, assets) ? new Set() : new Set(assets.map((asset) => asset.id));
}

/** The selection with `id` added, or removed when it was there. */
export function toggleOne(selection: ReadonlySet<number>, id: number): Set<number> {
  const next = new Set(selection);
  if (!next.delete(id)) next.add(id);
  return next;
}

/** "1 file", "3 files": singular only for exactly one. */
export function countOf(n: number, singular: string, plural = `${singular}s`): string {
  return `${n} ${n === 1 ? singular : plural}`;
}

/** The badge of an asset card. */
export const typeBadge = (type: string) => (type === 'video' ? 'VIDEO' : 'IMG');

/** What a card previews: a video's poster, otherwise the thumbnail or the file itself. */
export function previewSource(asset: Pick<MediaAsset, 'type' | 'url' | 'thumbnail_url'>): string {
  if (asset.type === 'video') return asset.thumbnail_url || '';
  return asset.thumbnail_url || asset.url || '';
}
