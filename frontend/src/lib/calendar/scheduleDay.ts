// When a post scheduled from a chosen day of the calendar is due by default.

import { defaultSchedule } from '../composer/scheduleTime';
import type { PageRequests } from '../pageRequests';

/** The hour a post written for a later day starts at. */
const DAY_START_HOUR = 10;

const pad = (n: number, width = 2) => String(n).padStart(width, '0');
const startOfDay = (date: Date) => new Date(date.getFullYear(), date.getMonth(), date.getDate());

/**
 * The composer's start for `day`: 10:00 on a later day, the next full hour
 * today, and null for a past day (the composer's own default then stands).
 */
export function scheduleOnDay(day: Date, now: Date): PageRequests['create'] | null {
  const chosen = startOfDay(day).getTime();
  const today = startOfDay(now).getTime();
  if (chosen < today) return null;
  if (chosen === today) return defaultSchedule(now);
  return {
    date: `${pad(day.getFullYear(), 4)}-${pad(day.getMonth() + 1)}-${pad(day.getDate())}`,
    time: `${pad(DAY_START_HOUR)}:00`,
  };
}
