// The composer's chains of calls, with the program's operations replaced.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LimitCheck } from '../types';

const { api, progress, toasts, picked, confirmations } = vi.hoisted(() => ({
  api: {
    GetConnectedAccounts: vi.fn(),
    GetContentLibrary: vi.fn(),
    IsFFmpegAvailable: vi.fn(),
    ProbeVideo: vi.fn(),
    CheckVideoLimits: vi.fn(),
    CompressVideo: vi.fn(),
    UploadLocalFile: vi.fn(),
    GeneratePost: vi.fn(),
    ScheduleContent: vi.fn(),
    OpenConnectAccountsPage: vi.fn(),
    GetPlatformVideoLimits: vi.fn(),
    GetDraft: vi.fn(),
    SaveDraft: vi.fn(),
    DeleteDraft: vi.fn(),
  },
  progress: { handler: null as ((percent: number) => void) | null },
  toasts: [] as [string, string][],
  picked: { files: null as unknown },
  confirmations: { asked: [] as string[], answer: true },
}));

vi.mock('../api', () => ({
  api,
  events: {
    onFFmpegProgress: (handler: (percent: number) => void) => {
      progress.handler = handler;
      return () => (progress.handler = null);
    },
  },
}));
vi.mock('../stores/toasts', () => ({
  showError: (message: string) => toasts.push(['error', message]),
  showSuccess: (message: string) => toasts.push(['success', message]),
}));
vi.mock('../confirm', () => ({
  confirmAction: async (request: { title: string }) => {
    confirmations.asked.push(request.title);
    return confirmations.answer;
  },
}));
vi.mock('../files/pickMediaFiles', () => ({ pickMediaFiles: async () => picked.files }));

const { Composer } = await import('./composer.svelte');

const ok = <T>(data?: T) => ({ success: true, data });
const video = { name: 'clip.mp4', path: '/home/u/clip.mp4', size: 1, is_dir: false, mime_type: 'video/mp4' };
const info = { width: 1920, height: 1080, duration_s: 60, file_size_bytes: 157286400, codec: 'h264' };
const exceeded = (platform: string, width: number, height: number, bitrate: string): LimitCheck => ({
  platform,
  exceeds: true,
  reasons: ['File size too large'],
  suggest_width: width,
  suggest_height: height,
  suggest_bitrate: bitrate,
});

async function openComposer(accounts = ['instagram', 'twitter', 'facebook'], brandId: number | null = null) {
  api.GetConnectedAccounts.mockResolvedValue(ok(accounts.map((platform, id) => ({ id, platform }))));
  api.GetContentLibrary.mockResolvedValue(ok([]));
  api.IsFFmpegAvailable.mockResolvedValue(true);
  api.GetPlatformVideoLimits.mockResolvedValue(ok({}));
  api.SaveDraft.mockResolvedValue(ok());
  api.DeleteDraft.mockResolvedValue(ok());
  const navigate = vi.fn();
  const composer = new Composer(navigate, new Date(), brandId);
  await composer.open();
  return { composer, navigate };
}

beforeEach(() => {
  vi.resetAllMocks();
  toasts.length = 0;
  picked.files = null;
  confirmations.asked.length = 0;
  confirmations.answer = true;
});

describe('a video picked on this computer', () => {
  async function pickVideo() {
    const opened = await openComposer();
    picked.files = [video, { ...video, name: 'second.mp4', path: '/home/u/second.mp4' }];
    api.ProbeVideo.mockResolvedValue(ok(info));
    await opened.composer.pickLocalFile();
    return opened;
  }

  it('waits as a placeholder, checked on leaving step 2, compressed for all exceeded platforms at once and uploaded', async () => {
    const { composer } = await pickVideo();
    expect(api.ProbeVideo).toHaveBeenCalledWith('/home/u/clip.mp4');
    expect(composer.media).toEqual({ name: 'clip.mp4', type: 'video', url: '', thumbnail_url: '' });
    expect(composer.step).toBe(2);
    expect(api.UploadLocalFile).not.toHaveBeenCalled();

    api.CheckVideoLimits.mockResolvedValue(
      ok({ info, checks: [exceeded('instagram', 1080, 1920, '2M'), { ...exceeded('facebook', 0, 0, ''), exceeds: false }, exceeded('twitter', 1920, 1200, '850k')] }),
    );
    let finishCompression!: (value: unknown) => void;
    api.CompressVideo.mockReturnValue(new Promise((resolve) => (finishCompression = resolve)));
    api.UploadLocalFile.mockResolvedValue(ok({ id: 42, name: 'clip-small.mp4', type: 'video', url: 'u', thumbnail_url: 't' }));

    composer.togglePlatform('instagram');
    composer.togglePlatform('twitter');
    composer.continueToCaptions();
    expect(composer.step).toBe(3);
    await vi.waitFor(() => expect(composer.video.compressing).toBe(true));
    expect(composer.video.exceedingChecks.map((check) => check.platform)).toEqual(['instagram', 'twitter']);
    expect(api.CompressVideo).toHaveBeenCalledWith('/home/u/clip.mp4', 1080, 1200, '850k', 23);

    progress.handler?.(99.5);
    expect(composer.video.progress).toBe(100);

    composer.settingsOf('instagram').caption = 'Hi';
    composer.settingsOf('twitter').caption = 'Hi';
    await composer.schedule();
    expect(toasts.at(-1)).toEqual(['error', 'Video is still being processed. Please wait for compression to finish.']);

    finishCompression(ok({ output_path: '/run/out.mp4', file_size_mb: 12.34 }));
    await vi.waitFor(() => expect(composer.video.compressing).toBe(false));
    expect(api.UploadLocalFile).toHaveBeenCalledWith('/run/out.mp4');
    expect(composer.media?.id).toBe(42);
    expect(composer.video.pending).toBeNull();
    expect(composer.video.exceedingChecks).toEqual([]);
    expect(toasts).toContainEqual(['success', 'Compressed to 12.3 MB - uploading...']);
    expect(toasts).toContainEqual(['success', 'Video uploaded']);
  });

  it('within every limit, the untouched file is uploaded', async () => {
    const { composer } = await pickVideo();
    api.CheckVideoLimits.mockResolvedValue(ok({ info, checks: [{ ...exceeded('facebook', 0, 0, ''), exceeds: false }] }));
    api.UploadLocalFile.mockResolvedValue(ok({ id: 7, name: 'clip.mp4', type: 'video', url: '', thumbnail_url: '' }));
    composer.togglePlatform('facebook');
    composer.continueToCaptions();
    await vi.waitFor(() => expect(composer.media?.id).toBe(7));
    expect(api.UploadLocalFile).toHaveBeenCalledWith('/home/u/clip.mp4');
    expect(api.CompressVideo).not.toHaveBeenCalled();
  });

  it('a failed compression keeps the warnings and the video pending', async () => {
    const { composer } = await pickVideo();
    api.CheckVideoLimits.mockResolvedValue(ok({ info, checks: [exceeded('instagram', 1080, 1920, '')] }));
    api.CompressVideo.mockResolvedValue({ success: false, error: '' });
    composer.togglePlatform('instagram');
    composer.continueToCaptions();
    await vi.waitFor(() => expect(toasts).toContainEqual(['error', 'Compression failed']));
    expect(composer.video.compressing).toBe(false);
    expect(composer.video.exceedingChecks).toHaveLength(1);
    expect(composer.video.pending).not.toBeNull();
    expect(api.UploadLocalFile).not.toHaveBeenCalled();
  });

  it('discarded, then a library video: no local state is left', async () => {
    const { composer } = await pickVideo();
    composer.backToSources();
    composer.pickLibraryItem({ id: 3, name: 'Reel', type: 'video', url: 'u', thumbnail_url: 't', content_group: null, asset_count: 1 });
    expect(composer.video.info).toBeNull();
    expect(composer.video.pending).toBeNull();
    composer.togglePlatform('instagram');
    composer.continueToCaptions();
    expect(api.CheckVideoLimits).not.toHaveBeenCalled();
  });
});

describe('step rules and generated text', () => {
  it('needs a platform to continue, and keeps the first clicked platform first', async () => {
    const { composer } = await openComposer();
    composer.continueToCaptions();
    expect(toasts).toEqual([['error', 'Please select at least one platform']]);
    expect(composer.step).toBe(1);

    composer.togglePlatform('facebook');
    composer.togglePlatform('instagram');
    composer.togglePlatform('facebook');
    composer.togglePlatform('facebook');
    composer.continueToCaptions();
    expect(composer.selected).toEqual(['facebook', 'instagram']);
    expect(composer.activePlatform).toBe('facebook');
  });

  it('fills every platform from one generation; a missing entry empties that platform', async () => {
    const { composer } = await openComposer(['instagram', 'youtube']);
    composer.pickLibraryItem({ id: 1, name: 'V', type: 'video', url: '', thumbnail_url: '', content_group: null, asset_count: 1 });
    composer.postTitle = 'Launch';
    composer.togglePlatform('youtube');
    composer.togglePlatform('instagram');
    composer.continueToCaptions();
    composer.settingsOf('instagram').caption = 'old';
    api.GeneratePost.mockResolvedValue(
      ok({ content: { youtube: 'TITLE: Launch day\nDESCRIPTION: We are live.\nTAGS: launch, news' } }),
    );
    await composer.captions.generateAll();
    expect(confirmations.asked).toEqual(['Replace your caption?']);
    expect(api.GeneratePost).toHaveBeenCalledWith('Launch', ['youtube', 'instagram'], 'professional');
    expect(composer.captions.settings.youtube).toMatchObject({ title: 'Launch day', caption: 'We are live.', hashtags: 'launch, news' });
    expect(composer.captions.settings.instagram).toMatchObject({ caption: '', hashtags: '' });
    expect(toasts.at(-1)).toEqual(['success', 'Captions generated for all platforms']);
  });

  it('a refused generation leaves the texts and says why', async () => {
    const { composer } = await openComposer();
    composer.togglePlatform('instagram');
    composer.continueToCaptions();
    composer.settingsOf('instagram').caption = 'mine';
    api.GeneratePost.mockResolvedValue({ success: false, error: 'Not enough credits' });
    await composer.captions.generateCaption('instagram');
    expect(api.GeneratePost).toHaveBeenCalledWith('social media post', ['instagram'], 'professional');
    expect(composer.captions.settings.instagram.caption).toBe('mine');
    expect(toasts.at(-1)).toEqual(['error', 'Not enough credits']);
    expect(composer.captions.generating).toBe(false);
  });

  it('a scheduled post leaves for the calendar; a refused one stays', async () => {
    const { composer, navigate } = await openComposer();
    composer.togglePlatform('instagram');
    composer.continueToCaptions();
    composer.settingsOf('instagram').caption = 'Hello';
    api.ScheduleContent.mockResolvedValueOnce({ success: false, error: 'Service unavailable' });
    await composer.schedule();
    expect(navigate).not.toHaveBeenCalled();
    expect(toasts.at(-1)).toEqual(['error', 'Service unavailable']);

    api.ScheduleContent.mockResolvedValueOnce(ok({}));
    await composer.schedule();
    expect(navigate).toHaveBeenCalledWith('calendar');
    expect(toasts.at(-1)).toEqual(['success', 'Post scheduled successfully']);
  });
});

describe('expired accounts', () => {
  it('are flagged per platform; after Reconnect the accounts are read again when the window is back', async () => {
    const { composer } = await openComposer();
    api.GetConnectedAccounts.mockResolvedValue(
      ok([
        { id: 1, platform: 'facebook', account_name: 'Events', is_token_expired: true },
        { id: 2, platform: 'facebook', account_name: 'Coffee', is_token_expired: false },
      ]),
    );
    await composer.refreshAccounts();
    expect(api.GetConnectedAccounts).toHaveBeenCalledTimes(1); // only the opening's: nobody went to reconnect

    composer.linkAccount();
    expect(api.OpenConnectAccountsPage).toHaveBeenCalledTimes(1);
    await composer.refreshAccounts();
    expect(composer.expiredOn('facebook').map((account) => account.account_name)).toEqual(['Events']);
    expect(composer.expiredOn('instagram')).toEqual([]);
    await composer.refreshAccounts();
    expect(api.GetConnectedAccounts).toHaveBeenCalledTimes(2);
  });
});

describe('refusals before sending', () => {
  it('goes to the first platform with a problem, copies a caption on request, and sends once all are fixed', async () => {
    const { composer } = await openComposer();
    composer.togglePlatform('instagram');
    composer.togglePlatform('twitter');
    composer.continueToCaptions();
    composer.settingsOf('instagram').caption = 'Spring is here';
    composer.settingsOf('instagram').hashtags = 'spring, news';
    composer.settingsOf('twitter').caption = '';
    expect(composer.problemLabel).toBe('Add a caption for X');

    await composer.schedule();
    expect(api.ScheduleContent).not.toHaveBeenCalled();
    expect(composer.activePlatform).toBe('twitter');
    expect(composer.focusRequest).toMatchObject({ platform: 'twitter', field: 'caption', copyFrom: 'instagram' });
    expect(toasts.at(-1)).toEqual(['error', 'Add a caption for X']);

    composer.copyCaption('twitter', 'instagram');
    expect(composer.settingsOf('twitter')).toMatchObject({ caption: 'Spring is here', hashtags: 'spring, news' });
    composer.settingsOf('twitter').caption = 'x'.repeat(300);
    composer.settingsOf('instagram').caption = '';
    expect(composer.problemLabel).toBe('Fix 2 problems');
    await composer.schedule();
    expect(composer.activePlatform).toBe('instagram');

    composer.settingsOf('instagram').caption = 'Back';
    composer.settingsOf('twitter').caption = 'Short';
    expect(composer.problemLabel).toBeNull();
    api.ScheduleContent.mockResolvedValue(ok({}));
    await composer.schedule();
    expect(api.ScheduleContent).toHaveBeenCalledTimes(1);
  });

  it('refuses a local video longer than a chosen platform takes', async () => {
    const { composer } = await openComposer();
    api.GetPlatformVideoLimits.mockResolvedValue(ok({ instagram: { platform: 'instagram', max_duration_s: 90 } }));
    await composer.open();
    picked.files = [video];
    api.ProbeVideo.mockResolvedValue(ok({ ...info, duration_s: 120 }));
    await composer.pickLocalFile();
    composer.togglePlatform('instagram');
    composer.togglePlatform('facebook');
    expect(composer.problems.filter((p) => p.field === 'video').map((p) => p.platform)).toEqual(['instagram']);
  });
});

describe('drafts', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const stored = (overrides: Record<string, unknown> = {}) => ({
    version: 1,
    saved_at: '2026-03-14T09:00:00.000Z',
    step: 3,
    source: 'library',
    media: { id: 5, name: 'Spring.jpg', type: 'image', url: 'u', thumbnail_url: 't' },
    local_file: null,
    post_title: 'Spring',
    platforms: [['facebook', true], ['instagram', true]],
    texts: { facebook: { caption: 'Draft text', hashtags: 'a', title: '' } },
    active_platform: 'instagram',
    post_now: false,
    schedule_date: '2026-04-01',
    schedule_time: '09:00',
    ...overrides,
  });

  it('saves what is typed once the typing pauses, per brand, and nothing for an empty composer', async () => {
    api.GetDraft.mockResolvedValue(ok(null));
    const { composer } = await openComposer(undefined, 3);
    composer.noteDraftChange();
    await vi.advanceTimersByTimeAsync(5000);
    expect(api.SaveDraft).not.toHaveBeenCalled();

    composer.postTitle = 'Hel';
    composer.noteDraftChange();
    await vi.advanceTimersByTimeAsync(500);
    composer.postTitle = 'Hello';
    composer.noteDraftChange();
    await vi.advanceTimersByTimeAsync(999);
    expect(api.SaveDraft).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(api.SaveDraft).toHaveBeenCalledTimes(1);
    expect(api.SaveDraft).toHaveBeenCalledWith(3, expect.objectContaining({ version: 1, post_title: 'Hello' }));

    // Emptied again: the draft it wrote goes.
    composer.postTitle = '';
    composer.noteDraftChange();
    await vi.advanceTimersByTimeAsync(1000);
    expect(api.DeleteDraft).toHaveBeenCalledWith(3);
  });

  it('saves at once what is not saved yet when the composer goes away', async () => {
    api.GetDraft.mockResolvedValue(ok(null));
    const { composer } = await openComposer(undefined, 3);
    composer.postTitle = 'Leaving';
    composer.noteDraftChange();
    composer.discard();
    expect(api.SaveDraft).toHaveBeenCalledWith(3, expect.objectContaining({ post_title: 'Leaving' }));
  });

  it('offers a stored draft and writes nothing until it is answered; Continue brings it back', async () => {
    api.GetDraft.mockResolvedValue(ok(stored()));
    const { composer } = await openComposer(undefined, 3);
    expect(composer.draftOffer?.post_title).toBe('Spring');
    composer.postTitle = 'typed meanwhile';
    composer.noteDraftChange();
    await vi.advanceTimersByTimeAsync(2000);
    expect(api.SaveDraft).not.toHaveBeenCalled();
    composer.postTitle = '';

    await composer.continueDraft();
    expect(composer.draftOffer).toBeNull();
    expect(composer.step).toBe(3);
    expect(composer.selected).toEqual(['facebook', 'instagram']);
    expect(composer.settingsOf('facebook').caption).toBe('Draft text');
    expect(composer.settingsOf('instagram').caption).toBe('');
    expect(composer.activePlatform).toBe('instagram');
    expect([composer.scheduleDate, composer.scheduleTime]).toEqual(['2026-04-01', '09:00']);
    composer.noteDraftChange();
    await vi.advanceTimersByTimeAsync(2000);
    expect(api.SaveDraft).not.toHaveBeenCalled(); // nothing changed since it was stored

    // Scheduled: the draft is removed.
    composer.settingsOf('instagram').caption = 'Now complete';
    api.ScheduleContent.mockResolvedValue(ok({}));
    await composer.schedule();
    expect(api.DeleteDraft).toHaveBeenCalledWith(3);
  });

  it('Discard removes the stored draft and starts empty', async () => {
    api.GetDraft.mockResolvedValue(ok(stored()));
    const { composer } = await openComposer(undefined, 3);
    await composer.discardDraft();
    expect(api.DeleteDraft).toHaveBeenCalledTimes(1);
    expect(composer.draftOffer).toBeNull();
    expect(composer.step).toBe(1);
    expect(composer.selected).toEqual([]);
  });

  it.each([
    ['a failed call', () => api.GetDraft.mockRejectedValue(new Error('no such operation'))],
    ['a refused call', () => api.GetDraft.mockResolvedValue({ success: false, error: 'unknown operation' })],
    ['a draft of another version', () => api.GetDraft.mockResolvedValue(ok(stored({ version: 9 })))],
  ])('treats %s as no draft and still saves', async (_, arrange) => {
    arrange();
    const { composer } = await openComposer(undefined, 3);
    expect(composer.loading).toBe(false);
    expect(composer.draftOffer).toBeNull();
    composer.postTitle = 'Works anyway';
    composer.noteDraftChange();
    await vi.advanceTimersByTimeAsync(1000);
    expect(api.SaveDraft).toHaveBeenCalledTimes(1);
  });

  it('brings a local video of the draft back pending, probed again', async () => {
    const file = { name: 'clip.mp4', path: '/home/u/clip.mp4', size: 10, is_dir: false, mime_type: 'video/mp4' };
    api.GetDraft.mockResolvedValue(ok(stored({ step: 2, media: null, local_file: file, source: 'upload' })));
    api.ProbeVideo.mockResolvedValue(ok(info));
    const { composer } = await openComposer(undefined, 3);
    await composer.continueDraft();
    expect(composer.video.pending).toEqual(file);
    expect(composer.video.path).toBe('/home/u/clip.mp4');
    expect(composer.media).toEqual({ name: 'clip.mp4', type: 'video', url: '', thumbnail_url: '' });
    expect(composer.video.info).toEqual(info);
    expect(composer.step).toBe(2);
  });
});
