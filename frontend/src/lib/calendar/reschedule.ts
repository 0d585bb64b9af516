// Moving a post to another day or time. Times go to the service as UTC with
// milliseconds and "Z", the form the composer sends.

import type { CalendarPost } from '../types';
import { isPastDay, type MonthRef } from './month';
import { isCancellable } from './posts';

/** The same local time of day on the given day (DST changes keep the wall clock). */
export function movedToDay(scheduledAt: string, { year, month }: MonthRef, day: number): string {
  const from = new Date(scheduledAt);
  const to = new Date(year, month, day, from.getHours(), from.getMinutes(), from.getSeconds(), from.getMilliseconds());
  return to.toISOString();
}

/** Why a drop is refused, or null when the post may move there. */
export function dropRefusal(post: CalendarPost, ref: MonthRef, day: number, now: Date): string | null {
  if (!isCancellable(post)) return 'Only scheduled and pending posts can be moved';
  if (isPastDay(ref, day, now)) return 'Posts cannot be moved to a past day';
  return null;
}

const pad = (n: number) => String(n).padStart(2, '0');

/** The value of a datetime-local input for a time, in local time. */
export function toLocalInput(iso: string): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

const LOCAL_INPUT = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/;

/** A datetime-local value as UTC text, or null when it is not a real time. */
export function fromLocalInput(value: string): string | null {
  const match = LOCAL_INPUT.exec(value.trim());
  if (!match) return null;
  const [year, month, day, hours, minutes] = match.slice(1).map(Number);
  const d = new Date(year, month - 1, day, hours, minutes);
  if (d.getFullYear() !== year || d.getMonth() !== month - 1 || d.getDate() !== day) return null;
  return d.toISOString();
}
