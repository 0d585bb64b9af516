// How the month's posts and holidays are laid out: by local day, by batch,
// narrowed by the platform chips.

import type { CalendarPost, Holiday } from '../types';
import { PLATFORM_IDS, canonicalPlatform, platformLook, platformName } from '../platforms';
import { statusLook } from '../status';
import { shorten } from '../format/text';
import { formatTime } from '../format/dates';
import type { MonthRef } from './month';

/** The platform chips, in order: "All" ("") and one per platform. */
export const PLATFORM_FILTERS: readonly { value: string; label: string }[] = [
  { value: '', label: 'All' },
  ...PLATFORM_IDS.map((id) => ({ value: id, label: platformName(id) })),
];

/** Whether the chip `filter` shows `platform` ("x" is shown under X's chip). */
export function passesFilter(platform: string, filter: string): boolean {
  return !filter || canonicalPlatform(platform) === filter;
}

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
    if (!passesFilter(post.platform, filter)) continue;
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

/** What every row of a day cell shows and says, batch or lone post. */
interface CellRowText {
  key: string;
  /** The (first) post's time, "09:30". */
  time: string;
  /** The start of the (first) post's caption, or its platform's name. */
  caption: string;
  /** The row's accessible name: platforms, time and caption start. */
  label: string;
  /** The post a click on the row opens: the lone post, or the batch's first. */
  post: CalendarPost;
}

/** A batch in a day cell: its platforms' dots and how many more it holds. */
export interface CellBatchRow extends CellRowText {
  batch: true;
  dots: string[];
  extra: number;
}

/** A lone post in a day cell, with its colours and shortened caption worked out. */
export interface CellPostRow extends CellRowText {
  batch: false;
  movable: boolean;
  border: string;
  dot: string;
  statusDot: string;
}

export type CellRow = CellBatchRow | CellPostRow;

/** What a day cell draws: its first groups as rows, and how many groups it leaves out. */
export interface CellRows {
  rows: CellRow[];
  more: number;
}

const NO_ROWS: CellRows = { rows: [], more: 0 };

/** How much of a caption a day cell shows; the row's name reads a little more. */
export const CELL_CAPTION_CHARS = 20;
const LABEL_CAPTION_CHARS = 40;

// The time, caption start and name of the row a group's first post leads.
function rowText(group: PostGroup): CellRowText {
  const post = group.posts[0];
  const time = formatTime(post.scheduled_at);
  const platforms = group.posts.map((p) => platformName(p.platform)).join(', ');
  const what = isBatch(group) ? `Batch of ${group.posts.length}: ${platforms}` : `${platforms}, ${statusLook(post.status).label}`;
  const about = shorten(post.caption, LABEL_CAPTION_CHARS);
  return {
    key: group.key,
    time,
    caption: shorten(post.caption || platformName(post.platform), CELL_CAPTION_CHARS),
    label: [what, time, about].filter(Boolean).join(', '),
    post,
  };
}

// A month holds some thirty of these; working each row out here, once, keeps
// the cells to plain values and spares each a pass of look-ups while drawing.
function cellRow(group: PostGroup): CellRow {
  if (isBatch(group)) {
    const shown = group.posts.slice(0, SHOWN_BATCH_DOTS);
    return {
      ...rowText(group),
      batch: true,
      dots: shown.map((post) => platformLook(post.platform).dot),
      extra: group.posts.length - shown.length,
    };
  }
  const post = group.posts[0];
  const look = platformLook(post.platform);
  return {
    ...rowText(group),
    batch: false,
    movable: isCancellable(post),
    border: look.border,
    dot: look.dot,
    statusDot: statusLook(post.status).dot,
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
