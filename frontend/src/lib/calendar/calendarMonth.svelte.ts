// The calendar's state and the work behind its buttons: one month's posts
// and holidays, the day and post the user opened, and the changes made from
// there (deleting, cancelling a batch, moving a post by dragging or by its
// form, editing its caption). The view lays it out and hands it its events.

import { api } from '../api';
import { attempt } from '../attempt';
import { confirmAction } from '../confirm';
import { formatLongDay, formatMonthTitle, formatTime, monthKey } from '../format/dates';
import { Latest } from '../latest';
import { showError, showSuccess, showUndoable } from '../stores/toasts';
import type { CalendarPost, Holiday } from '../types';
import { cancelBatchQuestion, deletePostQuestion } from './confirmations';
import { onPostOutcome } from '../notifications/notifications.svelte';
import { onPageRequest, takePageRequest, type PageRequests } from '../pageRequests';
import { gridCells, isSameDay, monthOf, serviceMonthKeys, shiftMonth, type MonthRef } from './month';
import { holidaysByDay, postsByDay } from './posts';
import { dropRefusal, movedToDay } from './reschedule';

/**
 * How often "today" and "past" are measured again and, while the window is
 * seen, the month is read again for changes made elsewhere.
 */
export const REFRESH_MS = 60_000;

export interface RefreshOptions {
  /** The window whose focus and visibility decide when to read again. */
  win?: Window;
  intervalMs?: number;
}

interface MonthData {
  posts: CalendarPost[];
  holidays: Holiday[];
  /** Why the posts could not be read; empty when they could. */
  error: string;
}

export class CalendarMonth {
  shownMonth = $state(new Date());
  posts = $state.raw<CalendarPost[]>([]);
  holidays = $state.raw<Holiday[]>([]);
  loading = $state(true);
  /** Why the month's posts could not be read, shown above the grid. */
  loadError = $state('');
  selectedDay = $state<number | null>(null);
  selectedPost = $state.raw<CalendarPost | null>(null);
  cancellingBatch = $state<string | null>(null);
  platformFilter = $state('');
  dragged = $state.raw<CalendarPost | null>(null);
  /** The day that holds the grid's one tab stop. */
  focusDay = $state(1);
  /** What "today" and "past" are measured against; refreshed each minute. */
  now = $state(new Date());

  readonly ref = $derived(monthOf(this.shownMonth));
  readonly title = $derived(formatMonthTitle(this.shownMonth));
  readonly cells = $derived(gridCells(this.ref));
  readonly byDay = $derived(postsByDay(this.posts, this.platformFilter, this.ref));
  readonly holidaysOn = $derived(holidaysByDay(this.holidays));

  // Only the newest load may fill the grid: an answer for a month the user
  // has already left is dropped.
  #loads = new Latest();
  // Changes sent to the service and not yet answered, and how many were ever
  // started: a quiet reload that overlaps one would show the month as it
  // was before the change, so its answer is dropped.
  #changesUnderWay = 0;
  #changesStarted = 0;
  #refreshing = false;

  dayDate(day: number): Date {
    return new Date(this.ref.year, this.ref.month, day);
  }

  /**
   * Opens the day asked for from outside (a clicked notification, the
   * dashboard) or this month, keeps the clock going, reads the month again
   * while it is in view and follows later requests. Returns the stop function.
   */
  start({ win = window, intervalMs = REFRESH_MS }: RefreshOptions = {}): () => void {
    const asked = takePageRequest('calendar');
    if (asked) void this.openDay(asked);
    else void this.loadMonth();
    const seen = () => win.document.visibilityState === 'visible';
    const tick = () => {
      this.now = new Date();
      if (seen()) void this.refresh();
    };
    const onFront = () => {
      if (seen()) void this.refresh();
    };
    const clock = win.setInterval(tick, intervalMs);
    win.addEventListener('focus', onFront);
    win.document.addEventListener('visibilitychange', onFront);
    const stopRequests = onPageRequest('calendar', (request) => void this.openDay(request));
    const stopOutcomes = onPostOutcome(() => void this.refresh());
    return () => {
      stopRequests();
      stopOutcomes();
      win.clearInterval(clock);
      win.removeEventListener('focus', onFront);
      win.document.removeEventListener('visibilitychange', onFront);
      this.#loads.drop(); // a load still under way has nobody left to tell
    };
  }

  // The month's posts (from the one or two service months that hold it) and
  // holidays; throws when a call fails outright.
  async #read(shown: Date): Promise<MonthData> {
    const [holidayResult, ...postResults] = await Promise.all([
      api.GetHolidays(monthKey(shown)),
      ...serviceMonthKeys(monthOf(shown)).map((key) => api.GetCalendarPosts(key)),
    ]);
    const failed = postResults.find((result) => !result.success);
    return {
      posts: postResults.flatMap((result) => (result.success ? (result.data ?? []) : [])),
      holidays: holidayResult.success ? (holidayResult.data ?? []) : [],
      // An empty grid alone would read as a month without posts.
      error: failed ? failed.error || 'The service did not answer' : '',
    };
  }

  loadMonth = async (): Promise<void> => {
    const current = this.#loads.take();
    this.loading = true;
    this.selectedDay = null;
    this.selectedPost = null;
    this.now = new Date();
    this.loadError = '';
    const shown = this.shownMonth;
    const ref = monthOf(shown);
    this.focusDay = isSameDay(ref, this.now.getDate(), this.now) ? this.now.getDate() : 1;
    try {
      const month = await this.#read(shown);
      if (!current()) return;
      this.posts = month.posts;
      this.holidays = month.holidays;
      this.loadError = month.error;
    } catch {
      if (!current()) return;
      showError('Failed to load calendar');
      this.posts = [];
      this.holidays = [];
    }
    this.loading = false;
  };

  /**
   * Reads the shown month again without a spinner, for changes made
   * elsewhere (another device, the publisher). The open day, the open post
   * and the scroll stay; a reload that fails keeps what is shown and says
   * nothing, as the next one will try again.
   */
  refresh = async (): Promise<void> => {
    if (this.loading || this.#refreshing || this.#changesUnderWay > 0 || this.dragged) return;
    const current = this.#loads.take();
    const changes = this.#changesStarted;
    this.#refreshing = true;
    try {
      const month = await this.#read(this.shownMonth);
      if (!current() || changes !== this.#changesStarted) return;
      this.posts = month.posts;
      this.holidays = month.holidays;
      this.loadError = month.error;
      this.now = new Date();
      if (this.selectedPost) this.selectedPost = month.posts.find((post) => post.id === this.selectedPost?.id) ?? null;
    } catch {
      // Quiet: the connection banner speaks for an unreachable service.
    } finally {
      this.#refreshing = false;
    }
  };

  // Counts a change to the service as under way while `work` runs.
  async #change<T>(work: () => Promise<T>): Promise<T> {
    this.#changesUnderWay++;
    this.#changesStarted++;
    try {
      return await work();
    } finally {
      this.#changesUnderWay--;
    }
  }

  goToMonth(date: Date): void {
    this.shownMonth = date;
    void this.loadMonth();
  }

  /** The month before (-1) or after (1) the one shown. */
  shiftMonth(by: number): void {
    this.goToMonth(shiftMonth(this.shownMonth, by));
  }

  /** A day asked for from outside: its month, with the day open and, when named, its post. */
  async openDay({ day, postId }: PageRequests['calendar']): Promise<void> {
    this.shownMonth = day;
    await this.loadMonth();
    if (this.shownMonth !== day) return; // the user moved on meanwhile
    this.selectedDay = day.getDate();
    this.focusDay = day.getDate();
    if (postId !== undefined) this.selectedPost = this.posts.find((post) => post.id === postId) ?? null;
  }

  /**
   * Moves the grid's tab stop by `days`; past the month's edge the month
   * before or after is shown with the stop on the same date there. Resolves
   * once the stop's day is on screen.
   */
  async moveFocus(days: number): Promise<void> {
    const target = new Date(this.ref.year, this.ref.month, this.focusDay + days);
    if (!sameMonth(monthOf(target), this.ref)) {
      this.shownMonth = target;
      await this.loadMonth();
      if (this.shownMonth !== target) return;
    }
    this.focusDay = target.getDate();
  }

  selectDay(day: number): void {
    this.selectedDay = this.selectedDay === day ? null : day;
    this.selectedPost = null;
    this.focusDay = day;
  }

  /** Opens a day's panel (never closes it), as Enter does. */
  openDayPanel(day: number): void {
    if (this.selectedDay !== day) this.selectDay(day);
  }

  closeDay(): void {
    this.selectedDay = null;
    this.selectedPost = null;
  }

  selectPost(post: CalendarPost): void {
    this.selectedPost = this.selectedPost?.id === post.id ? null : post;
  }

  #replacePost(updated: CalendarPost): void {
    this.posts = this.posts.map((post) => (post.id === updated.id ? updated : post));
    if (this.selectedPost?.id === updated.id) this.selectedPost = updated;
  }

  async deletePost(post: CalendarPost): Promise<void> {
    if (!(await confirmAction(deletePostQuestion(post)))) return;
    if (!(await this.#change(() => attempt(() => api.DeletePost(post.id), { failed: 'Failed to delete post' })))) return;
    this.posts = this.posts.filter((p) => p.id !== post.id);
    if (this.selectedPost?.id === post.id) this.selectedPost = null;
  }

  async cancelBatch(batchId: string): Promise<void> {
    if (!batchId || this.cancellingBatch === batchId) return;
    const batchPosts = this.posts.filter((p) => p.batch_id === batchId);
    if (!(await confirmAction(cancelBatchQuestion(batchPosts)))) return;
    this.cancellingBatch = batchId;
    try {
      const cancelled = await this.#change(() => attempt(() => api.CancelBatch(batchId), { failed: 'Failed to cancel batch' }));
      if (cancelled) {
        this.posts = this.posts.filter((p) => p.batch_id !== batchId);
        this.selectedPost = null;
        showSuccess('Batch cancelled');
      }
    } finally {
      if (this.cancellingBatch === batchId) this.cancellingBatch = null;
    }
  }

  // Moves a post on screen at once and puts it back when the service refuses.
  #movePost(post: CalendarPost, scheduledAt: string): Promise<boolean> {
    return this.#change(() => this.#moveNow(post, scheduledAt));
  }

  async #moveNow(post: CalendarPost, scheduledAt: string): Promise<boolean> {
    const previous = this.posts.find((p) => p.id === post.id) ?? post;
    this.#replacePost({ ...previous, scheduled_at: scheduledAt });
    let error = '';
    try {
      const result = await api.ReschedulePost(post.id, scheduledAt);
      if (result.success) return true;
      error = result.error || 'Failed to reschedule post';
    } catch {
      error = 'Failed to reschedule post';
    }
    const current = this.posts.find((p) => p.id === post.id);
    if (current) this.#replacePost({ ...current, scheduled_at: previous.scheduled_at });
    showError(error);
    return false;
  }

  #offerUndo(post: CalendarPost, message: string): void {
    const original = post.scheduled_at;
    showUndoable(message, () => void this.#movePost(post, original));
  }

  /** Whether the post being dragged may not land on `day`; null while nothing is dragged. */
  accepts(day: number): boolean | null {
    return this.dragged ? !dropRefusal(this.dragged, this.ref, day, this.now) : null;
  }

  async dropOnDay(day: number): Promise<void> {
    const post = this.dragged;
    this.dragged = null;
    if (!post || dropRefusal(post, this.ref, day, new Date())) return;
    const target = movedToDay(post.scheduled_at, this.ref, day);
    if (target === post.scheduled_at) return;
    // The detail section follows the day panel, not the post.
    if (this.selectedPost?.id === post.id && this.selectedDay !== day) this.selectedPost = null;
    if (await this.#movePost(post, target)) this.#offerUndo(post, `Moved to ${formatLongDay(new Date(target))}`);
  }

  async reschedule(post: CalendarPost, scheduledAt: string): Promise<boolean> {
    if (!(await this.#movePost(post, scheduledAt))) return false;
    const when = new Date(scheduledAt);
    // Keep the moved post in view when it stays in this month.
    if (when.getFullYear() === this.ref.year && when.getMonth() === this.ref.month) this.selectedDay = when.getDate();
    else this.selectedPost = null;
    this.#offerUndo(post, `Moved to ${formatLongDay(when)} at ${formatTime(when)}`);
    return true;
  }

  saveCaption(post: CalendarPost, caption: string, hashtags: string): Promise<boolean> {
    return this.#change(() => this.#saveCaptionNow(post, caption, hashtags));
  }

  async #saveCaptionNow(post: CalendarPost, caption: string, hashtags: string): Promise<boolean> {
    if (!(await attempt(() => api.UpdateCaption(post.id, caption, hashtags), { failed: 'Failed to update caption' }))) {
      return false;
    }
    // The service tidies the tags as it stores them; show what it kept.
    const current = this.posts.find((p) => p.id === post.id) ?? post;
    const kept = await api.GetPostDetail(post.id).catch(() => null);
    this.#replacePost(
      kept?.success && kept.data
        ? { ...current, caption: kept.data.caption, hashtags: kept.data.hashtags }
        : { ...current, caption, hashtags: hashtags.split(/\s+/).filter(Boolean) },
    );
    showSuccess('Caption updated');
    return true;
  }
}

const sameMonth = (a: MonthRef, b: MonthRef) => a.year === b.year && a.month === b.month;
