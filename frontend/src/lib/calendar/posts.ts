// How the month's posts and holidays are laid out: by local day, by batch,
// narrowed by the platform chips.

import type { CalendarPost, Holiday } from '../types';
import { platformLook } from '../platforms';
import { statusLook } from '../status';
import { shorten } from '../format/text';
import type { MonthRef } from './month';

/** The platform chips, in order; "" shows every platform (twitter has no chip). */
export const PLATFORM_FILTERS: readonly { value: string; label: string }[] = [
  { value: '', label: 'All' },
  { value: 'instagram', label: 'Instagram' },
  { value: 'facebook', label: 'Facebook' },
  { value: 'tiktok', label: 'TikTok' },
  { value: 'youtube', label: 'YouTube' },
  { value: 'linkedin', label: 'LinkedIn' },
];

const CANCELLABLE = new Set(['scheduled', 'pending']);

/** Only posts that have not gone out yet can be deleted, moved or edited. */
export function isCancellable(post: Pick<CalendarPost, 'status'>): boolean {
  return CANCELLABLE.has(post.status);
}

/**
 * The shown month's posts under their local day, each day in the order
 * received. A post whose local date lies in another month is left out: it
 * belongs to that month's grid, not to the same day number of this one.
 */
export function postsByDay(posts: readonly CalendarPost[], filter: string, ref: MonthRef): Map<number, CalendarPost[]> {
  const byDay = new Map<number, CalendarPost[]>();
  for (const post of posts) {
    if (filter && post.platform !== filter) continue;
    const when = new Date(post.scheduled_at);
    if (Number.isNaN(when.getTime()) || when.getFullYear() !== ref.year || when.getMonth() !== ref.month) continue;
    const day = when.getDate();
    const list = byDay.get(day);
    if (list) list.push(post);
    else byDay.set(day, [post]);
  }
  return byDay;
}

/** Holidays under the day read from their "YYYY-MM-DD" date, in the order received. */
export function holidaysByDay(holidays: readonly Holiday[]): Map<number, Holiday[]> {
  const byDay = new Map<number, Holiday[]>();
  for (const holiday of holidays) {
    const day = Number.parseInt((holiday.date ?? '').split('-')[2] ?? '', 10);
    if (!Number.isFinite(day)) continue;
    byDay.set(day, [...(byDay.get(day) ?? []), holiday]);
  }
  return byDay;
}

export interface PostGroup {
  /** Unique within a day: the batch id, or the lone post's id. */
  key: string;
  batchId: string;
  posts: CalendarPost[];
}

/**
 * A day's posts gathered by batch. A batch's group stands where its first
 * post stood; a post without a batch is a group of its own.
 */
export function groupPosts(posts: readonly CalendarPost[]): PostGroup[] {
  const groups: PostGroup[] = [];
  const byBatch = new Map<string, PostGroup>();
  for (const post of posts) {
    const batchId = post.batch_id ?? '';
    const existing = batchId ? byBatch.get(batchId) : undefined;
    if (existing) {
      existing.posts.push(post);
      continue;
    }
    const group = { key: batchId ? `batch:${batchId}` : `post:${post.id}`, batchId, posts: [post] };
    groups.push(group);
    if (batchId) byBatch.set(batchId, group);
  }
  return groups;
}

export const isBatch = (group: PostGroup) => group.posts.length > 1;

/** How many groups a day cell shows before "+N more", and how many dots a batch row shows before "+N". */
export const SHOWN_GROUPS = 3;
export const SHOWN_BATCH_DOTS = 4;

/** A batch in a day cell: its platforms' dots and how many more it holds. */
export interface CellBatchRow {
  key: string;
  batch: true;
  dots: string[];
  extra: number;
}

/** A lone post in a day cell, with its colours and shortened caption worked out. */
export interface CellPostRow {
  key: string;
  batch: false;
  post: CalendarPost;
  movable: boolean;
  border: string;
  dot: string;
  statusDot: string;
  caption: string;
}

export type CellRow = CellBatchRow | CellPostRow;

/** What a day cell draws: its first groups as rows, and how many groups it leaves out. */
export interface CellRows {
  rows: CellRow[];
  more: number;
}

const NO_ROWS: CellRows = { rows: [], more: 0 };

// A month holds some thirty of these; working each row out here, once, keeps
// the cells to plain values and spares each a pass of look-ups while drawing.
function cellRow(group: PostGroup): CellRow {
  if (isBatch(group)) {
    const shown = group.posts.slice(0, SHOWN_BATCH_DOTS);
    return {
      key: group.key,
      batch: true,
      dots: shown.map((post) => platformLook(post.platform).dot),
      extra: group.posts.length - shown.length,
    };
  }
  const post = group.posts[0];
  const look = platformLook(post.platform);
  return {
    key: group.key,
    batch: false,
    post,
    movable: isCancellable(post),
    border: look.border,
    dot: look.dot,
    statusDot: statusLook(post.status).dot,
    caption: shorten(post.caption || post.platform, 20),
  };
}

/** A day's rows as its cell shows them: three groups at most, the rest counted. */
export function cellRows(posts: readonly CalendarPost[] | undefined): CellRows {
  if (!posts?.length) return NO_ROWS;
  const groups = groupPosts(posts);
  return {
    rows: groups.slice(0, SHOWN_GROUPS).map(cellRow),
    more: Math.max(0, groups.length - SHOWN_GROUPS),
  };
}

export function hasCancellable(posts: readonly CalendarPost[]): boolean {
  return posts.some(isCancellable);
}

const VIDEO_ADDRESS = /\.(mp4|mov|webm|avi|mkv|m4v)/i;

/** Judged by the address alone, as the service gives no media type. */
export function looksLikeVideo(url: string | null | undefined): boolean {
  return VIDEO_ADDRESS.test(url ?? '');
}

/** Tags joined by single blanks; a plain text is shown as it is. */
export function hashtagsText(hashtags: readonly string[] | string | null | undefined): string {
  if (!hashtags) return '';
  return typeof hashtags === 'string' ? hashtags : hashtags.join(' ');
}

/** "3 posts", "1 post", with " - <holiday>" when the day has one. */
export function dayCountLine(count: number, holiday?: Holiday): string {
  const posts = `${count} post${count === 1 ? '' : 's'}`;
  return holiday ? `${posts} - ${holiday.name}` : posts;
}
