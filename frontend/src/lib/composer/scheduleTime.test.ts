// Europe/Berlin is one hour ahead of UTC in winter and two in summer; it
// must be set before the first Date is made.
process.env.TZ = 'Europe/Berlin';

import { describe, expect, it } from 'vitest';
import { defaultSchedule, localToUtcIso } from './scheduleTime';

const at = (y: number, m: number, d: number, h: number, min: number, s = 0, ms = 0) =>
  new Date(y, m - 1, d, h, min, s, ms);

describe('defaultSchedule', () => {
  it.each([
    [at(2026, 1, 15, 14, 0), { date: '2026-01-15', time: '15:00' }],
    [at(2026, 1, 15, 14, 59, 59, 999), { date: '2026-01-15', time: '15:00' }],
    [at(2026, 1, 15, 23, 30), { date: '2026-01-16', time: '00:00' }],
    [at(2026, 12, 31, 23, 0), { date: '2027-01-01', time: '00:00' }],
    // Clocks go from 02:00 to 03:00 on 29 March 2026 in Berlin.
    [at(2026, 3, 29, 1, 30), { date: '2026-03-29', time: '03:00' }],
    // and from 03:00 back to 02:00 on 25 October: 02:30 comes twice.
    [new Date('2026-10-25T00:30:00Z'), { date: '2026-10-25', time: '02:00' }],
  ])('from %s the default is %j', (now, expected) => {
    expect(defaultSchedule(now)).toEqual(expected);
  });
});

describe('localToUtcIso', () => {
  it.each([
    ['2026-01-15', '10:00', '2026-01-15T09:00:00.000Z'],
    ['2026-07-15', '10:00', '2026-07-15T08:00:00.000Z'],
    ['2026-01-01', '00:30', '2025-12-31T23:30:00.000Z'],
    // The day of the change: before and after it.
    ['2026-03-29', '01:00', '2026-03-29T00:00:00.000Z'],
    ['2026-03-29', '10:00', '2026-03-29T08:00:00.000Z'],
    ['2026-03-29', '02:30', '2026-03-29T01:30:00.000Z'],
    ['2026-02-30', '10:00', null],
    ['2026-01-15', '24:00', null],
    ['2026-01-15', '', null],
    ['', '10:00', null],
    ['15/01/2026', '10:00', null],
  ])('%j %j is %j', (date, time, expected) => {
    expect(localToUtcIso(date, time)).toBe(expected);
  });
});
