// Dates and times as the page shows them: British English, in the computer's
// time zone. Every view formats through these.

const dayAndMonth = new Intl.DateTimeFormat('en-GB', { day: 'numeric', month: 'short' });
const hoursAndMinutes = new Intl.DateTimeFormat('en-GB', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
const monthAndYear = new Intl.DateTimeFormat('en-GB', { month: 'long', year: 'numeric' });
const weekdayDayMonth = new Intl.DateTimeFormat('en-GB', { weekday: 'long', day: 'numeric', month: 'long' });

type DateInput = string | Date | null | undefined;

/**
 * The instant of an RFC 3339 text, or null when it is missing, unreadable or
 * the zero time (year 1), which the program writes for a time it never got.
 */
export function parseDate(value: DateInput): Date | null {
  if (!value) return null;
  const date = value instanceof Date ? value : new Date(value);
  if (Number.isNaN(date.getTime()) || date.getUTCFullYear() < 2) return null;
  return date;
}

/** "5 Mar at 14:30"; empty for a missing date. */
export function formatPostDate(value: DateInput): string {
  const date = parseDate(value);
  return date ? `${dayAndMonth.format(date)} at ${hoursAndMinutes.format(date)}` : '';
}

/** "09:05"; empty for a missing date. */
export function formatTime(value: DateInput): string {
  const date = parseDate(value);
  return date ? hoursAndMinutes.format(date) : '';
}

/** "March 2025" */
export function formatMonthTitle(date: Date): string {
  return monthAndYear.format(date);
}

/** "Wednesday 5 March" */
export function formatLongDay(date: Date): string {
  return weekdayDayMonth.format(date);
}

/** "2025-03": the month as the calendar operations take it. */
export function monthKey(date: Date): string {
  return `${String(date.getFullYear()).padStart(4, '0')}-${String(date.getMonth() + 1).padStart(2, '0')}`;
}
