import { describe, expect, it } from 'vitest';
import { PLATFORM_IDS, platformName } from './platforms';
import { PLATFORM_FILTERS } from './calendar/posts';

describe('platform names', () => {
  it.each([
    ['instagram', '', 'Instagram'],
    ['facebook', '', 'Facebook'],
    ['tiktok', '', 'TikTok'],
    ['youtube', 'Youtube', 'YouTube'], // the table wins over the service's spelling
    ['linkedin', '', 'LinkedIn'],
    ['twitter', 'Twitter', 'X'],
    ['x', '', 'X'],
    ['mastodon', 'Mastodon Social', 'Mastodon Social'],
    ['mastodon', '', 'Mastodon'],
    ['', '', ''],
    [null, '', ''],
  ])('%j (service says %j) reads %j', (id, fallback, name) => {
    expect(platformName(id, fallback)).toBe(name);
  });

  it('gives every platform a calendar chip, named from the same table', () => {
    expect(PLATFORM_FILTERS.map((chip) => chip.value)).toEqual(['', ...PLATFORM_IDS]);
    expect(PLATFORM_FILTERS.map((chip) => chip.label)).toEqual(['All', ...PLATFORM_IDS.map((id) => platformName(id))]);
  });
});
