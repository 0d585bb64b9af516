import { describe, expect, it } from 'vitest';
import type { FileInfo } from '../types';
import { breadcrumbs, parentFolder, resolveTypedFolder, sortEntries } from './browse';

const entry = (name: string, is_dir = false): FileInfo => ({ name, path: `/x/${name}`, size: 1, is_dir, mime_type: '' });

describe('file picker paths', () => {
  it.each([
    ['/home/ann/Pictures', '/home/ann'],
    ['/home/ann/', '/home'],
    ['/home', '/'],
    ['/', null],
  ])('the parent of %j is %j', (path, parent) => {
    expect(parentFolder(path)).toBe(parent);
  });

  it('breaks a path into steps that lead back to it', () => {
    expect(breadcrumbs('/home/ann')).toEqual([
      { label: '/', path: '/' },
      { label: 'home', path: '/home' },
      { label: 'ann', path: '/home/ann' },
    ]);
    expect(breadcrumbs('/')).toEqual([{ label: '/', path: '/' }]);
  });

  it('lists folders first, then files, in natural name order', () => {
    const sorted = sortEntries([entry('img10.png'), entry('Zoo', true), entry('img2.png'), entry('album', true), entry('B.jpg')]);
    expect(sorted.map((e) => e.name)).toEqual(['album', 'Zoo', 'B.jpg', 'img2.png', 'img10.png']);
  });

  it.each([
    ['/srv/media/', '/srv/media'],
    ['~', '/home/ann'],
    ['~/Videos/../Pictures', '/home/ann/Pictures'],
    ['clips', '/data/clips'],
    ['..', '/'],
    ['/../..', '/'],
    ['   ', null],
  ])('typed %j goes to %j', (typed, folder) => {
    expect(resolveTypedFolder(typed, '/data', '/home/ann')).toBe(folder);
  });
});
