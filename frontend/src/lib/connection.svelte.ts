// Whether the content service can be reached, and getting back when it
// cannot. A call whose error is a transport failure (no answer at all) puts
// the page offline: the main layout shows one banner instead of a toast per
// failed call, and a cheap probe runs again and again with a growing pause
// (2 s, 4 s, 8 s, 16 s, then every 30 s), at once when the window comes back
// to the front or the network returns, or when the user asks. The first
// probe that gets an answer ends it; the layout then reloads the view.

import { api, watchCalls } from './api';
import { isUnreachable } from './errors';

/** Pauses before each probe while offline; the last repeats. */
export const BACKOFF_MS: readonly number[] = [2_000, 4_000, 8_000, 16_000, 30_000];

export interface ConnectionOptions {
  /** Resolves true when the service answered (whatever it said), false when it did not. */
  probe: () => Promise<boolean>;
}

export class Connection {
  #offline = $state(false);
  #checking = $state(false);
  #returns = $state(0);
  #attempt = 0;
  #timer: ReturnType<typeof setTimeout> | null = null;
  #probe: () => Promise<boolean>;

  constructor({ probe }: ConnectionOptions) {
    this.#probe = probe;
  }

  /** True from a transport failure until a probe gets an answer. */
  get offline() {
    return this.#offline;
  }

  /** A probe is under way. */
  get checking() {
    return this.#checking;
  }

  /** How many times the service came back; views keyed on it reload then. */
  get returns() {
    return this.#returns;
  }

  /** A call got no answer from the service. */
  lost(): void {
    if (this.#offline) return;
    this.#offline = true;
    this.#attempt = 0;
    this.#schedule();
  }

  /** Probes now rather than at the next step of the backoff (focus, online, "Retry now"). */
  retryNow(): void {
    if (!this.#offline || this.#checking) return;
    this.#clearTimer();
    void this.#check();
  }

  /** Forgets everything (sign-out, tests). */
  reset(): void {
    this.#clearTimer();
    this.#offline = false;
    this.#checking = false;
    this.#attempt = 0;
  }

  /**
   * Retries at once when the window returns to the front or the network
   * comes back. Returns the function that stops listening.
   */
  attach(win: Window = window): () => void {
    const onFront = () => {
      if (win.document.visibilityState !== 'hidden') this.retryNow();
    };
    const onOnline = () => this.retryNow();
    win.addEventListener('focus', onFront);
    win.addEventListener('online', onOnline);
    win.document.addEventListener('visibilitychange', onFront);
    return () => {
      win.removeEventListener('focus', onFront);
      win.removeEventListener('online', onOnline);
      win.document.removeEventListener('visibilitychange', onFront);
    };
  }

  #schedule(): void {
    const delay = BACKOFF_MS[Math.min(this.#attempt, BACKOFF_MS.length - 1)];
    this.#attempt++;
    this.#clearTimer();
    this.#timer = setTimeout(() => {
      this.#timer = null;
      void this.#check();
    }, delay);
  }

  #clearTimer(): void {
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
  }

  async #check(): Promise<void> {
    this.#checking = true;
    let answered = false;
    try {
      answered = await this.#probe();
    } catch {
      answered = false;
    } finally {
      this.#checking = false;
    }
    if (!this.#offline) return; // reset while the probe ran
    if (!answered) {
      this.#schedule();
      return;
    }
    this.#offline = false;
    this.#attempt = 0;
    this.#returns++;
  }
}

/**
 * The probe: the unread count is the cheapest call that reaches the
 * service. Any answer, a refusal included, means the service is there.
 */
async function probeService(): Promise<boolean> {
  const result = await api.GetUnreadNotificationCount();
  return result.success || !isUnreachable(result.error);
}

/** The page's one connection state. */
export const connection = new Connection({ probe: probeService });

// Every operation's answer passes here: one without an answer from the
// service puts the page offline.
watchCalls((result) => {
  if (isFailedResult(result) && isUnreachable(result.error)) connection.lost();
});

function isFailedResult(value: unknown): value is { success: false; error?: string } {
  return typeof value === 'object' && value !== null && (value as { success?: unknown }).success === false;
}
