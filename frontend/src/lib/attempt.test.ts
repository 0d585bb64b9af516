import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { attempt } from './attempt';
import { toastState } from './stores/toasts';

const shown = () => toastState.list.map((toast) => [toast.type, toast.message]);

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.runAllTimers(); // this case's toasts leave
  vi.useRealTimers();
});

describe('attempt', () => {
  it.each([
    ['a refusal with a reason', async () => ({ success: false, error: 'name taken' }), { failed: 'Failed' }, ['error', 'name taken']],
    ['a refusal without one', async () => ({ success: false, error: '' }), { failed: 'Failed to save' }, ['error', 'Failed to save']],
    ['a throw, with the caller\'s words', async () => Promise.reject(new Error('bridge gone')), { failed: 'Failed to save' }, ['error', 'Failed to save']],
    ['a throw, without them', async () => Promise.reject(new Error('bridge gone')), {}, ['error', 'bridge gone']],
    ['a success with its toast', async () => ({ success: true, data: 3 }), { done: 'Saved' }, ['success', 'Saved']],
  ])('%s', async (_, call, texts, toast) => {
    const result = await attempt(call as () => Promise<{ success: boolean; data?: number; error?: string }>, texts);
    expect(shown()).toEqual([toast]);
    expect(result === null).toBe(toast[0] === 'error');
  });

  it('hands a success back with its data and says nothing unless asked', async () => {
    const result = await attempt(async () => ({ success: true, data: [1, 2] }));
    expect(result?.data).toEqual([1, 2]);
    expect(shown()).toEqual([]);
  });
});
