// "Search all files": the library's listing read page by page, keeping the
// assets whose name holds the search text. The service has no name search,
// so this is the only way to find a file that is not on the page on screen;
// a cap keeps a huge library from being read to the end.

import type { APIResult, MediaAsset, PaginatedResponse } from '../types';
import { searchAssets } from './library';

/** Files read at most in one search; beyond it the user narrows the search instead. */
export const SEARCH_CAP = 2000;

export interface WholeSearchProgress {
  /** Files read so far. */
  scanned: number;
  /** Files in the library, as the newest page said. */
  total: number;
  /** Every match so far, in listing order. */
  matches: MediaAsset[];
  /** True once the cap stopped the search before the last page. */
  capped: boolean;
  /** True once the search ended (last page, cap, or a page that failed). */
  done: boolean;
  /** Why a page could not be read; the matches before it stay. */
  error?: string;
  /** True when the user stopped the search before its end. */
  stopped?: boolean;
}

export interface WholeSearchOptions {
  /** One page of the whole library (no folder, no type). */
  fetchPage: (page: number) => Promise<APIResult<PaginatedResponse<MediaAsset>>>;
  /** Called after every page, and once at the end with `done`. */
  onprogress: (progress: WholeSearchProgress) => void;
  /** True once the user cleared the search or left: nothing more is read or reported. */
  cancelled: () => boolean;
  cap?: number;
}

/** Reads the library until its last page or the cap; resolves with the last progress, or null when cancelled. */
export async function searchWholeLibrary(
  text: string,
  { fetchPage, onprogress, cancelled, cap = SEARCH_CAP }: WholeSearchOptions,
): Promise<WholeSearchProgress | null> {
  const progress: WholeSearchProgress = { scanned: 0, total: 0, matches: [], capped: false, done: false };
  const report = () => onprogress({ ...progress, matches: [...progress.matches] });
  for (let page = 1; ; page++) {
    let listing: APIResult<PaginatedResponse<MediaAsset>>;
    try {
      listing = await fetchPage(page);
    } catch (err) {
      listing = { success: false, error: err instanceof Error ? err.message : String(err) };
    }
    if (cancelled()) return null;
    if (!listing.success) {
      progress.error = listing.error || 'The service gave no reason.';
      break;
    }
    const results = listing.data?.results ?? [];
    progress.scanned += results.length;
    progress.total = Math.max(listing.data?.count ?? 0, progress.scanned);
    progress.matches.push(...searchAssets(results, text));
    if (!listing.data?.next || results.length === 0) break;
    if (progress.scanned >= cap) {
      progress.capped = true;
      break;
    }
    report();
  }
  progress.done = true;
  report();
  return progress;
}

const figure = new Intl.NumberFormat('en-GB');

/** The line under the results: how far the search got and what it found. */
export function progressLine({ scanned, total, matches, capped, done, error, stopped }: WholeSearchProgress): string {
  const found = `${figure.format(matches.length)} ${matches.length === 1 ? 'match' : 'matches'}`;
  if (!done) return `Searching all files… ${figure.format(scanned)} of ${figure.format(total)} checked, ${found} so far`;
  if (stopped) return `${found} in the first ${figure.format(scanned)} of ${figure.format(total)} files (stopped)`;
  if (error !== undefined) return `${found} in the first ${figure.format(scanned)} files; the rest could not be read: ${error}`;
  if (capped) {
    return `${found} in the first ${figure.format(scanned)} of ${figure.format(total)} files. The search stops at ${figure.format(SEARCH_CAP)} files: type more of the name to narrow it.`;
  }
  return `${found} in all ${figure.format(scanned)} files`;
}
