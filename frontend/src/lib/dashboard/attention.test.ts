import { describe, expect, it } from 'vitest';
import type { CalendarPost, SocialAccount } from '../types';
import { expiredAccounts, failedRecently, failedWindowMonths } from './attention';

const post = (id: number, status: string, scheduledAt: string) =>
  ({ id, status, platform: 'tiktok', scheduled_at: scheduledAt }) as CalendarPost;

describe('needs attention', () => {
  const now = new Date('2026-03-04T12:00:00Z');

  it('lists the posts that failed within the last seven days, newest first', () => {
    const posts = [
      post(1, 'failed', '2026-02-25T11:59:59Z'), // just over seven days ago
      post(2, 'failed', '2026-02-25T12:00:00Z'), // exactly seven days ago
      post(3, 'published', '2026-03-03T09:00:00Z'),
      post(4, 'failed', '2026-03-03T09:00:00Z'),
      post(5, 'failed', '2026-03-05T09:00:00Z'), // not due yet
      post(6, 'failed', ''),
      post(7, 'failed', '2026-03-03T09:00:00Z'),
    ];
    expect(failedRecently(posts, now).map((p) => p.id)).toEqual([7, 4, 2]);
  });

  it.each([
    ['a week inside one month', '2026-03-20T12:00:00Z', ['2026-03']],
    ['a week reaching into the month before', '2026-03-04T12:00:00Z', ['2026-02', '2026-03']],
    ['a week reaching into the year before', '2026-01-03T00:00:00Z', ['2025-12', '2026-01']],
  ])('reads %s', (_, at, keys) => {
    expect(failedWindowMonths(new Date(at))).toEqual(keys);
  });

  it('flags the accounts whose connection has expired', () => {
    const accounts = [
      { id: 1, is_token_expired: false },
      { id: 2, is_token_expired: true },
      { id: 3, is_token_expired: true },
    ] as SocialAccount[];
    expect(expiredAccounts(accounts).map((a) => a.id)).toEqual([2, 3]);
    expect(expiredAccounts(null)).toEqual([]);
  });
});
