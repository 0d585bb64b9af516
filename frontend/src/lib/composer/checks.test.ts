import { describe, expect, it } from 'vitest';
import type { PlatformLimit } from '../types';
import { platformProblems, postedLength, problemSummary, type CheckInput } from './checks';
import { emptySettings } from './scheduling';

const text = (n: number) => 'a'.repeat(n);
const settings = (caption: string, more: Partial<ReturnType<typeof emptySettings>> = {}) => ({ ...emptySettings(), caption, ...more });

const LIMITS: Record<string, PlatformLimit> = Object.fromEntries(
  [
    ['instagram', 90],
    ['facebook', 14400],
    ['tiktok', 600],
    ['youtube', 43200],
    ['linkedin', 600],
    ['twitter', 140],
  ].map(([platform, seconds]) => [
    platform,
    { platform, max_duration_s: seconds, max_file_size_mb: 100, max_width: 1920, max_height: 1080, prefer_codec: 'h264' } as PlatformLimit,
  ]),
);

const input = (change: Partial<CheckInput>): CheckInput => ({
  selected: [],
  settings: {},
  postTitle: '',
  videoDuration: null,
  videoLimits: LIMITS,
  ...change,
});

const messages = (change: Partial<CheckInput>) => platformProblems(input(change)).map((problem) => problem.message);

describe('caption length, hashtags included', () => {
  it.each([
    ['instagram', 'Instagram', 2200],
    ['facebook', 'Facebook', 2200],
    ['youtube', 'YouTube', 5000],
    ['tiktok', 'TikTok', 2200],
    ['linkedin', 'LinkedIn', 2200],
    ['twitter', 'X', 280],
    ['mastodon', 'mastodon', 2200],
  ])('%s takes exactly %s… and refuses one more', (platform, label, limit) => {
    const ok = { [platform]: settings(text(limit), { title: 'Title' }) };
    expect(messages({ selected: [platform], settings: ok })).toEqual([]);
    const over = { [platform]: settings(text(limit + 1), { title: 'Title' }) };
    expect(messages({ selected: [platform], settings: over })).toEqual([`Shorten the ${label} post by 1 character`]);
  });

  it.each([
    // caption, hashtags, characters the platform receives
    ['Hello', '', 5],
    ['Hello', 'a b', 5 + 2 + '#a #b'.length],
    ['Hello', '#a, #b', 5 + 2 + '#a #b'.length],
    ['Hello', 'AI automation, business AI', 5 + 2 + '#AIautomation #businessAI'.length],
    ['Hello', 'a a a', 5 + 2 + '#a'.length],
    ['Hello', '  ,, ', 5],
    ['😀😀', '', 2],
  ])('%j with %j counts %i', (caption, hashtags, length) => {
    expect(postedLength(caption, hashtags)).toBe(length);
  });

  it('puts X past 280 with its hashtags and says by how much', () => {
    const x = settings(text(274), { hashtags: 'a b' }); // 274 + 2 + 5 = 281
    expect(messages({ selected: ['twitter'], settings: { twitter: x } })).toEqual(['Shorten the X post by 1 character']);
    const long = settings(text(2200));
    expect(messages({ selected: ['twitter'], settings: { twitter: long } })).toEqual(['Shorten the X post by 1920 characters']);
  });
});

describe('empty captions', () => {
  it('names the platform and offers the first other chosen platform that has a caption', () => {
    const problems = platformProblems(
      input({
        selected: ['facebook', 'linkedin', 'instagram'],
        settings: { facebook: settings('  \n'), linkedin: settings(''), instagram: settings('Spring!') },
      }),
    );
    expect(problems).toEqual([
      { platform: 'facebook', field: 'caption', message: 'Add a caption for Facebook', copyFrom: 'instagram' },
      { platform: 'linkedin', field: 'caption', message: 'Add a caption for LinkedIn', copyFrom: 'instagram' },
    ]);
  });

  it('offers nothing to copy when no chosen platform has a caption, and ignores deselected ones', () => {
    const problems = platformProblems(input({ selected: ['facebook'], settings: { facebook: settings(''), instagram: settings('Hi') } }));
    expect(problems).toEqual([{ platform: 'facebook', field: 'caption', message: 'Add a caption for Facebook' }]);
  });

  it('does not count hashtags alone as a caption', () => {
    expect(messages({ selected: ['tiktok'], settings: { tiktok: settings('', { hashtags: 'fun' }) } })).toEqual(['Add a caption for TikTok']);
  });
});

describe('YouTube title', () => {
  it.each([
    ['missing', '', '', ['Add a title for YouTube']],
    ['blank', '   ', '', ['Add a title for YouTube']],
    ['the post title stands in', '', 'Launch day', []],
    ['exactly 100', text(100), '', []],
    ['101', text(101), '', ['Shorten the YouTube title by 1 character']],
    ['a post title of 150 standing in', '', text(150), ['Shorten the YouTube title by 50 characters']],
  ])('%s', (_, title, postTitle, expected) => {
    expect(messages({ selected: ['youtube'], settings: { youtube: settings('Video', { title }) }, postTitle })).toEqual(expected);
  });
});

describe('video duration', () => {
  it.each([
    ['exactly at Instagram’s 90 s', ['instagram'], 90, []],
    ['one second over for Instagram only', ['instagram', 'facebook'], 91, ['The video is too long for Instagram (1m 31s, at most 1m 30s)']],
    ['over X and Instagram', ['twitter', 'instagram', 'linkedin'], 150, ['The video is too long for X (2m 30s, at most 2m 20s)', 'The video is too long for Instagram (2m 30s, at most 1m 30s)']],
    ['no local video', ['instagram'], null, []],
  ])('%s', (_, selected, videoDuration, expected) => {
    const captions = Object.fromEntries(selected.map((platform) => [platform, settings('Clip')]));
    expect(messages({ selected, settings: captions, videoDuration })).toEqual(expected);
  });

  it('falls back on the last limit check when the limits table is not known', () => {
    const check = { platform: 'instagram', exceeds: true, reasons: ['File size too large', 'Duration too long'], suggest_width: 1080, suggest_height: 1920, suggest_bitrate: '' };
    const found = messages({ selected: ['instagram'], settings: { instagram: settings('Clip') }, videoDuration: 100, videoLimits: null, exceedingChecks: [check] });
    expect(found).toEqual(['The video is too long for Instagram']);
  });
});

describe('several problems', () => {
  it('are listed platform by platform, and the button says how many', () => {
    const problems = platformProblems(
      input({
        selected: ['youtube', 'twitter', 'facebook'],
        settings: { youtube: settings(''), twitter: settings(text(300)), facebook: settings('Fine') },
        videoDuration: 20,
      }),
    );
    expect(problems.map((p) => [p.platform, p.field])).toEqual([
      ['youtube', 'title'],
      ['youtube', 'caption'],
      ['twitter', 'caption'],
    ]);
    expect(problemSummary(problems)).toBe('Fix 3 problems');
    expect(problemSummary(problems.slice(2))).toBe('Shorten the X post by 20 characters');
    expect(problemSummary([])).toBeNull();
  });
});
