import './zone.fixture';
import { describe, expect, it } from 'vitest';
import { platformLook } from '../platforms';
import { statusLook } from '../status';
import type { CalendarPost } from '../types';
import { gridCells, isPastDay, serviceMonthKeys, shiftMonth } from './month';
import { cellRows, dayCountLine, groupPosts, hashtagsText, holidaysByDay, looksLikeVideo, postsByDay } from './posts';
import { dropRefusal, fromLocalInput, movedToDay, toLocalInput } from './reschedule';
import { cancelBatchQuestion, deletePostQuestion } from './confirmations';
import { scheduleOnDay } from './scheduleDay';
import { gridKeyMove } from './keys';

const post = (id: number, fields: Partial<CalendarPost> = {}): CalendarPost =>
  ({ id, platform: 'instagram', status: 'scheduled', batch_id: '', scheduled_at: '2025-03-10T09:00:00Z', ...fields }) as CalendarPost;

describe('month grid', () => {
  it.each([
    // month, blanks, last day, rows
    ['September 2025 starts on a Monday', 2025, 8, 0, 30, 5],
    ['June 2025 starts on a Sunday', 2025, 5, 6, 30, 6],
    ['February 2021 fills four rows', 2021, 1, 0, 28, 4],
    ['February 2024 is a leap month starting on a Thursday', 2024, 1, 3, 29, 5],
  ])('%s', (_, year, month, blanks, last, rows) => {
    const cells = gridCells({ year, month });
    expect(cells.slice(0, blanks).every((c) => c === null)).toBe(true);
    expect(cells[blanks]).toBe(1);
    expect(cells.at(-1)).toBe(last);
    expect(cells.length).toBe(blanks + last);
    expect(Math.ceil(cells.length / 7)).toBe(rows);
  });

  it('steps to the first day of neighbouring months, across years', () => {
    expect(shiftMonth(new Date(2025, 0, 31), -1)).toEqual(new Date(2024, 11, 1));
    expect(shiftMonth(new Date(2025, 11, 31), 1)).toEqual(new Date(2026, 0, 1));
  });

  it('calls a day past only after its last second', () => {
    const march = { year: 2025, month: 2 };
    expect(isPastDay(march, 10, new Date(2025, 2, 10, 23, 59, 58))).toBe(false);
    expect(isPastDay(march, 10, new Date(2025, 2, 11, 0, 0, 0))).toBe(true);
    expect(isPastDay(march, 11, new Date(2025, 2, 10, 12))).toBe(false);
  });

  it('asks the service for the UTC month that holds the local first hours as well', () => {
    // Berlin's 1 March 00:00 is 28 February 23:00 UTC.
    expect(serviceMonthKeys({ year: 2025, month: 2 })).toEqual(['2025-02', '2025-03']);
    expect(serviceMonthKeys({ year: 2025, month: 0 })).toEqual(['2024-12', '2025-01']);
  });
});

describe('posts by local day', () => {
  const march = { year: 2025, month: 2 };

  it.each([
    ['23:30 UTC is the next day in Berlin', '2025-03-04T23:30:00Z', 5],
    ['before the clocks change (UTC+1)', '2025-03-29T22:59:00Z', 29],
    ['after the clocks change (UTC+2)', '2025-03-30T22:30:00Z', 31],
    ['the first local hour of the month, filed in February by UTC', '2025-02-28T23:15:00Z', 1],
  ])('%s', (_, scheduledAt, day) => {
    const byDay = postsByDay([post(1, { scheduled_at: scheduledAt })], '', march);
    expect([...byDay.keys()]).toEqual([day]);
  });

  it('leaves out posts whose local date is in another month', () => {
    const byDay = postsByDay([post(1, { scheduled_at: '2025-03-31T22:30:00Z' })], '', march); // 1 April locally
    expect(byDay.size).toBe(0);
  });

  it('keeps the order received and narrows to the chosen platform', () => {
    const posts = [post(1), post(2, { platform: 'youtube' }), post(3), post(4, { platform: 'twitter' })];
    expect(postsByDay(posts, '', march).get(10)?.map((p) => p.id)).toEqual([1, 2, 3, 4]);
    expect(postsByDay(posts, 'youtube', march).get(10)?.map((p) => p.id)).toEqual([2]);
    // X's chip shows the posts the service files under either of its names.
    expect(postsByDay([...posts, post(5, { platform: 'x' })], 'twitter', march).get(10)?.map((p) => p.id)).toEqual([4, 5]);
  });

  it('places holidays by the day part of their date, in order', () => {
    const byDay = holidaysByDay([
      { date: '2025-12-25', name: 'Christmas Day', country_code: 'GB', type: 'public' },
      { date: '2025-12-25', name: 'Second name', country_code: 'GB', type: 'public' },
      { date: '2025-12-08', name: 'Eighth', country_code: 'GB', type: 'public' },
      { date: 'garbled', name: 'Nowhere', country_code: 'GB', type: 'public' },
    ]);
    expect([...byDay].map(([day, list]) => [day, list.map((h) => h.name)])).toEqual([
      [25, ['Christmas Day', 'Second name']],
      [8, ['Eighth']],
    ]);
  });
});

describe('groups by batch', () => {
  it('keeps the order of first posts and leaves posts without a batch alone', () => {
    const groups = groupPosts([
      post(1, { batch_id: 'a' }),
      post(2),
      post(3, { batch_id: 'b' }),
      post(4, { batch_id: 'a' }),
      post(5),
      post(6, { batch_id: 'b' }),
    ]);
    expect(groups.map((g) => [g.batchId, g.posts.map((p) => p.id)])).toEqual([
      ['a', [1, 4]],
      ['', [2]],
      ['b', [3, 6]],
      ['', [5]],
    ]);
    expect(new Set(groups.map((g) => g.key)).size).toBe(groups.length);
  });

  it('gives a cell its first three groups as rows and counts the rest', () => {
    const platforms = ['instagram', 'facebook', 'tiktok', 'youtube', 'linkedin', 'twitter'];
    const { rows, more } = cellRows([
      ...platforms.map((platform, i) =>
        post(10 + i, { batch_id: 'six', platform, caption: 'Batch caption that goes on past forty characters' }),
      ),
      post(2, { platform: 'tiktok', status: 'published', caption: 'A caption well over twenty characters' }),
      post(3, { platform: 'youtube', status: 'pending', caption: '' }),
      post(4, { batch_id: 'pair' }),
      post(5, { batch_id: 'pair', platform: 'facebook' }),
      post(6),
    ]);
    expect(more).toBe(2);
    expect(rows.map((row) => row.key)).toEqual(['batch:six', 'post:2', 'post:3']);
    expect(rows[0]).toMatchObject({
      batch: true,
      extra: 2,
      dots: platforms.slice(0, 4).map((p) => platformLook(p).dot),
      // A batch reads like a lone post: its time and its caption's start.
      time: '10:00',
      caption: 'Batch caption that g...',
      label: 'Batch of 6: Instagram, Facebook, TikTok, YouTube, LinkedIn, X, 10:00, Batch caption that goes on past forty ch...',
    });
    expect(rows[1]).toMatchObject({
      batch: false,
      movable: false,
      border: platformLook('tiktok').border,
      dot: platformLook('tiktok').dot,
      statusDot: statusLook('published').dot,
      caption: 'A caption well over ...',
      label: 'TikTok, Published, 10:00, A caption well over twenty characters',
    });
    expect(rows[2]).toMatchObject({ movable: true, caption: 'YouTube', label: 'YouTube, Pending, 10:00', statusDot: statusLook('pending').dot });
    expect(cellRows([post(1, { batch_id: 'lone' })]).rows[0]).toMatchObject({ batch: false, key: 'batch:lone' });
    expect(cellRows([])).toEqual({ rows: [], more: 0 });
  });
});

describe('texts and tables', () => {
  it.each([
    ['https://cdn.test/clip.mp4', true],
    ['https://cdn.test/CLIP.MOV', true],
    ['https://cdn.test/a.webm?x=1', true],
    ['https://cdn.test/video.m4v', true],
    ['https://cdn.test/photo.jpg', false],
    ['https://cdn.test/mp4-guide.png', false],
    ['', false],
    [null, false],
  ])('looksLikeVideo(%j) is %j', (url, expected) => {
    expect(looksLikeVideo(url)).toBe(expected);
  });

  it('joins tags, keeps a text unchanged and counts posts', () => {
    expect(hashtagsText(['#coffee', '#morning'])).toBe('#coffee #morning');
    expect(hashtagsText('#as #text')).toBe('#as #text');
    expect(hashtagsText(null)).toBe('');
    expect(dayCountLine(0)).toBe('0 posts');
    expect(dayCountLine(1)).toBe('1 post');
    expect(dayCountLine(2, { date: '2025-12-25', name: 'Christmas Day', country_code: 'GB', type: 'public' })).toBe(
      '2 posts - Christmas Day',
    );
  });

  it('falls back to grey for platforms and statuses outside the tables', () => {
    expect(platformLook('x')).toEqual(platformLook('twitter'));
    expect(platformLook('mastodon')).toEqual({
      badge: 'var(--color-platform-other-badge)',
      dot: 'var(--color-platform-other-dot)',
      border: 'var(--color-platform-other-border)',
    });
    expect(platformLook(undefined)).toEqual(platformLook('mastodon'));
    expect(platformLook('toString')).toEqual(platformLook('mastodon'));
    expect(statusLook('draft')).toEqual({ ...statusLook('cancelled'), label: 'Unknown' });
    expect(statusLook('pending').label).toBe('Pending');
    expect(statusLook('constructor').label).toBe('Unknown');
  });
});

describe('reschedule time', () => {
  const march = { year: 2025, month: 2 };

  it.each([
    ['same local time on another winter day', '2025-03-10T09:00:00.000Z', 12, '2025-03-12T09:00:00.000Z'],
    ['10:00 local keeps 10:00 after the clocks go forward', '2025-03-28T09:00:00.000Z', 31, '2025-03-31T08:00:00.000Z'],
    ['and back again', '2025-03-31T08:00:00.000Z', 28, '2025-03-28T09:00:00.000Z'],
    ['a local time just after midnight', '2025-03-04T23:30:00Z', 20, '2025-03-19T23:30:00.000Z'],
  ])('%s', (_, from, day, expected) => {
    expect(movedToDay(from, march, day)).toBe(expected);
  });

  it('refuses past days and posts that have gone out', () => {
    const now = new Date(2025, 2, 15, 12);
    expect(dropRefusal(post(1), march, 15, now)).toBeNull();
    expect(dropRefusal(post(1, { status: 'pending' }), march, 20, now)).toBeNull();
    expect(dropRefusal(post(1), march, 14, now)).not.toBeNull();
    for (const status of ['published', 'failed', 'cancelled']) {
      expect(dropRefusal(post(1, { status }), march, 20, now)).not.toBeNull();
    }
  });

  it('reads and writes the local date-time input', () => {
    expect(toLocalInput('2025-03-04T23:30:00Z')).toBe('2025-03-05T00:30');
    expect(fromLocalInput('2025-03-05T00:30')).toBe('2025-03-04T23:30:00.000Z');
    expect(fromLocalInput('2025-02-30T10:00')).toBeNull();
    expect(fromLocalInput('')).toBeNull();
    expect(toLocalInput('nonsense')).toBe('');
  });
});

describe('questions before removing posts', () => {
  it('names the platform, day and caption of the post to delete', () => {
    const question = deletePostQuestion(post(7, { platform: 'youtube', caption: 'Spring launch', scheduled_at: '2025-03-14T09:00:00Z' }));
    expect(question.title).toBe('Delete this YouTube post?');
    expect(question.details).toEqual(['YouTube · Friday 14 March at 10:00', '“Spring launch”']);
    expect(question.confirmLabel).toBe('Delete post');
  });

  it.each([
    ['four waiting posts', ['scheduled', 'scheduled', 'pending', 'scheduled'], 'Cancel 4 posts of this batch?', 4, ''],
    ['one published among three', ['published', 'scheduled', 'scheduled'], 'Cancel 2 posts of this batch?', 2, '1 already sent stays as it is.'],
    ['one waiting post', ['failed', 'scheduled'], 'Cancel 1 post of this batch?', 1, 'This post will not be published.'],
  ])('a batch of %s counts and lists only what is cancelled', (_, statuses, title, lines, said) => {
    const platforms = ['instagram', 'facebook', 'twitter', 'linkedin'];
    const batch = statuses.map((status, i) => post(i + 1, { status, platform: platforms[i], batch_id: 'b1' }));
    const question = cancelBatchQuestion(batch);
    expect(question.title).toBe(title);
    expect(question.details).toHaveLength(lines);
    expect(question.details?.every((line) => line.endsWith('· Monday 10 March at 10:00'))).toBe(true);
    expect(question.message).toContain(said);
    expect(question.cancelLabel).toBe('Keep batch');
  });
});

describe('scheduling on a chosen day', () => {
  const now = new Date(2025, 2, 10, 14, 20); // Monday 10 March, 14:20
  it.each([
    ['a later day starts at 10:00', new Date(2025, 2, 12), { date: '2025-03-12', time: '10:00' }],
    ['a day next year too', new Date(2026, 0, 1), { date: '2026-01-01', time: '10:00' }],
    ['today starts at the next full hour', new Date(2025, 2, 10), { date: '2025-03-10', time: '15:00' }],
    ['today, late in the evening, at midnight', new Date(2025, 2, 10), { date: '2025-03-11', time: '00:00' }, new Date(2025, 2, 10, 23, 5)],
    ['the day the clocks go forward, at 10:00 local', new Date(2025, 2, 30), { date: '2025-03-30', time: '10:00' }],
    ['a past day keeps the composer\'s own default', new Date(2025, 2, 9), null],
  ])('%s', (_, day, expected, at = now) => {
    expect(scheduleOnDay(day, at)).toEqual(expected);
  });
});

describe('keys of the month grid', () => {
  const march = { year: 2025, month: 2 }; // 1 March 2025 is a Saturday
  const press = (key: string, ctrlKey = false) => ({ key, ctrlKey, altKey: false, metaKey: false });
  it.each([
    ['ArrowRight', 10, 1],
    ['ArrowLeft', 1, -1],
    ['ArrowDown', 28, 7],
    ['ArrowUp', 3, -7],
    ['Home', 12, -2], // Wednesday 12th to Monday 10th
    ['End', 12, 4], // to Sunday 16th
    ['Home', 10, 0],
    ['PageDown', 31, 30], // 31 March to 30 April, the last day it has
    ['PageUp', 30, -30], // 30 March to 28 February; the clocks change in between
    ['PageUp', 15, -28],
  ])('%s from day %i moves %i days', (key, day, days) => {
    expect(gridKeyMove(press(key), march, day)).toBe(days);
  });

  it('leaves other keys and modified arrows alone', () => {
    expect(gridKeyMove(press('Enter'), march, 5)).toBeNull();
    expect(gridKeyMove(press('ArrowLeft', true), march, 5)).toBeNull();
  });
});
