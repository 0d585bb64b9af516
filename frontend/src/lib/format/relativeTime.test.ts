import { describe, expect, it } from 'vitest';
import { formatRelativeTime } from './relativeTime';

// Local times, so the expectations hold in any time zone.
const NOW = new Date(2026, 11, 15, 14, 30, 0);
const at = (month: number, day: number, hour: number, minute = 0, second = 0, year = 2026) =>
  new Date(year, month - 1, day, hour, minute, second);

describe('formatRelativeTime', () => {
  it.each([
    ['the same instant', at(12, 15, 14, 30), 'just now'],
    ['59 seconds ago', at(12, 15, 14, 29, 1), 'just now'],
    ['a little in the future (clocks apart)', at(12, 15, 14, 32), 'just now'],
    ['one minute ago', at(12, 15, 14, 29), '1 min ago'],
    ['5 minutes ago', at(12, 15, 14, 25), '5 min ago'],
    ['59 minutes ago', at(12, 15, 13, 31), '59 min ago'],
    ['an hour ago', at(12, 15, 13, 30), '1 h ago'],
    ['2 hours ago', at(12, 15, 12, 10), '2 h ago'],
    ['earlier yesterday evening, within a day', at(12, 14, 20), '18 h ago'],
    ['yesterday morning, over a day ago', at(12, 14, 9), 'yesterday'],
    ['yesterday at midnight', at(12, 14, 0), 'yesterday'],
    ['two days ago', at(12, 13, 23, 59), '13 Dec'],
    ['earlier this year', at(3, 5, 9), '5 Mar'],
    ['last year', at(12, 31, 9, 0, 0, 2025), '31 Dec 2025'],
    ['far in the future', at(3, 5, 9, 0, 0, 2027), '5 Mar 2027'],
  ])('%s reads %j', (_, when, expected) => {
    expect(formatRelativeTime(when, NOW)).toBe(expected);
  });

  it('reads RFC 3339 text and gives nothing for a missing or bad time', () => {
    expect(formatRelativeTime(new Date(NOW.getTime() - 5 * 60_000).toISOString(), NOW)).toBe('5 min ago');
    for (const value of ['', null, undefined, 'yesterday', '0001-01-01T00:00:00Z']) {
      expect(formatRelativeTime(value, NOW)).toBe('');
    }
  });
});
