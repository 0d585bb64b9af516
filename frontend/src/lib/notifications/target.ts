// Where a notification leads when it is clicked. The program hands a desktop
// notification's target back unchanged with "notification:activated"; the
// only kind the page makes is "calendar:YYYY-MM-DD", the calendar on a local
// day. A notification in the bell's panel leads to the same place.

import { parseDate } from '../format/dates';
import type { Notification } from '../types';
import { isPostOutcome } from './kinds';

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** The local day of a time as "YYYY-MM-DD"; "" for a missing time. */
export function localDayKey(value: string | Date | null | undefined): string {
  const date = parseDate(value);
  return date ? `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` : '';
}

/** "calendar:2026-12-15" for the local day of `value`; "" without a time. */
export function calendarTarget(value: string | Date | null | undefined): string {
  const day = localDayKey(value);
  return day ? `calendar:${day}` : '';
}

/** The local day a target opens (midnight), or null for anything else. */
export function calendarDayOf(target: unknown): Date | null {
  if (typeof target !== 'string') return null;
  const match = /^calendar:(\d{4})-(\d{2})-(\d{2})$/.exec(target);
  if (!match) return null;
  const [year, month, day] = match.slice(1).map(Number);
  const date = new Date(year, month - 1, day);
  // Refuses days that do not exist ("2026-02-30" would roll into March).
  return date.getFullYear() === year && date.getMonth() === month - 1 && date.getDate() === day ? date : null;
}

/** The calendar day a notification in the panel opens: the day it was written, for a post's outcome; null for others. */
export function panelTargetDay(note: Pick<Notification, 'title' | 'type' | 'created_at'>): Date | null {
  return isPostOutcome(note) ? calendarDayOf(calendarTarget(note.created_at)) : null;
}
