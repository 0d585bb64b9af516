// The signed-in user's notifications: the unread count behind the bell, kept
// fresh by polling and on the window's return to the front; the list the
// panel shows; and desktop notifications for posts that were published or
// failed while the program runs.

import { api } from '../api';
import { showError } from '../stores/toasts';
import type { Notification } from '../types';
import { calendarTarget } from './target';

export const POLL_INTERVAL_MS = 60_000;

const MARK_READ_FAILED = 'Failed to mark notifications as read';
const LOAD_FAILED = 'Failed to load notifications';

// The service's publisher writes these when a scheduled post goes out or
// fails; they are the ones worth a desktop notification.
const POST_OUTCOMES: ReadonlyArray<{ title: string; type: string }> = [
  { title: 'Post published', type: 'success' },
  { title: 'Post failed', type: 'error' },
];

const state = $state({
  unread: 0,
  items: [] as Notification[],
  loading: false,
  loadError: '',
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
    .filter((note) => note.id > seenUpTo && !note.is_read)
    .filter((note) => POST_OUTCOMES.some((outcome) => outcome.title === note.title && outcome.type === note.type))
    .map((note) => ({ title: note.title, body: note.message, target: calendarTarget(note.created_at) }));
}

// The highest id this run has seen; only notifications above it are new.
// Null until the first list after sign-in, which announces nothing.
let seenUpTo: number | null = null;
let refreshing: Promise<void> | null = null;
// Bumped when polling stops, so that an answer arriving after sign-out is dropped.
let polling = 0;

const highestId = (list: readonly Notification[], floor: number) =>
  list.reduce((highest, note) => Math.max(highest, note.id), floor);

async function announceNew(run: number): Promise<void> {
  const result = await api.GetNotifications();
  if (!result.success || run !== polling) return;
  const list = result.data ?? [];
  const fresh = seenUpTo === null ? [] : postOutcomesSince(list, seenUpTo);
  seenUpTo = highestId(list, seenUpTo ?? 0);
  for (const note of fresh) {
    // The desktop side may be missing (browser mode, no notification
    // service): the bell still shows the count, so nothing is said.
    api.ShowDesktopNotification(note.title, note.body, note.target).catch(() => {});
  }
}

async function refreshOnce(): Promise<void> {
  const run = polling;
  try {
    const result = await api.GetUnreadNotificationCount();
    if (!result.success || run !== polling) return;
    const unread = unreadCountOf(result.data);
    const grew = unread > state.unread;
    state.unread = unread;
    if (grew || seenUpTo === null) await announceNew(run);
  } catch {
    // A poll that fails keeps the last count; the next one tries again.
  }
}

/** Asks for the unread count now; a request already under way is shared. */
export function refreshUnread(): Promise<void> {
  refreshing ??= refreshOnce().finally(() => (refreshing = null));
  return refreshing;
}

/**
 * Loads the list for the panel and, once it is shown, marks everything read.
 * The list keeps its unread marks for this opening, so the user sees what
 * was new. A failed mark leaves the count as it was and says so.
 */
export async function openNotifications(): Promise<void> {
  state.loading = true;
  state.loadError = '';
  try {
    const result = await api.GetNotifications();
    if (!result.success) {
      state.loadError = result.error || LOAD_FAILED;
      return;
    }
    state.items = newestFirst(result.data ?? []);
    seenUpTo = highestId(state.items, seenUpTo ?? 0);
  } catch {
    state.loadError = LOAD_FAILED;
    return;
  } finally {
    state.loading = false;
  }
  if (state.unread === 0 && state.items.every((note) => note.is_read)) return;
  try {
    const marked = await api.MarkNotificationsRead();
    if (marked.success) state.unread = 0;
    else showError(marked.error || MARK_READ_FAILED);
  } catch {
    showError(MARK_READ_FAILED);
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
  polling++;
  seenUpTo = null;
  state.unread = 0;
  state.items = [];
  state.loadError = '';
}
