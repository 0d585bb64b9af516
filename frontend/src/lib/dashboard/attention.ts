// What the dashboard asks the user to look at: posts that failed in the last
// days, and social accounts whose sign-in has run out and must be connected
// again before they can post.

import { api } from '../api';
import { parseDate } from '../format/dates';
import type { CalendarPost, SocialAccount } from '../types';

/** How far back a failed post still needs the user's attention. */
export const FAILED_WINDOW_DAYS = 7;
const DAY_MS = 86_400_000;

export interface Attention {
  failed: CalendarPost[];
  expired: SocialAccount[];
}

const monthKeyUtc = (date: Date) =>
  `${String(date.getUTCFullYear()).padStart(4, '0')}-${String(date.getUTCMonth() + 1).padStart(2, '0')}`;

/** The service months (filed by UTC) that hold the window before `now`; oldest first. */
export function failedWindowMonths(now: Date): string[] {
  const keys = [monthKeyUtc(new Date(now.getTime() - FAILED_WINDOW_DAYS * DAY_MS)), monthKeyUtc(now)];
  return keys[0] === keys[1] ? [keys[1]] : keys;
}

/** The posts that failed and were due within the window before `now`, newest first. */
export function failedRecently(posts: readonly CalendarPost[], now: Date): CalendarPost[] {
  const from = now.getTime() - FAILED_WINDOW_DAYS * DAY_MS;
  const due = (post: CalendarPost) => parseDate(post.scheduled_at)?.getTime() ?? Number.NaN;
  return posts
    .filter((post) => post.status === 'failed' && due(post) >= from && due(post) <= now.getTime())
    .sort((a, b) => due(b) - due(a) || b.id - a.id);
}

/** Accounts whose connection has expired, in the order received. */
export function expiredAccounts(accounts: readonly SocialAccount[] | null | undefined): SocialAccount[] {
  return (accounts ?? []).filter((account) => account.is_token_expired);
}

/**
 * Reads what needs attention. A call that fails leaves its part empty: the
 * card is a help, and the rest of the dashboard says when the service is away.
 */
export async function loadAttention(now = new Date()): Promise<Attention> {
  const settle = <T>(call: () => Promise<{ success: boolean; data?: T | null }>) =>
    call().then(
      (result) => (result.success ? (result.data ?? null) : null),
      () => null,
    );
  const [accounts, months] = await Promise.all([
    settle(() => api.GetConnectedAccounts()),
    Promise.all(failedWindowMonths(now).map((key) => settle(() => api.GetCalendarPosts(key)))),
  ]);
  const posts = months.flatMap((list) => list ?? []);
  return { failed: failedRecently(posts, now), expired: expiredAccounts(accounts) };
}
