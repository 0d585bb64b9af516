import { afterEach, describe, expect, it } from 'vitest';
import { createBridge, setBridge } from '../bridge';
import { toastState } from '../stores/toasts';
import type { Notification } from '../types';
import {
  forgetNotifications,
  newestFirst,
  notifications,
  openNotifications,
  postOutcomesSince,
  refreshUnread,
  unreadCountOf,
} from './notifications.svelte';
import { calendarDayOf, calendarTarget, localDayKey } from './target';
import { notificationKind } from './kinds';

const note = (id: number, title: string, type: string, createdAt: string, isRead = false): Notification => ({
  id,
  title,
  message: `${title} ${id}`,
  type,
  is_read: isRead,
  created_at: createdAt,
});
const local = (y: number, m: number, d: number, h = 12) => new Date(y, m - 1, d, h).toISOString();

describe('unread count', () => {
  it.each([
    [{ unread_count: 4 }, 4],
    [{ count: 2 }, 2],
    [{ unread: 1, total: 9 }, 1],
    [{ pending: 7 }, 7],
    [{ a: 1, b: 2 }, 0],
    [{}, 0],
    [null, 0],
    [{ unread_count: -3 }, 0],
  ])('%j counts %i', (counts, expected) => {
    expect(unreadCountOf(counts as Record<string, number> | null)).toBe(expected);
  });
});

describe('desktop notifications for posts', () => {
  const list = [
    note(7, 'Post failed', 'error', local(2026, 12, 15, 9)),
    note(9, 'Post published', 'success', local(2026, 12, 16, 1)),
    note(8, 'Weekly summary', 'info', local(2026, 12, 15, 10)),
    note(5, 'Post published', 'success', local(2026, 12, 14)),
    note(10, 'Post published', 'success', local(2026, 12, 16, 2), true),
  ];

  it('announces unread post outcomes above the last id seen, oldest first, each for its local day', () => {
    expect(postOutcomesSince(list, 6)).toEqual([
      { title: 'Post failed', body: 'Post failed 7', target: 'calendar:2026-12-15' },
      { title: 'Post published', body: 'Post published 9', target: 'calendar:2026-12-16' },
    ]);
    expect(postOutcomesSince(list, 10)).toEqual([]);
  });

  it('ignores other notifications, even of the same type', () => {
    expect(postOutcomesSince([note(3, 'Two-factor sign-in on', 'success', local(2026, 12, 15))], 0)).toEqual([]);
  });

  it('sorts newest first, the higher id first at the same time', () => {
    const same = local(2026, 12, 15);
    const sorted = newestFirst([note(1, 'a', 'info', same), note(3, 'b', 'info', local(2026, 12, 16)), note(2, 'c', 'info', same)]);
    expect(sorted.map((n) => n.id)).toEqual([3, 2, 1]);
  });
});

describe('notification targets', () => {
  it('names the local day of a time and reads it back', () => {
    const late = new Date(2026, 11, 15, 23, 59);
    expect(localDayKey(late)).toBe('2026-12-15');
    expect(calendarTarget(late.toISOString())).toBe('calendar:2026-12-15');
    expect(calendarTarget('')).toBe('');
    const day = calendarDayOf('calendar:2026-12-15');
    expect(day && [day.getFullYear(), day.getMonth(), day.getDate(), day.getHours()]).toEqual([2026, 11, 15, 0]);
  });

  it.each(['calendar:2026-02-30', 'calendar:2026-13-01', 'calendar:26-12-15', 'media:2026-12-15', '', null, 42])(
    'refuses %j',
    (target) => {
      expect(calendarDayOf(target)).toBeNull();
    },
  );

  it('gives unknown types the look of "info"', () => {
    expect(notificationKind('error').tone).toBe('error');
    expect(notificationKind('digest')).toBe(notificationKind('info'));
    expect(notificationKind(undefined).tone).toBe('info');
  });
});

// The program as a table of answers by operation; a function answer sees the
// arguments, an Error answer rejects the call. Every call is written down.
function fakeProgram(answers: Record<string, unknown>) {
  const calls: Array<[string, unknown[]]> = [];
  setBridge(
    createBridge({
      async call(op, args) {
        calls.push([op, args]);
        const answer = typeof answers[op] === 'function' ? (answers[op] as () => unknown)() : answers[op];
        if (answer instanceof Error) throw answer;
        return answer ?? { success: false, error: `unknown operation: ${op}` };
      },
      listen() {},
    }),
  );
  return calls;
}

const ops = (calls: Array<[string, unknown[]]>) => calls.map(([op]) => op);

describe('the bell against the program', () => {
  afterEach(() => {
    setBridge(null);
    forgetNotifications();
  });

  it('opening the panel marks everything read and empties the count', async () => {
    const list = [note(1, 'Weekly summary', 'info', local(2026, 12, 15))];
    const calls = fakeProgram({
      GetUnreadNotificationCount: { success: true, data: { unread_count: 1 } },
      GetNotifications: { success: true, data: list },
      MarkNotificationsRead: { success: true },
    });
    await refreshUnread();
    expect(notifications.unread).toBe(1);
    await openNotifications();
    expect(ops(calls)).toContain('MarkNotificationsRead');
    expect(notifications.unread).toBe(0);
    expect(notifications.items.map((n) => n.is_read)).toEqual([false]); // still marked for this opening
  });

  it.each([
    ['refused', { success: false, error: 'Service unavailable' }, 'Service unavailable'],
    ['refused without a text', { success: false }, 'Failed to mark notifications as read'],
    ['failed outright', new Error('not connected'), 'Failed to mark notifications as read'],
  ])('a mark that is %s keeps the count and says so', async (_, answer, message) => {
    fakeProgram({
      GetUnreadNotificationCount: { success: true, data: { unread_count: 2 } },
      GetNotifications: { success: true, data: [note(4, 'Post failed', 'error', local(2026, 12, 15))] },
      MarkNotificationsRead: answer,
    });
    await refreshUnread();
    const before = toastState.list.length;
    await openNotifications();
    expect(notifications.unread).toBe(2);
    expect(toastState.list.slice(before).map((toast) => [toast.type, toast.message])).toEqual([['error', message]]);
  });

  it('a list that cannot be read is shown as such and marks nothing', async () => {
    const calls = fakeProgram({ GetNotifications: { success: false, error: 'Upgrade required' } });
    await openNotifications();
    expect(notifications.loadError).toBe('Upgrade required');
    expect(ops(calls)).not.toContain('MarkNotificationsRead');
  });

  it('announces a post outcome that arrives after the first look, and a missing desktop side stays silent', async () => {
    let count = 0;
    let list = [note(20, 'Post published', 'success', local(2026, 12, 14))];
    const calls = fakeProgram({
      GetUnreadNotificationCount: () => ({ success: true, data: { unread_count: count } }),
      GetNotifications: () => ({ success: true, data: list }),
      ShowDesktopNotification: new Error('unknown operation: ShowDesktopNotification'),
    });
    await refreshUnread(); // the first look: what is there already is not news
    count = 1;
    list = [note(21, 'Post failed', 'error', local(2026, 12, 15, 9)), ...list];
    await refreshUnread();
    await refreshUnread(); // the same count again: nothing new to tell
    const shown = calls.filter(([op]) => op === 'ShowDesktopNotification').map(([, args]) => args);
    expect(shown).toEqual([['Post failed', 'Post failed 21', 'calendar:2026-12-15']]);
  });
});
