// What a page is asked to show when it is opened from elsewhere: the
// calendar on a day (and a post of it), the composer at a time, the settings
// at a social account. A page that is open hears the request at once; one
// that is not takes it when it mounts, once.

export interface PageRequests {
  calendar: { day: Date; postId?: number };
  /** The composer's schedule inputs: local "YYYY-MM-DD" and "HH:MM". */
  create: { date: string; time: string };
  settings: { accountId: number };
}

export type RequestedPage = keyof PageRequests;
type Handler<P extends RequestedPage> = (request: PageRequests[P]) => void;

const pending = new Map<RequestedPage, unknown>();
const handlers = new Map<RequestedPage, Set<Handler<never>>>();

export function sendPageRequest<P extends RequestedPage>(page: P, request: PageRequests[P]): void {
  const listening = handlers.get(page);
  if (!listening?.size) {
    pending.set(page, request);
    return;
  }
  for (const handler of listening) (handler as Handler<P>)(request);
}

/** The request made before the page opened, once; null when none was. */
export function takePageRequest<P extends RequestedPage>(page: P): PageRequests[P] | null {
  const request = pending.get(page) as PageRequests[P] | undefined;
  pending.delete(page);
  return request ?? null;
}

/** Calls `handler` for each later request while subscribed; returns the unsubscribe function. */
export function onPageRequest<P extends RequestedPage>(page: P, handler: Handler<P>): () => void {
  let set = handlers.get(page);
  if (!set) handlers.set(page, (set = new Set()));
  set.add(handler as Handler<never>);
  return () => set.delete(handler as Handler<never>);
}
