// The signed-in user's notifications: the badge behind the bell, kept fresh
// by polling and on the window's return to the front; the list the panel
// shows; and desktop notifications for posts that were published or failed
// while the program runs.
//
// The service cannot mark notifications read. What the user has seen is
// remembered instead as the newest notification id they were shown, kept by
// the program per user (GetLastSeenNotification / SetLastSeenNotification).
// The badge counts the notifications above that id; opening the panel moves
// it to the newest one shown, with no call to the service.

import { api } from '../api';
import { describeError, isUnreachable } from '../errors';
import type { Notification } from '../types';
import { Latest, type Ticket } from '../latest';
import { isPostOutcome } from './kinds';
import { calendarTarget } from './target';

export const POLL_INTERVAL_MS = 60_000;

const LOAD_FAILED = 'Failed to load notifications';


const state = $state({
  unread: 0,
  items: [] as Notification[],
  loading: false,
  loadError: '',
  loadErrorDetails: '',
  // The seen id when the panel last opened: what was above it is marked new
  // for that opening, so the user sees what was new.
  newAbove: 0,
});

/** What the bell and the panel read. */
export const notifications = {
  get unread() {
    return state.unread;
  },
  get items() {
    return state.items;
  },
  get loading() {
    return state.loading;
  },
  get loadError() {
    return state.loadError;
  },
  get loadErrorDetails() {
    return state.loadErrorDetails;
  },
  /** Whether the panel marks `note` as new. */
  isNew(note: Notification) {
    return isNewSince(note, state.newAbove);
  },
};

/**
 * The unread figure of the service's count object, whatever it calls it: a
 * known member name, else its only member; 0 when there is none.
 */
export function unreadCountOf(counts: Record<string, number> | null | undefined): number {
  if (!counts) return 0;
  for (const name of ['unread_count', 'unread', 'count']) {
    if (typeof counts[name] === 'number') return Math.max(0, counts[name]);
  }
  const values = Object.values(counts);
  return values.length === 1 && typeof values[0] === 'number' ? Math.max(0, values[0]) : 0;
}

/**
 * New to this user: above the newest id they have seen here, and not read
 * elsewhere (the service's own mark, e.g. from its web pages).
 */
export const isNewSince = (note: Notification, seenId: number) => note.id > seenId && !note.is_read;

/** The badge: how many notifications are new since `seenId`. */
export function newCount(list: readonly Notification[], seenId: number): number {
  return list.filter((note) => isNewSince(note, seenId)).length;
}

const time = (note: Notification) => Date.parse(note.created_at) || 0;

/** Newest first; the higher id first among notifications of the same time. */
export function newestFirst(list: readonly Notification[]): Notification[] {
  return [...list].sort((a, b) => time(b) - time(a) || b.id - a.id);
}

export interface DesktopNote {
  title: string;
  body: string;
  target: string;
}

/** The post outcomes among notifications newer than id `seenUpTo`, oldest first. */
export function postOutcomesSince(list: readonly Notification[], seenUpTo: number): DesktopNote[] {
  return newestFirst(list)
    .reverse()
    .filter((note) => isNewSince(note, seenUpTo))
    .filter(isPostOutcome)
    .map((note) => ({ title: note.title, body: note.message, target: calendarTarget(note.created_at) }));
}

// Who wants to know when a post went out or failed (the open calendar).
const outcomeListeners = new Set<() => void>();

/** Calls `listener` whenever a newly seen notification tells of a post outcome; returns the unsubscribe function. */
export function onPostOutcome(listener: () => void): () => void {
  outcomeListeners.add(listener);
  return () => outcomeListeners.delete(listener);
}

function tellOutcomes(fresh: readonly unknown[]): void {
  if (fresh.length) for (const listener of outcomeListeners) listener();
}

const highestId = (list: readonly Notification[], floor: number) =>
  list.reduce((highest, note) => Math.max(highest, note.id), floor);

// The newest id the user has seen, as the program keeps it; null until it
// has been asked for after sign-in. When the program cannot say, this run's
// memory (starting from nothing seen) stands in.
let seenId: number | null = null;
let seenLoading: Promise<number> | null = null;
// The highest id this run has announced on the desktop; only notifications
// above it are news. Null until the first list after sign-in, which
// announces nothing.
let announcedUpTo: number | null = null;
// The service's unread count at the last poll: the list is fetched again
// only when it moves. It knows nothing of what the user saw here, so it is
// a hint of change, never the badge.
let lastCount: number | null = null;
let refreshing: Promise<void> | null = null;
// Its tickets lapse when polling stops, so that an answer arriving after sign-out is dropped.
const polling = new Latest();

async function loadSeen(): Promise<number> {
  try {
    const result = await api.GetLastSeenNotification();
    return result.success && typeof result.data === 'number' && result.data > 0 ? result.data : 0;
  } catch {
    return 0;
  }
}

async function seenFor(run: Ticket): Promise<number> {
  if (seenId !== null) return seenId;
  seenLoading ??= loadSeen();
  const loaded = await seenLoading;
  if (run() && seenId === null) seenId = loaded;
  return seenId ?? loaded;
}

/** Remembers that the user has seen everything up to `id`; the program keeps it. */
function markSeen(id: number): void {
  if (seenId !== null && id <= seenId) return;
  seenId = id;
  // The badge is already clear; a program that cannot keep the id only
  // means it comes back after a restart, so the user is not bothered.
  api
    .SetLastSeenNotification(id)
    .then((result) => {
      if (!result.success) console.warn('Keeping the last seen notification failed:', result.error);
    })
    .catch((err) => console.warn('Keeping the last seen notification failed:', err));
}

async function refreshList(run: Ticket): Promise<void> {
  await seenFor(run);
  const result = await api.GetNotifications();
  if (!result.success || !run()) return;
  const list = result.data ?? [];
  state.unread = newCount(list, seenId ?? 0);
  const fresh = announcedUpTo === null ? [] : postOutcomesSince(list, announcedUpTo);
  announcedUpTo = highestId(list, announcedUpTo ?? 0);
  for (const note of fresh) {
    // The desktop side may be missing (browser mode, no notification
    // service): the bell still shows the count, so nothing is said.
    api.ShowDesktopNotification(note.title, note.body, note.target).catch(() => {});
  }
  tellOutcomes(fresh);
}

async function refreshOnce(): Promise<void> {
  const run = polling.current();
  try {
    const counted = await api.GetUnreadNotificationCount();
    if (!run()) return;
    // Without an answer the list would not come either; the connection
    // banner says so, and the next poll tries again.
    if (!counted.success && isUnreachable(counted.error)) return;
    const count = counted.success ? unreadCountOf(counted.data) : null;
    if (count !== null && count === lastCount) return;
    await refreshList(run);
    if (run()) lastCount = count;
  } catch {
    // A poll that fails keeps the last badge; the next one tries again.
  }
}

/** Brings the badge up to date now; a refresh already under way is shared. */
export function refreshUnread(): Promise<void> {
  refreshing ??= refreshOnce().finally(() => (refreshing = null));
  return refreshing;
}

/**
 * Loads the list for the panel. Once it is shown the user has seen it: the
 * newest id shown becomes the seen id and the badge clears. The list keeps
 * its new marks for this opening, so the user sees what was new.
 */
export async function openNotifications(): Promise<void> {
  const run = polling.current();
  state.loading = true;
  state.loadError = '';
  state.loadErrorDetails = '';
  try {
    const seen = await seenFor(run);
    const result = await api.GetNotifications();
    if (!run()) return;
    if (!result.success) {
      const shown = describeError(result.error, LOAD_FAILED);
      state.loadError = shown.message;
      state.loadErrorDetails = shown.details;
      return;
    }
    state.items = newestFirst(result.data ?? []);
    state.newAbove = seen;
    state.unread = 0;
    // Outcomes first seen here are not put on the desktop (the panel shows
    // them), but the calendar still hears of them.
    if (announcedUpTo !== null) tellOutcomes(postOutcomesSince(state.items, announcedUpTo));
    announcedUpTo = highestId(state.items, announcedUpTo ?? 0);
    markSeen(highestId(state.items, seen));
  } catch {
    state.loadError = LOAD_FAILED;
  } finally {
    state.loading = false;
  }
}

/**
 * Polls while the caller is mounted (the signed-in layout) and whenever the
 * window comes back to the front. Returns the stop function, which also
 * forgets this user's notifications.
 */
export function startNotificationPolling(win: Window = window): () => void {
  refreshUnread();
  const timer = win.setInterval(refreshUnread, POLL_INTERVAL_MS);
  const onFront = () => {
    if (win.document.visibilityState !== 'hidden') refreshUnread();
  };
  win.addEventListener('focus', onFront);
  win.document.addEventListener('visibilitychange', onFront);
  return () => {
    win.clearInterval(timer);
    win.removeEventListener('focus', onFront);
    win.document.removeEventListener('visibilitychange', onFront);
    forgetNotifications();
  };
}

/** Drops what this user's notifications left behind (sign-out, tests). */
export function forgetNotifications(): void {
  polling.drop();
  seenId = null;
  seenLoading = null;
  announcedUpTo = null;
  lastCount = null;
  state.unread = 0;
  state.items = [];
  state.loadError = '';
  state.loadErrorDetails = '';
  state.newAbove = 0;
}
