import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { connection } from '../connection.svelte';
import { runToastAction, showError, showSuccess, showToast, showUndoable, toastState } from './toasts';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const ids = () => toastState.list.map((toast) => toast.id);

describe('toasts', () => {
  it('numbers toasts from 1, keeps the oldest first and removes each on its own timer', () => {
    showError('first');
    showError('second');
    vi.advanceTimersByTime(1000);
    showSuccess('saved');
    showError('third');
    expect(toastState.list).toEqual([
      { id: 1, message: 'first', type: 'error' },
      { id: 2, message: 'second', type: 'error' },
      { id: 3, message: 'saved', type: 'success' },
      { id: 4, message: 'third', type: 'error' },
    ]);

    vi.advanceTimersByTime(3999); // t = 4999
    expect(ids()).toEqual([1, 2, 3, 4]);
    vi.advanceTimersByTime(1); // t = 5000: the success toast is 4000 ms old
    expect(ids()).toEqual([1, 2, 4]);
    vi.advanceTimersByTime(1000); // t = 6000: the first two errors are 6000 ms old
    expect(ids()).toEqual([4]);
    vi.advanceTimersByTime(1000);
    expect(ids()).toEqual([]);
  });

  it('defaults to "info" for 4000 ms and honours a given duration', () => {
    const id = showToast('hello');
    const long = showToast('careful', 'warning', 10_000);
    expect(long).toBe(id + 1);
    expect(toastState.list.find((toast) => toast.id === id)?.type).toBe('info');
    vi.advanceTimersByTime(4000);
    expect(ids()).toEqual([long]);
    vi.advanceTimersByTime(6000);
    expect(ids()).toEqual([]);
  });
});

describe('toast actions', () => {
  it('shows the action, and running it dismisses the toast before its timer', () => {
    const run = vi.fn();
    const id = showError('Post deleted', { action: { label: 'Undo', run } });
    const toast = toastState.list.find((entry) => entry.id === id)!;
    expect(toast.action?.label).toBe('Undo');
    runToastAction(toast);
    expect(run).toHaveBeenCalledOnce();
    expect(ids()).not.toContain(id);
    // The timer that fires later finds nothing to remove and leaves others alone.
    const other = showSuccess('saved');
    vi.advanceTimersByTime(6000);
    expect(ids()).toEqual([]);
    expect(other).toBe(id + 1);
  });

  it('passes a duration through showSuccess and showError options', () => {
    const short = showSuccess('quick', { duration: 500 });
    const long = showError('slow', { duration: 9000 });
    vi.advanceTimersByTime(500);
    expect(ids()).toEqual([long]);
    vi.advanceTimersByTime(8500);
    expect(ids()).toEqual([]);
    expect(short).toBe(long - 1);
  });
});

describe('undo offers', () => {
  it('stay 8 s, and Undo runs once and takes the toast away', () => {
    const undo = vi.fn();
    const id = showUndoable('Moved to Friday 14 March', undo);
    vi.advanceTimersByTime(7999);
    expect(ids()).toContain(id);
    const toast = toastState.list.find((entry) => entry.id === id)!;
    expect(toast.action?.label).toBe('Undo');
    runToastAction(toast);
    expect(undo).toHaveBeenCalledTimes(1);
    expect(ids()).not.toContain(id);
    const later = showUndoable('Moved again', undo);
    vi.advanceTimersByTime(8000);
    expect(ids()).not.toContain(later);
  });
});

describe('error toasts as people read them', () => {
  afterEach(() => connection.reset());

  it('a transport failure reads plainly with its text behind the details; the service\'s own words pass unchanged', () => {
    const before = toastState.list.length;
    showError("request failed: Couldn't connect to server");
    showError('Folder name already exists.');
    expect(toastState.list.slice(before).map(({ message, details }) => ({ message, details }))).toEqual([
      { message: "Can't reach Quorvel. Check your connection.", details: "request failed: Couldn't connect to server" },
      { message: 'Folder name already exists.', details: undefined },
    ]);
  });

  it('raises no transport-failure toasts while offline, other errors still', () => {
    connection.lost();
    const before = toastState.list.length;
    expect(showError("request failed: Couldn't connect to server")).toBe(0);
    showError('2 of 5 files couldn\'t be deleted: Asset not found.');
    expect(toastState.list.slice(before).map((toast) => toast.message)).toEqual(["2 of 5 files couldn't be deleted: Asset not found."]);
  });
});
