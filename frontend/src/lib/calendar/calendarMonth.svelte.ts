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
import { onCalendarDay, takeCalendarDay } from './dayRequest';
import { gridCells, monthOf, serviceMonthKeys, shiftMonth } from './month';
import { holidaysByDay, postsByDay } from './posts';
import { dropRefusal, movedToDay } from './reschedule';

/** How often "today" and "past" are measured again. */
const CLOCK_MS = 60_000;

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

  dayDate(day: number): Date {
    return new Date(this.ref.year, this.ref.month, day);
  }

  /**
   * Opens the month asked for from outside (a clicked desktop notification)
   * or this one, keeps the clock going and follows later requests. Returns
   * the stop function.
   */
  start(): () => void {
    const asked = takeCalendarDay();
    if (asked) void this.openDay(asked);
    else void this.loadMonth();
    const clock = setInterval(() => (this.now = new Date()), CLOCK_MS);
    const stopDays = onCalendarDay((day) => this.openDay(day));
    return () => {
      stopDays();
      clearInterval(clock);
      this.#loads.drop(); // a load still under way has nobody left to tell
    };
  }

  loadMonth = async (): Promise<void> => {
    const current = this.#loads.take();
    this.loading = true;
    this.selectedDay = null;
    this.selectedPost = null;
    this.now = new Date();
    this.loadError = '';
    const shown = monthOf(this.shownMonth);
    const postKeys = serviceMonthKeys(shown);
    try {
      const [holidayResult, ...postResults] = await Promise.all([
        api.GetHolidays(monthKey(this.shownMonth)),
        ...postKeys.map((key) => api.GetCalendarPosts(key)),
      ]);
      if (!current()) return;
      this.posts = postResults.flatMap((result) => (result.success ? (result.data ?? []) : []));
      // An empty grid alone would read as a month without posts.
      const failed = postResults.find((result) => !result.success);
      if (failed) this.loadError = failed.error || 'The service did not answer';
      this.holidays = holidayResult.success ? (holidayResult.data ?? []) : [];
    } catch {
      if (!current()) return;
      showError('Failed to load calendar');
      this.posts = [];
      this.holidays = [];
    }
    this.loading = false;
  };

  goToMonth(date: Date): void {
    this.shownMonth = date;
    void this.loadMonth();
  }

  /** The month before (-1) or after (1) the one shown. */
  shiftMonth(by: number): void {
    this.goToMonth(shiftMonth(this.shownMonth, by));
  }

  /** A day asked for from outside: its month, with the day open. */
  async openDay(day: Date): Promise<void> {
    this.shownMonth = day;
    await this.loadMonth();
    if (this.shownMonth === day) this.selectedDay = day.getDate();
  }

  selectDay(day: number): void {
    this.selectedDay = this.selectedDay === day ? null : day;
    this.selectedPost = null;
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
    if (!(await attempt(() => api.DeletePost(post.id), { failed: 'Failed to delete post' }))) return;
    this.posts = this.posts.filter((p) => p.id !== post.id);
    if (this.selectedPost?.id === post.id) this.selectedPost = null;
  }

  async cancelBatch(batchId: string): Promise<void> {
    if (!batchId || this.cancellingBatch === batchId) return;
    const batchPosts = this.posts.filter((p) => p.batch_id === batchId);
    if (!(await confirmAction(cancelBatchQuestion(batchPosts)))) return;
    this.cancellingBatch = batchId;
    try {
      const cancelled = await attempt(() => api.CancelBatch(batchId), { failed: 'Failed to cancel batch' });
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
  async #movePost(post: CalendarPost, scheduledAt: string): Promise<boolean> {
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

  async saveCaption(post: CalendarPost, caption: string, hashtags: string): Promise<boolean> {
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
