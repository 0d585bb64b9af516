// The month grid: which month is shown, its cells, and which service months
// hold its posts. Months are local-time months; `month` is 0-based like Date's.

export interface MonthRef {
  year: number;
  month: number;
}

export const WEEKDAYS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'] as const;

export function monthOf(date: Date): MonthRef {
  return { year: date.getFullYear(), month: date.getMonth() };
}

/** The first day of the month `delta` months after the one holding `date`. */
export function shiftMonth(date: Date, delta: number): Date {
  return new Date(date.getFullYear(), date.getMonth() + delta, 1);
}

export function daysInMonth({ year, month }: MonthRef): number {
  return new Date(year, month + 1, 0).getDate();
}

/**
 * Day numbers preceded by blanks (null) so that the first day sits in its
 * weekday's column of a Monday-first week. Nothing follows the last day.
 */
export function gridCells(ref: MonthRef): (number | null)[] {
  const blanks = (new Date(ref.year, ref.month, 1).getDay() + 6) % 7;
  const days = Array.from({ length: daysInMonth(ref) }, (_, i) => i + 1);
  return [...Array<null>(blanks).fill(null), ...days];
}

/** A day is past once its last second (23:59:59 local time) lies before now. */
export function isPastDay({ year, month }: MonthRef, day: number, now: Date): boolean {
  return new Date(year, month, day, 23, 59, 59).getTime() < now.getTime();
}

export function isSameDay({ year, month }: MonthRef, day: number, date: Date): boolean {
  return date.getFullYear() === year && date.getMonth() === month && date.getDate() === day;
}

const utcKey = (date: Date) =>
  `${String(date.getUTCFullYear()).padStart(4, '0')}-${String(date.getUTCMonth() + 1).padStart(2, '0')}`;

/**
 * The service files posts by UTC month, while the grid shows a local month.
 * Away from UTC the local month's first or last hours belong to the UTC month
 * beside it, so those posts must be asked for there too. Oldest month first.
 */
export function serviceMonthKeys({ year, month }: MonthRef): string[] {
  const first = utcKey(new Date(year, month, 1));
  const last = utcKey(new Date(new Date(year, month + 1, 1).getTime() - 1));
  return first === last ? [first] : [first, last];
}
