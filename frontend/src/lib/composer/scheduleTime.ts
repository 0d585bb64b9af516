// The composer's schedule: local date and time inputs, sent as UTC.

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** The next full hour after `now`, in local time: 14:00 and 14:59 both give 15:00. */
export function defaultSchedule(now: Date): { date: string; time: string } {
  const next = new Date(now.getTime() + 60 * 60 * 1000);
  next.setMinutes(0, 0, 0);
  return {
    date: `${pad(next.getFullYear(), 4)}-${pad(next.getMonth() + 1)}-${pad(next.getDate())}`,
    time: `${pad(next.getHours())}:${pad(next.getMinutes())}`,
  };
}

/**
 * A local date (YYYY-MM-DD) and time (HH:MM) as UTC ISO 8601 with
 * milliseconds and Z, or null when either is not a real date or time. A time
 * skipped by a daylight-saving change counts as the same wall time after it.
 */
export function localToUtcIso(date: string, time: string): string | null {
  const d = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  const t = /^(\d{2}):(\d{2})$/.exec(time);
  if (!d || !t) return null;
  const [year, month, day, hours, minutes] = [d[1], d[2], d[3], t[1], t[2]].map(Number);
  if (hours > 23 || minutes > 59) return null;
  const local = new Date(year, month - 1, day, hours, minutes);
  if (local.getFullYear() !== year || local.getMonth() !== month - 1 || local.getDate() !== day) return null;
  return local.toISOString();
}
