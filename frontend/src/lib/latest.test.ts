import { describe, expect, it } from 'vitest';
import { Latest } from './latest';

describe('Latest', () => {
  it('keeps only the newest request current, and drops all on `drop`', () => {
    const latest = new Latest();
    const first = latest.take();
    const shared = latest.current();
    expect([first(), shared()]).toEqual([true, true]);
    const second = latest.take();
    expect([first(), shared(), second()]).toEqual([false, false, true]);
    const alongside = latest.current();
    expect([second(), alongside()]).toEqual([true, true]);
    latest.drop();
    expect([second(), alongside()]).toEqual([false, false]);
    expect(latest.take()()).toBe(true);
  });

  it('lets an answer that comes back out of order through only for the newest request', async () => {
    const latest = new Latest();
    const shown: string[] = [];
    const load = async (name: string, delay: number) => {
      const ticket = latest.take();
      await new Promise((resolve) => setTimeout(resolve, delay));
      if (ticket()) shown.push(name);
    };
    await Promise.all([load('slow and old', 20), load('quick and new', 1)]);
    expect(shown).toEqual(['quick and new']);
  });
});
