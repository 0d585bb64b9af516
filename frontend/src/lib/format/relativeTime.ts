// How long ago something happened, as the notifications panel shows it:
// "just now", "5 min ago", "2 h ago", "yesterday", then the date.

import { parseDate } from './dates';

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

const dayAndMonth = new Intl.DateTimeFormat('en-GB', { day: 'numeric', month: 'short' });
const dayMonthYear = new Intl.DateTimeFormat('en-GB', { day: 'numeric', month: 'short', year: 'numeric' });

const startOfDay = (date: Date) => new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();

/**
 * Within the last hour in minutes, within the last day in hours, the day
 * before today as "yesterday", anything older as its date ("5 Mar", with the
 * year when it is not this year's). A time slightly ahead of `now` (clocks
 * that disagree) reads "just now"; a missing or unreadable time gives "".
 */
export function formatRelativeTime(value: string | Date | null | undefined, now: Date = new Date()): string {
  const date = parseDate(value);
  if (!date) return '';
  const ago = now.getTime() - date.getTime();
  if (ago < MINUTE) return ago > -DAY ? 'just now' : dateOf(date, now);
  if (ago < HOUR) return `${Math.floor(ago / MINUTE)} min ago`;
  if (ago < DAY) return `${Math.floor(ago / HOUR)} h ago`;
  // Calendar days, not 24-hour spans: 30 hours ago late at night is still "yesterday".
  const daysBack = Math.round((startOfDay(now) - startOfDay(date)) / DAY);
  if (daysBack === 1) return 'yesterday';
  return dateOf(date, now);
}

function dateOf(date: Date, now: Date): string {
  return (date.getFullYear() === now.getFullYear() ? dayAndMonth : dayMonthYear).format(date);
}
