import { describe, expect, it } from 'vitest';
import type { LimitCheck, PlatformLimit, VideoInfo } from '../types';
import { bitrateValue, formatMegabytes, jointTarget, limitReasons, secondsLeft, singleTarget, timeLeftText } from './compression';

const check = (platform: string, width: number, height: number, bitrate = ''): LimitCheck => ({
  platform,
  exceeds: true,
  reasons: ['File size too large'],
  suggest_width: width,
  suggest_height: height,
  suggest_bitrate: bitrate,
});

describe('jointTarget', () => {
  it.each([
    ['850k against 2M', [check('instagram', 1080, 1920, '2M'), check('twitter', 1920, 1200, '850k')], { width: 1080, height: 1200, bitrate: '850k' }],
    ['9M against 12M (not compared as text)', [check('twitter', 1920, 1200, '12M'), check('instagram', 1080, 1920, '9M')], { width: 1080, height: 1200, bitrate: '9M' }],
    ['999k against 1M', [check('a', 1920, 1080, '1M'), check('b', 1920, 1080, '999k')], { width: 1920, height: 1080, bitrate: '999k' }],
    ['only one suggests a rate', [check('instagram', 1080, 1920), check('twitter', 1920, 1200, '12M')], { width: 1080, height: 1200, bitrate: '12M' }],
    ['no rate suggested', [check('instagram', 1080, 1920), check('tiktok', 1080, 1920)], { width: 1080, height: 1920, bitrate: '' }],
    ['missing sizes fall back to 1920 x 1080', [check('x', 0, 0, '3M')], { width: 1920, height: 1080, bitrate: '3M' }],
    ['one missing size among others', [check('x', 0, 1200), check('y', 1080, 0)], { width: 1080, height: 1200, bitrate: '' }],
    ['no checks', [], { width: 1920, height: 1080, bitrate: '' }],
  ])('%s', (_, checks, expected) => {
    expect(jointTarget(checks as LimitCheck[])).toEqual(expected);
  });

  it('treats a null suggestion like a missing one', () => {
    const loose = { platform: 'x', exceeds: true, reasons: null, suggest_bitrate: null } as unknown as LimitCheck;
    expect(jointTarget([loose])).toEqual({ width: 1920, height: 1080, bitrate: '' });
  });
});

describe('singleTarget', () => {
  it.each([
    [check('instagram', 1080, 1920, '11M'), { width: 1080, height: 1920, bitrate: '11M' }],
    [check('x', 0, 0), { width: 1920, height: 1080, bitrate: '' }],
  ])('%j', (one, expected) => {
    expect(singleTarget(one)).toEqual(expected);
  });
});

describe('bitrateValue', () => {
  it.each([
    ['850k', 850_000],
    ['12M', 12_000_000],
    ['0k', 0],
    ['12', null],
    ['1.5M', null],
    ['', null],
  ])('%j is %j', (rate, expected) => {
    expect(bitrateValue(rate)).toBe(expected);
  });
});

describe('why a video is compressed', () => {
  const MB = 1024 * 1024;
  const info = (overrides: Partial<VideoInfo> = {}): VideoInfo =>
    ({ width: 1920, height: 1080, duration_s: 200, file_size_bytes: 410 * MB, codec: 'h264', ...overrides }) as VideoInfo;
  const limits: Record<string, PlatformLimit> = {
    tiktok: { platform: 'tiktok', max_file_size_mb: 287.6, max_duration_s: 600, max_width: 1080, max_height: 1920, prefer_codec: 'h264' },
    instagram: { platform: 'instagram', max_file_size_mb: 100, max_duration_s: 90, max_width: 1080, max_height: 1920, prefer_codec: 'h264' },
    facebook: { platform: 'facebook', max_file_size_mb: 4096, max_duration_s: 14400, max_width: 1920, max_height: 1080, prefer_codec: 'h264' },
  };
  const failing = (platform: string, ...reasons: string[]) => ({ ...check(platform, 1080, 1920), reasons });

  it.each([
    ['size', failing('tiktok', 'File size too large'), info(), [['TikTok allows up to 287.6 MB; this video is 410 MB', true]]],
    [
      'picture and duration, in the check\'s order',
      failing('instagram', 'Resolution too high', 'Duration too long'),
      info({ duration_s: 125 }),
      [
        ['Instagram allows up to 1080×1920; this video is 1920×1080', true],
        ['Instagram allows up to 1m 30s; this video is 2m 5s', false],
      ],
    ],
    ['gigabytes', failing('facebook', 'File size too large'), info({ file_size_bytes: 5000 * MB }), [['Facebook allows up to 4 GB; this video is 4.9 GB', true]]],
    ['no details yet: the check\'s own words', failing('tiktok', 'File size too large'), null, [['TikTok: File size too large', true]]],
    ['a reason the page does not know', failing('tiktok', 'Codec unsupported'), info(), [['TikTok: Codec unsupported', true]]],
    ['no reasons', { ...check('tiktok', 0, 0), reasons: null }, info(), []],
  ])('%s', (_, limitCheck, videoInfo, expected) => {
    expect(limitReasons(limitCheck, videoInfo, limits).map((reason) => [reason.text, reason.fixable])).toEqual(expected);
  });

  it('a platform without limits says what the check said', () => {
    expect(limitReasons(failing('youtube', 'File size too large'), info(), limits)[0].text).toBe('YouTube: File size too large');
  });

  it.each([
    [287, '287 MB'],
    [0.45, '0.5 MB'],
    [1023.96, '1024 MB'],
    [1024, '1 GB'],
    [131072, '128 GB'],
  ])('formatMegabytes(%j) = %j', (mb, text) => expect(formatMegabytes(mb)).toBe(text));
});

describe('time left', () => {
  it.each([
    ['too early to tell', 500, 10, null, 'Working out the time left...'],
    ['nothing done yet', 5000, 0.5, null, 'Working out the time left...'],
    ['a quarter in 10 s', 10_000, 25, 30, 'About 30 s left'],
    ['half in 70 s', 70_000, 50, 70, 'About 1 min 10 s left'],
    ['a tenth in 20 s', 20_000, 10, 180, 'About 3 min left'],
    ['almost done', 60_000, 97, 2, 'A few seconds left'],
    ['done, the file being written', 60_000, 100, null, 'Finishing...'],
  ])('%s', (_, elapsedMs, percent, seconds, text) => {
    expect(secondsLeft(elapsedMs, percent)).toBe(seconds);
    expect(timeLeftText(secondsLeft(elapsedMs, percent), percent)).toBe(text);
  });
});
