import { afterEach, describe, expect, it, vi } from 'vitest';
import { createBridge, setBridge } from '../bridge';
import { toastState } from '../stores/toasts';
import type { Notification } from '../types';
import {
  forgetNotifications,
  newCount,
  newestFirst,
  notifications,
  onPostOutcome,
  openNotifications,
  postOutcomesSince,
  refreshUnread,
  unreadCountOf,
} from './notifications.svelte';
import { calendarDayOf, calendarTarget, localDayKey, panelTargetDay } from './target';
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

  it('leads a post outcome in the panel to the day it was written; other notifications nowhere', () => {
    const day = panelTargetDay(note(1, 'Post failed', 'error', local(2026, 12, 15, 23)));
    expect(day && [day.getFullYear(), day.getMonth(), day.getDate()]).toEqual([2026, 11, 15]);
    expect(panelTargetDay(note(2, 'Post published', 'success', local(2026, 12, 15)))).not.toBeNull();
    expect(panelTargetDay(note(3, 'Weekly summary', 'info', local(2026, 12, 15)))).toBeNull();
    expect(panelTargetDay(note(4, 'Post failed', 'error', ''))).toBeNull();
  });

  it('gives unknown types the look of "info"', () => {
    expect(notificationKind('error').tone).toBe('error');
    expect(notificationKind('digest')).toBe(notificationKind('info'));
    expect(notificationKind(undefined).tone).toBe('info');
  });
});

describe('new since the last seen id', () => {
  const list = [
    note(4, 'a', 'info', local(2026, 12, 14)),
    note(5, 'b', 'info', local(2026, 12, 15)),
    note(6, 'c', 'info', local(2026, 12, 16), true), // read on the service's web pages
    note(7, 'd', 'info', local(2026, 12, 17)),
  ];

  it.each([
    [0, 3],
    [4, 2],
    [5, 1],
    [6, 1],
    [7, 0],
    [99, 0],
  ])('seen up to %i: %i new', (seen, expected) => {
    expect(newCount(list, seen)).toBe(expected);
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
        const answer = typeof answers[op] === 'function' ? (answers[op] as (...a: unknown[]) => unknown)(...args) : answers[op];
        if (answer instanceof Error) throw answer;
        return answer ?? { success: false, error: `unknown operation: ${op}` };
      },
      listen() {},
    }),
  );
  return calls;
}

const ops = (calls: Array<[string, unknown[]]>) => calls.map(([op]) => op);
const argsOf = (calls: Array<[string, unknown[]]>, name: string) => calls.filter(([op]) => op === name).map(([, args]) => args);

// A program that keeps the seen id as the real one does, per user.
function keptSeen(initial = 0) {
  let seen = initial;
  return {
    GetLastSeenNotification: () => ({ success: true, data: seen }),
    SetLastSeenNotification: (id: unknown) => {
      seen = id as number;
      return { success: true };
    },
    get seen() {
      return seen;
    },
  };
}

describe('the bell against the program', () => {
  afterEach(() => {
    setBridge(null);
    forgetNotifications();
    vi.restoreAllMocks();
  });

  const three = [
    note(1, 'Weekly summary', 'info', local(2026, 12, 13)),
    note(2, 'Post failed', 'error', local(2026, 12, 14)),
    note(3, 'Weekly summary', 'info', local(2026, 12, 15)),
  ];

  it('counts what is above the kept seen id, not the service\'s unread count', async () => {
    const kept = keptSeen(1);
    fakeProgram({
      ...kept,
      GetUnreadNotificationCount: { success: true, data: { unread_count: 3 } },
      GetNotifications: { success: true, data: three },
    });
    await refreshUnread();
    expect(notifications.unread).toBe(2);
  });

  it('opening the panel clears the badge without asking the service, keeps the newest id and marks what was new', async () => {
    const kept = keptSeen(1);
    const calls = fakeProgram({
      ...kept,
      GetUnreadNotificationCount: { success: true, data: { unread_count: 3 } },
      GetNotifications: { success: true, data: three },
    });
    await refreshUnread();
    await openNotifications();
    expect(notifications.unread).toBe(0);
    expect(argsOf(calls, 'SetLastSeenNotification')).toEqual([[3]]);
    expect(ops(calls).filter((op) => /^(Mark|Read)/.test(op))).toEqual([]);
    // Marked new for this opening: those above the id seen before it.
    expect(notifications.items.map((n) => [n.id, notifications.isNew(n)])).toEqual([
      [3, true],
      [2, true],
      [1, false],
    ]);

    // The service still counts 3 unread: the badge stays clear, and after a
    // sign-out and back in the kept id still holds.
    forgetNotifications();
    await refreshUnread();
    expect(notifications.unread).toBe(0);
    await openNotifications();
    expect(notifications.items.some((n) => notifications.isNew(n))).toBe(false);
    expect(argsOf(calls, 'SetLastSeenNotification')).toEqual([[3]]); // nothing newer to keep
  });

  it.each([
    ['refuses', { success: false, error: 'unknown operation: GetLastSeenNotification' }],
    ['fails outright', new Error('not connected')],
  ])('when the program %s to say what was seen, this run remembers it', async (_, answer) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const calls = fakeProgram({
      GetLastSeenNotification: answer,
      SetLastSeenNotification: new Error('not connected'),
      GetUnreadNotificationCount: { success: true, data: { unread_count: 3 } },
      GetNotifications: { success: true, data: three },
    });
    await refreshUnread();
    expect(notifications.unread).toBe(3);
    const before = toastState.list.length;
    await openNotifications();
    expect(notifications.unread).toBe(0);
    await refreshUnread(); // the count has not moved: the list is not even asked for
    expect(argsOf(calls, 'GetNotifications')).toHaveLength(2);
    expect(notifications.unread).toBe(0);
    expect(toastState.list.length).toBe(before); // keeping the id is not the user's worry
  });

  it('fetches the list again only when the service\'s count moves', async () => {
    let count = 2;
    let list = three.slice(0, 2);
    const calls = fakeProgram({
      ...keptSeen(0),
      GetUnreadNotificationCount: () => ({ success: true, data: { unread_count: count } }),
      GetNotifications: () => ({ success: true, data: list }),
    });
    await refreshUnread();
    await refreshUnread();
    expect(argsOf(calls, 'GetNotifications')).toHaveLength(1);
    count = 3;
    list = three;
    await refreshUnread();
    expect(argsOf(calls, 'GetNotifications')).toHaveLength(2);
    expect(notifications.unread).toBe(3);
  });

  it('a list that cannot be read says why, as people speak, and keeps nothing', async () => {
    const calls = fakeProgram({
      ...keptSeen(0),
      GetNotifications: { success: false, error: 'request failed: Couldn\'t connect to server' },
    });
    await openNotifications();
    expect(notifications.loadError).toBe("Can't reach Quorvel. Check your connection.");
    expect(notifications.loadErrorDetails).toBe("request failed: Couldn't connect to server");
    expect(ops(calls)).not.toContain('SetLastSeenNotification');
  });

  it('announces a post outcome that arrives after the first look, and a missing desktop side stays silent', async () => {
    let count = 0;
    let list = [note(20, 'Post published', 'success', local(2026, 12, 14))];
    const calls = fakeProgram({
      ...keptSeen(0),
      GetUnreadNotificationCount: () => ({ success: true, data: { unread_count: count } }),
      GetNotifications: () => ({ success: true, data: list }),
      ShowDesktopNotification: new Error('unknown operation: ShowDesktopNotification'),
    });
    let outcomesHeard = 0;
    const stop = onPostOutcome(() => outcomesHeard++);
    await refreshUnread(); // the first look: what is there already is not news
    expect(outcomesHeard).toBe(0);
    count = 1;
    list = [note(21, 'Post failed', 'error', local(2026, 12, 15, 9)), ...list];
    await refreshUnread();
    await refreshUnread(); // the same count again: nothing new to tell
    const shown = calls.filter(([op]) => op === 'ShowDesktopNotification').map(([, args]) => args);
    expect(shown).toEqual([['Post failed', 'Post failed 21', 'calendar:2026-12-15']]);
    expect(outcomesHeard).toBe(1); // the open calendar reads its month again
    stop();
    expect(notifications.unread).toBe(2);
  });
});
