import { describe, expect, it } from 'vitest';
import type { APIResult, MediaAsset, PaginatedResponse } from '../types';
import { progressLine, searchWholeLibrary, type WholeSearchProgress } from './wholeSearch';

const asset = (id: number, name: string) => ({ id, name }) as MediaAsset;

/** A library of `size` assets named file-<id>, `pageSize` a page, with "beach" in the names of `beaches`. */
function library(size: number, beaches: number[], pageSize = 20) {
  const all = Array.from({ length: size }, (_, i) => asset(i + 1, beaches.includes(i + 1) ? `Beach-${i + 1}.jpg` : `file-${i + 1}.png`));
  const asked: number[] = [];
  const fetchPage = async (page: number): Promise<APIResult<PaginatedResponse<MediaAsset>>> => {
    asked.push(page);
    const results = all.slice((page - 1) * pageSize, page * pageSize);
    const next = page * pageSize < size ? `?page=${page + 1}` : '';
    return { success: true, data: { count: size, next, previous: '', results } };
  };
  return { fetchPage, asked };
}

async function run(lib: ReturnType<typeof library>, options: { cap?: number; cancelAfter?: number } = {}) {
  const reports: WholeSearchProgress[] = [];
  const last = await searchWholeLibrary('BEACH', {
    fetchPage: lib.fetchPage,
    onprogress: (progress) => reports.push(progress),
    cancelled: () => options.cancelAfter !== undefined && lib.asked.length >= options.cancelAfter,
    cap: options.cap,
  });
  return { last, reports };
}

describe('searching the whole library', () => {
  it.each([
    // size, beaches, cap, pages read, matches, capped
    [0, [], 2000, [1], [], false],
    [20, [3], 2000, [1], [3], false],
    [45, [2, 21, 45], 2000, [1, 2, 3], [2, 21, 45], false],
    // The cap stops after the page that reached it; a match beyond stays unfound.
    [100, [5, 61], 60, [1, 2, 3], [5], true],
    // A library exactly as big as the cap is read to its end.
    [60, [59], 60, [1, 2, 3], [59], false],
  ])('%i files, beaches at %j, cap %i', async (size, beaches, cap, pages, matches, capped) => {
    const lib = library(size, beaches);
    const { last, reports } = await run(lib, { cap });
    expect(lib.asked).toEqual(pages);
    expect(last?.matches.map((a) => a.id)).toEqual(matches);
    expect(last?.capped).toBe(capped);
    expect(last?.done).toBe(true);
    // One report a page, the last one marked done, the scanned figure growing.
    expect(reports).toHaveLength(pages.length);
    expect(reports.map((r) => r.done)).toEqual(pages.map((_, i) => i === pages.length - 1));
    expect(reports.at(-1)?.scanned).toBe(Math.min(size, pages.length * 20));
  });

  it('stops reading and reporting once cancelled', async () => {
    const lib = library(100, [90]);
    const { last, reports } = await run(lib, { cancelAfter: 2 });
    expect(last).toBeNull();
    expect(lib.asked).toEqual([1, 2]);
    expect(reports).toHaveLength(1);
  });

  it('keeps the matches found before a page that failed, and says why', async () => {
    const lib = library(60, [1, 50]);
    const fetchPage = async (page: number) =>
      page === 2 ? ({ success: false, error: 'API error: 502' } as APIResult<PaginatedResponse<MediaAsset>>) : lib.fetchPage(page);
    const last = await searchWholeLibrary('beach', { fetchPage, onprogress: () => {}, cancelled: () => false });
    expect(last).toMatchObject({ done: true, error: 'API error: 502', scanned: 20 });
    expect(last?.matches.map((a) => a.id)).toEqual([1]);
  });

  it.each([
    [{ scanned: 40, total: 45, matches: [asset(1, 'a')], capped: false, done: false }, 'Searching all files… 40 of 45 checked, 1 match so far'],
    [{ scanned: 45, total: 45, matches: [], capped: false, done: true }, '0 matches in all 45 files'],
    [
      { scanned: 2000, total: 3500, matches: [asset(1, 'a'), asset(2, 'b')], capped: true, done: true },
      '2 matches in the first 2,000 of 3,500 files. The search stops at 2,000 files: type more of the name to narrow it.',
    ],
    [{ scanned: 60, total: 3500, matches: [], capped: false, done: true, stopped: true }, '0 matches in the first 60 of 3,500 files (stopped)'],
  ])('says %j as %j', (progress, line) => {
    expect(progressLine(progress)).toBe(line);
  });
});
