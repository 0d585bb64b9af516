// Folder arithmetic and ordering for the in-page file picker. Paths are the
// program's own (POSIX, absolute), as `BrowseDirectory` hands them out.

import type { FileInfo } from '../types';

/** The folder that holds `path`, or null at the root. */
export function parentFolder(path: string): string | null {
  const trimmed = path.replace(/\/+$/, '');
  if (trimmed === '') return null;
  const slash = trimmed.lastIndexOf('/');
  if (slash < 0) return null;
  return slash === 0 ? '/' : trimmed.slice(0, slash);
}

export interface Crumb {
  label: string;
  path: string;
}

/** "/home/ann/Pictures" as clickable steps: "/", "home", "ann", "Pictures". */
export function breadcrumbs(path: string): Crumb[] {
  const crumbs: Crumb[] = [{ label: '/', path: '/' }];
  let at = '';
  for (const part of path.split('/').filter(Boolean)) {
    at += `/${part}`;
    crumbs.push({ label: part, path: at });
  }
  return crumbs;
}

const byName = new Intl.Collator('en', { numeric: true, sensitivity: 'base' });

/** Folders first, then files, each by name the way people read them ("img2" before "img10"). */
export function sortEntries(entries: readonly FileInfo[]): FileInfo[] {
  return [...entries].sort((a, b) => Number(b.is_dir) - Number(a.is_dir) || byName.compare(a.name, b.name));
}

/**
 * A folder typed by the user as an absolute path: "~" and "~/..." start at
 * `home`; a relative path is taken from `current`. Returns null for empty input.
 */
export function resolveTypedFolder(typed: string, current: string, home: string | null): string | null {
  let text = typed.trim();
  if (text === '') return null;
  if (home && (text === '~' || text.startsWith('~/'))) text = home + text.slice(1);
  if (!text.startsWith('/')) text = `${current.replace(/\/+$/, '')}/${text}`;
  const parts: string[] = [];
  for (const part of text.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') parts.pop();
    else parts.push(part);
  }
  return `/${parts.join('/')}`;
}

const VIDEO_EXTENSION = /\.(mp4|mov|avi|mkv|webm|m4v)$/i;

/** Whether a listed file is a video, by its sniffed type or, failing that, its name. */
export function isVideoFile(file: Pick<FileInfo, 'name' | 'mime_type'>): boolean {
  return file.mime_type.startsWith('video/') || VIDEO_EXTENSION.test(file.name);
}
