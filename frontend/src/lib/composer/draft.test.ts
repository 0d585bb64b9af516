import { describe, expect, it } from 'vitest';
import type { FileInfo } from '../types';
import { DRAFT_VERSION, draftSummary, makeDraft, readDraft, type DraftSource } from './draft';
import { emptySettings } from './scheduling';

const NOW = new Date('2026-03-14T09:30:00Z');

const blank = (): DraftSource => ({
  step: 1,
  source: null,
  media: null,
  pendingLocalVideo: null,
  postTitle: '',
  platformChoice: new Map(),
  platformSettings: {},
  activePlatform: null,
  postNow: false,
  scheduleDate: '2026-03-14',
  scheduleTime: '11:00',
});

const clip: FileInfo = { name: 'clip.mp4', path: '/home/me/clip.mp4', size: 5_000_000, is_dir: false, mime_type: 'video/mp4' };

const typed = (): DraftSource => ({
  ...blank(),
  step: 3,
  source: 'library',
  media: { id: 42, name: 'Spring.jpg', type: 'image', url: 'https://cdn/s.jpg', thumbnail_url: 'https://cdn/t.jpg' },
  postTitle: 'Spring launch',
  platformChoice: new Map([
    ['facebook', true],
    ['twitter', false],
    ['instagram', true],
  ]),
  platformSettings: {
    facebook: { ...emptySettings(), caption: 'Spring is here', hashtags: 'spring, news', _aiOpen: true, _aiPrompt: 'x' },
    instagram: { ...emptySettings() },
    twitter: { ...emptySettings(), caption: 'Short one' },
  },
  activePlatform: 'instagram',
  postNow: true,
});

describe('making a draft', () => {
  it.each([
    ['an untouched composer', {}],
    ['a changed date alone', { scheduleDate: '2026-04-01', scheduleTime: '09:00' }],
    ['a platform clicked and unclicked', { platformChoice: new Map([['instagram', false]]) }],
    ['empty records and blank texts', { platformSettings: { instagram: { ...emptySettings(), caption: '  ' } } }],
  ])('saves nothing for %s', (_, change) => {
    expect(makeDraft({ ...blank(), ...change }, NOW)).toBeNull();
  });

  it.each([
    ['a title', { postTitle: 'Hello' }],
    ['a caption on a deselected platform', { platformSettings: { x: { ...emptySettings(), caption: 'kept' } } }],
    ['a chosen platform', { platformChoice: new Map([['tiktok', true]]) }],
    ['a picked video', { pendingLocalVideo: clip }],
  ])('keeps %s', (_, change) => {
    expect(makeDraft({ ...blank(), ...change }, NOW)?.version).toBe(DRAFT_VERSION);
  });

  it('keeps choices in click order, the texts without the AI panel state, and comes back whole', () => {
    const draft = makeDraft(typed(), NOW)!;
    expect(draft.platforms).toEqual([['facebook', true], ['twitter', false], ['instagram', true]]);
    expect(draft.texts).toEqual({
      facebook: { caption: 'Spring is here', hashtags: 'spring, news', title: '' },
      twitter: { caption: 'Short one', hashtags: '', title: '' },
    });
    expect(draft.saved_at).toBe(NOW.toISOString());
    // Through JSON, as the program stores it.
    expect(readDraft(JSON.parse(JSON.stringify(draft)))).toEqual(draft);
  });

  it('keeps a local video as its file, not as the address-less placeholder', () => {
    const state = { ...blank(), step: 2 as const, source: 'upload' as const, pendingLocalVideo: clip, media: { name: 'clip.mp4', type: 'video', url: '', thumbnail_url: '' } };
    const draft = makeDraft(state, NOW)!;
    expect(draft.media).toBeNull();
    expect(draft.local_file).toEqual(clip);
    expect(readDraft(draft)?.step).toBe(2);
  });
});

describe('reading a stored draft', () => {
  const stored = () => JSON.parse(JSON.stringify(makeDraft(typed(), NOW)));

  it.each([
    ['nothing', null],
    ['a list', []],
    ['another version', { ...stored(), version: 2 }],
    ['no version', { ...stored(), version: undefined }],
  ])('refuses %s', (_, value) => {
    expect(readDraft(value)).toBeNull();
  });

  it.each([
    ['step 3 without a chosen platform goes to step 2', { platforms: [['facebook', false]] }, 2],
    ['step 2 without content goes to step 1', { step: 2, media: null, local_file: null }, 1],
    ['an unknown step is step 1', { step: 7 }, 1],
  ])('%s', (_, change, step) => {
    expect(readDraft({ ...stored(), ...change })?.step).toBe(step);
  });

  it('fills what is missing or of the wrong kind with empty values', () => {
    const draft = readDraft({ version: DRAFT_VERSION, texts: { youtube: { caption: 5, title: 'T' } }, platforms: [['youtube', true], ['youtube', false], [3, true]], active_platform: 'tiktok', post_now: 'yes' })!;
    expect(draft.texts.youtube).toEqual({ caption: '', hashtags: '', title: 'T' });
    expect(draft.platforms).toEqual([['youtube', true]]);
    expect(draft.active_platform).toBe('youtube');
    expect(draft.post_now).toBe(false);
    expect(draft.media).toBeNull();
    expect(draft.step).toBe(1);
  });
});

describe('the offer to continue', () => {
  it('names the chosen platforms, the start of the first caption and the content', () => {
    const draft = makeDraft(typed(), NOW)!;
    expect(draftSummary(draft)).toEqual({ platforms: 'Facebook, Instagram', caption: 'Spring is here', content: 'Spring.jpg' });
    draft.texts.facebook.caption = `${'word '.repeat(30)}\nend`;
    expect(draftSummary(draft).caption).toBe(`${'word '.repeat(16)}...`);
  });
});
