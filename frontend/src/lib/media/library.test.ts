import { describe, expect, it } from 'vitest';
import type { MediaFolder } from '../types';
import { countOf, folderTitle, inListing, pageCount, previewSource, searchAssets, toggleAll, toggleOne, wholePageSelected } from './library';

const folder = (id: number, name: string): MediaFolder => ({ id, name, color: '', asset_count: 0, order: 0 });

describe('media library', () => {
  it.each([
    [0, 1],
    [1, 1],
    [20, 1],
    [21, 2],
    [40, 2],
    [41, 3],
    [-5, 1],
  ])('a listing of %i assets has %i page(s)', (total, pages) => {
    expect(pageCount(total)).toBe(pages);
  });

  it.each([
    [-1, 'All Files'],
    [0, 'Unfiled'],
    [7, 'Brand shots'],
    [99, 'Folder'],
  ])('folder %i is titled %j', (current, title) => {
    expect(folderTitle(current, [folder(3, 'Clips'), folder(7, 'Brand shots')])).toBe(title);
  });

  it('searches names in lower case; a nameless asset never matches', () => {
    const assets = [
      { id: 1, name: 'Summer BEACH.jpg' },
      { id: 2, name: 'beach-clip.mp4' },
      { id: 3, name: '' },
      { id: 4, name: 'mountain.png' },
    ];
    expect(searchAssets(assets, 'Beach').map((a) => a.id)).toEqual([1, 2]);
    expect(searchAssets(assets, 'zzz')).toEqual([]);
    // The text is not trimmed: a space matches only names that hold one.
    expect(searchAssets(assets, ' ').map((a) => a.id)).toEqual([1]);
    expect(searchAssets(assets, '').map((a) => a.id)).toEqual([1, 2, 3, 4]);
  });

  it('selects the whole page, hidden assets included, and deselects it again', () => {
    const page = [{ id: 1 }, { id: 2 }, { id: 3 }];
    // A search hides 2 and 3; "Select all" still takes the page.
    const all = toggleAll(new Set([1]), page);
    expect([...all].sort()).toEqual([1, 2, 3]);
    expect(wholePageSelected(all, page)).toBe(true);
    expect(toggleAll(all, page).size).toBe(0);
    // One card clicked away: "Select all" again, not "Deselect all".
    const partial = toggleOne(all, 2);
    expect([...partial].sort()).toEqual([1, 3]);
    expect(wholePageSelected(partial, page)).toBe(false);
    expect(wholePageSelected(toggleOne(partial, 2), page)).toBe(true);
    expect(wholePageSelected(new Set(), [])).toBe(false);
  });

  it('counts in the singular only for one', () => {
    expect([0, 1, 2].map((n) => countOf(n, 'file'))).toEqual(['0 files', '1 file', '2 files']);
  });

  it('previews a video by its poster only, anything else by thumbnail or file', () => {
    expect(previewSource({ type: 'video', url: 'v.mp4', thumbnail_url: '' })).toBe('');
    expect(previewSource({ type: 'video', url: 'v.mp4', thumbnail_url: 't.jpg' })).toBe('t.jpg');
    expect(previewSource({ type: 'image', url: 'i.png', thumbnail_url: '' })).toBe('i.png');
    expect(previewSource({ type: '', url: 'i.png', thumbnail_url: 't.jpg' })).toBe('t.jpg');
  });

  it.each([
    // asset folder, asset type, shown folder, shown type, in the listing
    [null, 'image', -1, '', true],
    [3, 'video', -1, 'image', false],
    [null, 'image', 0, '', true],
    [3, 'image', 0, '', false],
    [3, 'image', 3, 'image', true],
    [4, 'image', 3, '', false],
  ])('an asset in folder %j of type %j is in the listing of folder %i, type %j: %s', (folder, type, shown, shownType, holds) => {
    expect(inListing({ folder, type }, shown, shownType)).toBe(holds);
  });
});
