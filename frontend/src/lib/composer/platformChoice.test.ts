import { describe, expect, it } from 'vitest';
import { accountCountText, platformLists, selectedPlatforms } from './platformChoice';

const accounts = (...platforms: string[]) => platforms.map((platform) => ({ platform }));
const all = accounts('instagram', 'facebook', 'youtube', 'tiktok', 'linkedin', 'twitter');

describe('platformLists', () => {
  it.each([
    ['image', all, ['instagram', 'facebook', 'tiktok', 'linkedin', 'twitter'], ['youtube']],
    ['video', all, ['instagram', 'facebook', 'youtube', 'tiktok', 'linkedin', 'twitter'], []],
    ['carousel', all, ['instagram', 'facebook', 'linkedin'], ['youtube', 'tiktok', 'twitter']],
    [null, all, ['instagram', 'facebook', 'tiktok', 'linkedin', 'twitter'], ['youtube']],
    ['', accounts('youtube', 'instagram'), ['instagram'], ['youtube']],
    ['image', accounts('youtube', 'instagram'), ['instagram'], ['youtube']],
  ])('%j media: available and not supported', (type, list, available, refused) => {
    const lists = platformLists(list, type);
    expect(lists.available).toEqual(available);
    expect(lists.notSupported.map((entry) => entry.platform)).toEqual(refused);
  });

  it('gives the reasons for the platforms it leaves out', () => {
    expect(platformLists(accounts('youtube', 'instagram'), 'image').notSupported).toEqual([
      { platform: 'youtube', reason: 'YouTube requires video content' },
    ]);
    expect(platformLists(accounts('tiktok', 'twitter', 'facebook'), 'carousel')).toEqual({
      available: ['facebook'],
      notSupported: [
        { platform: 'tiktok', reason: 'Carousels not supported' },
        { platform: 'twitter', reason: 'Carousels not supported' },
      ],
      notLinked: ['instagram', 'youtube', 'linkedin'],
    });
  });

  it('lists connected platforms once, in order of first appearance, and unknown ones as available', () => {
    const lists = platformLists(accounts('linkedin', 'mastodon', 'linkedin', 'facebook'), 'image');
    expect(lists.available).toEqual(['linkedin', 'mastodon', 'facebook']);
    expect(lists.notLinked).toEqual(['instagram', 'youtube', 'tiktok', 'twitter']);
  });

  it('without accounts every platform of the table is not linked', () => {
    expect(platformLists([], 'video')).toEqual({
      available: [],
      notSupported: [],
      notLinked: ['instagram', 'facebook', 'youtube', 'tiktok', 'linkedin', 'twitter'],
    });
  });
});

describe('choice', () => {
  it('keeps the order of the first click through deselecting and reselecting', () => {
    const choice = new Map<string, boolean>();
    choice.set('facebook', true);
    choice.set('instagram', true);
    choice.set('facebook', false);
    expect(selectedPlatforms(choice)).toEqual(['instagram']);
    choice.set('facebook', true);
    expect(selectedPlatforms(choice)).toEqual(['facebook', 'instagram']);
  });

  it('counts the accounts of a platform', () => {
    const list = accounts('instagram', 'facebook', 'instagram');
    expect(accountCountText(list, 'instagram')).toBe('2 accounts connected');
    expect(accountCountText(list, 'facebook')).toBe('1 account connected');
    expect(accountCountText(list, 'tiktok')).toBe('0 accounts connected');
  });
});
