import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from './api';
import { createBridge, setBridge } from './bridge';
import { BACKOFF_MS, Connection, connection } from './connection.svelte';

// A probe whose answers the test sets, counting how often it ran.
function probeOf(answers: boolean[]) {
  const probe = vi.fn(async () => answers.shift() ?? false);
  return probe;
}

// Lets the probe's promise settle after the timers moved.
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('connection', () => {
  it('probes after 2, 4, 8, 16 s and then every 30 s, and never before', async () => {
    const probe = probeOf([]);
    const connection = new Connection({ probe });
    connection.lost();
    expect(connection.offline).toBe(true);
    const expectedGaps = [2_000, 4_000, 8_000, 16_000, 30_000, 30_000, 30_000];
    for (const [index, gap] of expectedGaps.entries()) {
      await vi.advanceTimersByTimeAsync(gap - 1);
      expect(probe).toHaveBeenCalledTimes(index);
      await vi.advanceTimersByTimeAsync(1);
      expect(probe).toHaveBeenCalledTimes(index + 1);
    }
    expect(connection.offline).toBe(true);
    expect(BACKOFF_MS.at(-1)).toBe(30_000);
  });

  it('an answer ends it, counts a return and stops probing', async () => {
    const probe = probeOf([false, true]);
    const connection = new Connection({ probe });
    connection.lost();
    await vi.advanceTimersByTimeAsync(2_000 + 4_000);
    expect(connection.offline).toBe(false);
    expect(connection.returns).toBe(1);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(probe).toHaveBeenCalledTimes(2);
  });

  it('a later loss starts the backoff from 2 s again', async () => {
    const probe = probeOf([false, false, true, true]);
    const connection = new Connection({ probe });
    connection.lost();
    await vi.advanceTimersByTimeAsync(2_000 + 4_000 + 8_000);
    expect(connection.offline).toBe(false);
    connection.lost();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(probe).toHaveBeenCalledTimes(4);
    expect(connection.returns).toBe(2);
  });

  it.each([
    ['focus', (win: FakeWindow) => win.fire('focus')],
    ['the network returning', (win: FakeWindow) => win.fire('online')],
    ['the window becoming visible', (win: FakeWindow) => win.fire('visibilitychange')],
  ])('%s probes at once, and the backoff goes on from there when nobody answers', async (_, trigger) => {
    const probe = probeOf([false, false, true]);
    const connection = new Connection({ probe });
    const win = new FakeWindow();
    const detach = connection.attach(win.asWindow());
    connection.lost();
    await vi.advanceTimersByTimeAsync(1_000);
    trigger(win);
    await settle();
    expect(probe).toHaveBeenCalledTimes(1);
    // The next step of the backoff (4 s) counts from the probe just made.
    await vi.advanceTimersByTimeAsync(3_999);
    expect(probe).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(probe).toHaveBeenCalledTimes(2);
    trigger(win);
    await settle();
    expect(connection.offline).toBe(false);
    detach();
  });

  it('ignores focus while online, a hidden window, and a second loss while offline', async () => {
    const probe = probeOf([]);
    const connection = new Connection({ probe });
    const win = new FakeWindow();
    connection.attach(win.asWindow());
    win.fire('focus');
    connection.retryNow();
    await settle();
    expect(probe).not.toHaveBeenCalled();
    connection.lost();
    await vi.advanceTimersByTimeAsync(1_500);
    connection.lost(); // must not restart the 2 s wait
    win.visibility = 'hidden';
    win.fire('visibilitychange');
    await vi.advanceTimersByTimeAsync(500);
    expect(probe).toHaveBeenCalledTimes(1);
  });

  it('runs one probe at a time, and a probe that throws counts as no answer', async () => {
    let release: (answered: boolean) => void = () => {};
    const probe = vi.fn(() => new Promise<boolean>((resolve) => (release = resolve)));
    const connection = new Connection({ probe });
    connection.lost();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(connection.checking).toBe(true);
    connection.retryNow();
    connection.retryNow();
    expect(probe).toHaveBeenCalledTimes(1);
    release(true);
    await settle();
    expect(connection.checking).toBe(false);
    expect(connection.offline).toBe(false);

    const failing = new Connection({ probe: () => Promise.reject(new Error('bridge gone')) });
    failing.lost();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(failing.offline).toBe(true);
    expect(failing.checking).toBe(false);
  });

  it('reset forgets the loss and its pending probe', async () => {
    const probe = probeOf([]);
    const connection = new Connection({ probe });
    connection.lost();
    connection.reset();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(connection.offline).toBe(false);
    expect(probe).not.toHaveBeenCalled();
  });
});

/** Just enough of a window for attach(): listeners and a visibility state. */
class FakeWindow {
  visibility: DocumentVisibilityState = 'visible';
  #listeners = new Map<string, Set<() => void>>();

  fire(type: string) {
    for (const listener of this.#listeners.get(type) ?? []) listener();
  }

  asWindow(): Window {
    const add = (type: string, listener: () => void) => {
      if (!this.#listeners.has(type)) this.#listeners.set(type, new Set());
      this.#listeners.get(type)!.add(listener);
    };
    const remove = (type: string, listener: () => void) => this.#listeners.get(type)?.delete(listener);
    const self = this;
    return {
      addEventListener: add,
      removeEventListener: remove,
      document: {
        get visibilityState() {
          return self.visibility;
        },
        addEventListener: add,
        removeEventListener: remove,
      },
    } as unknown as Window;
  }
}

describe('the page connection against the program', () => {
  afterEach(() => {
    connection.reset();
    setBridge(null);
  });

  it('goes offline on a call the service never answered, not on its refusals, and comes back when the count answers', async () => {
    const answers: Record<string, unknown> = {
      GetDashboard: { success: false, error: 'Upgrade required' },
      GetUnreadNotificationCount: { success: false, error: 'request failed: Couldn\'t connect to server' },
    };
    setBridge(createBridge({ call: async (op) => answers[op], listen() {} }));
    await api.GetDashboard();
    expect(connection.offline).toBe(false);
    answers.GetDashboard = { success: false, error: 'request failed: Couldn\'t connect to server' };
    await api.GetDashboard();
    expect(connection.offline).toBe(true);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(connection.offline).toBe(true);
    // The service is back but refuses the count: an answer all the same.
    answers.GetUnreadNotificationCount = { success: false, error: 'Authentication credentials were not provided.' };
    await vi.advanceTimersByTimeAsync(4_000);
    expect(connection.offline).toBe(false);
  });
});
