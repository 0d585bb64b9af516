process.env.TZ = 'Europe/Berlin';

import { describe, expect, it } from 'vitest';
import { buildScheduleRequest, emptySettings, schedulingProblem, type SchedulingInput } from './scheduling';

const withCaption = (caption: string, more: Partial<ReturnType<typeof emptySettings>> = {}) => ({
  ...emptySettings(),
  caption,
  ...more,
});

const ready: SchedulingInput = {
  selected: ['instagram', 'facebook'],
  settings: { instagram: withCaption(''), facebook: withCaption('Hello', { hashtags: 'a, b' }) },
  postNow: false,
  date: '2026-01-15',
  time: '10:00',
  videoPending: false,
  mediaId: 7,
  postTitle: '',
};

describe('schedulingProblem', () => {
  it.each([
    ['nothing wrong', {}, null],
    // Everything is wrong at once: the platforms are named first.
    ['all wrong', { selected: [], settings: {}, date: '', videoPending: true, mediaId: null }, 'Please select at least one platform'],
    ['no caption, no date, video pending', { settings: { instagram: withCaption('  \n ') }, date: '', videoPending: true, mediaId: null }, 'Please write a caption for at least one platform'],
    ['no date, video pending', { date: '', videoPending: true, mediaId: null }, 'Please select a date and time'],
    ['no time', { time: '' }, 'Please select a date and time'],
    ['a date that does not exist', { date: '2026-02-30' }, 'Please select a date and time'],
    ['post now needs no date', { postNow: true, date: '', time: '' }, null],
    ['video pending', { videoPending: true, mediaId: null }, 'Video is still being processed. Please wait for compression to finish.'],
    ['video uploaded', { videoPending: true, mediaId: 9 }, null],
    ['a caption on a deselected platform does not count', { selected: ['instagram'] }, 'Please write a caption for at least one platform'],
  ])('%s', (_, change, expected) => {
    expect(schedulingProblem({ ...ready, ...change })).toBe(expected);
  });
});

describe('buildScheduleRequest', () => {
  it('sends every selected platform, empty captions too, at the UTC time', () => {
    expect(buildScheduleRequest(ready)).toEqual({
      media_asset_id: 7,
      platforms: { instagram: { caption: '', hashtags: '' }, facebook: { caption: 'Hello', hashtags: 'a, b' } },
      post_now: false,
      scheduled_at: '2026-01-15T09:00:00.000Z',
    });
  });

  it('posting now sends no time, and no media sends 0', () => {
    const request = buildScheduleRequest({ ...ready, postNow: true, date: '', mediaId: null });
    expect(request).not.toHaveProperty('scheduled_at');
    expect(request).toMatchObject({ media_asset_id: 0, post_now: true });
  });

  it.each([
    ['its own title', 'Own', 'Post title', 'Own'],
    ['the post title', '', 'Post title', 'Post title'],
    ['empty', '', '', ''],
  ])('a YouTube title falls back to %s', (_, own, postTitle, expected) => {
    const request = buildScheduleRequest({
      ...ready,
      selected: ['youtube'],
      settings: { youtube: withCaption('D', { title: own }) },
      postTitle,
    });
    expect(request.platforms).toEqual({ youtube: { caption: 'D', hashtags: '', title: expected } });
  });

  it('keeps the order of the selection', () => {
    const request = buildScheduleRequest({ ...ready, selected: ['facebook', 'instagram'] });
    expect(Object.keys(request.platforms ?? {})).toEqual(['facebook', 'instagram']);
  });
});
