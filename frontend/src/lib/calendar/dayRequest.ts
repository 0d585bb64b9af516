// A request to show the calendar on a given day, from outside the calendar
// (a clicked desktop notification). An open calendar is told at once; one
// that is not open yet takes the request when it mounts.

type DayHandler = (day: Date) => void;

let pending: Date | null = null;
const handlers = new Set<DayHandler>();

export function requestCalendarDay(day: Date): void {
  if (handlers.size === 0) {
    pending = day;
    return;
  }
  for (const handler of handlers) handler(day);
}

/** The day asked for before the calendar opened, once; null when none was. */
export function takeCalendarDay(): Date | null {
  const day = pending;
  pending = null;
  return day;
}

/** Calls `handler` for each later request while subscribed; returns the unsubscribe function. */
export function onCalendarDay(handler: DayHandler): () => void {
  handlers.add(handler);
  return () => handlers.delete(handler);
}
