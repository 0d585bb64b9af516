import { describe, expect, it } from 'vitest';
import { formatMonthTitle, formatPostDate, formatTime, monthKey } from './dates';
import { creditsFigure, oneDecimal } from './numbers';
import { capitalizeFirst, capitalizeWords, initials, shorten } from './text';

// Built from local fields, so the expectations hold in any time zone.
const local = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min).toISOString();

describe('dates', () => {
  it.each([
    [local(2025, 3, 5, 14, 30), '5 Mar at 14:30'],
    [local(2024, 11, 28, 9, 5), '28 Nov at 09:05'],
    [local(2025, 1, 1, 0, 0), '1 Jan at 00:00'],
    [local(2025, 7, 31, 23, 59), '31 Jul at 23:59'],
    ['', ''],
    [null, ''],
    [undefined, ''],
    ['not a date', ''],
    ['0001-01-01T00:00:00Z', ''],
  ])('formatPostDate(%j) is %j', (value, expected) => {
    expect(formatPostDate(value)).toBe(expected);
  });

  it('reads RFC 3339 offsets', () => {
    const utc = new Date(Date.UTC(2025, 2, 5, 13, 30));
    expect(formatPostDate('2025-03-05T14:30:00+01:00')).toBe(formatPostDate(utc.toISOString()));
  });

  it('formats times, month titles and month keys', () => {
    expect(formatTime(local(2025, 3, 5, 9, 5))).toBe('09:05');
    expect(formatMonthTitle(new Date(2025, 2, 15))).toBe('March 2025');
    expect(monthKey(new Date(2025, 2, 15))).toBe('2025-03');
    expect(monthKey(new Date(2024, 11, 31))).toBe('2024-12');
  });
});

describe('figures', () => {
  it.each([
    [12, '12.0'],
    [7, '7.0'],
    [0.5, '0.5'],
    [1234.56, '1234.6'],
    [0, '0.0'],
    [undefined, '0.0'],
    [null, '0.0'],
  ])('oneDecimal(%j) is %j', (value, expected) => {
    expect(oneDecimal(value)).toBe(expected);
  });

  it.each([
    [12, '12'],
    [12.5, '12.5'],
    [0.04, '0'], // rounds to a whole number
    [199.96, '200'],
    [-3, '-3'],
    [undefined, '0'],
  ])('creditsFigure(%j) is %j', (value, expected) => {
    expect(creditsFigure(value)).toBe(expected);
  });
});

describe('text', () => {
  it.each([
    ['Ada', 'Lovelace', 'AL'],
    ['ada', 'lovelace', 'al'],
    ['Ada', '', 'A'],
    ['', 'Lovelace', 'L'],
    ['', '', ''],
    ['Émile', 'Zola', 'ÉZ'],
  ])('initials(%j, %j) is %j', (first, last, expected) => {
    expect(initials(first, last)).toBe(expected);
  });

  it.each([
    ['pro', 'Pro'],
    ['pro plan', 'Pro Plan'],
    ['Free', 'Free'],
    ['business  plus', 'Business  Plus'],
    ['', ''],
  ])('capitalizeWords(%j) is %j', (text, expected) => {
    expect(capitalizeWords(text)).toBe(expected);
  });

  it('capitalises the first letter and shortens with an ellipsis', () => {
    expect(capitalizeFirst('instagram')).toBe('Instagram');
    expect(shorten('a'.repeat(20), 20)).toBe('a'.repeat(20));
    expect(shorten('a'.repeat(21), 20)).toBe(`${'a'.repeat(20)}...`);
    expect(shorten(undefined, 5)).toBe('');
  });
});
