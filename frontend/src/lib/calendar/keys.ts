// The keys that move the month grid's tab stop, as a number of days.

import { daysInMonth, type MonthRef } from './month';

const DAY_MS = 86_400_000;

const STEPS: Record<string, number> = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 };

/** Whole days from one local date to another, across clock changes. */
const daysBetween = (from: Date, to: Date) => Math.round((to.getTime() - from.getTime()) / DAY_MS);

/**
 * How many days a key press moves the stop from `day` of `ref`: a day or a
 * week by the arrows, to the week's Monday or Sunday by Home and End, to the
 * same date of the month before or after by Page Up and Page Down (the
 * month's last day when it has no such date). Null for any other key.
 */
export function gridKeyMove(
  press: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey' | 'metaKey'>,
  ref: MonthRef,
  day: number,
): number | null {
  if (press.ctrlKey || press.altKey || press.metaKey) return null;
  if (Object.hasOwn(STEPS, press.key)) return STEPS[press.key];
  const date = new Date(ref.year, ref.month, day);
  const weekday = (date.getDay() + 6) % 7; // Monday first
  switch (press.key) {
    case 'Home':
      return 0 - weekday; // not -0 on a Monday
    case 'End':
      return 6 - weekday;
    case 'PageUp':
    case 'PageDown': {
      const other = { year: ref.year, month: ref.month + (press.key === 'PageUp' ? -1 : 1) };
      const target = new Date(other.year, other.month, 1);
      const last = daysInMonth({ year: target.getFullYear(), month: target.getMonth() });
      return daysBetween(date, new Date(target.getFullYear(), target.getMonth(), Math.min(day, last)));
    }
    default:
      return null;
  }
}
