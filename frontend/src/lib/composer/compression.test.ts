import { describe, expect, it } from 'vitest';
import type { LimitCheck } from '../types';
import { bitrateValue, jointTarget, singleTarget } from './compression';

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
