// The compression as the panel shows it: why, how far and how long still,
// Cancel, and a clip too long for a platform, which waits for the user.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { LimitCheck, PlatformLimit, VideoInfo } from '../types';

const { api, progress, toasts } = vi.hoisted(() => ({
  api: {
    IsFFmpegAvailable: vi.fn(),
    GetPlatformVideoLimits: vi.fn(),
    ProbeVideo: vi.fn(),
    CheckVideoLimits: vi.fn(),
    CompressVideo: vi.fn(),
    CancelCompression: vi.fn(),
    UploadLocalFile: vi.fn(),
  },
  progress: { handler: null as ((percent: number) => void) | null },
  toasts: [] as [string, string][],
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
  showToast: (message: string, type: string) => toasts.push([type, message]),
}));

const { LocalVideo } = await import('./local-video.svelte');

const MB = 1024 * 1024;
const ok = <T>(data?: T) => ({ success: true, data });
const file = { name: 'clip.mp4', path: '/home/u/clip.mp4', size: 1, is_dir: false, mime_type: 'video/mp4' };
const info = { width: 1080, height: 1920, duration_s: 200, file_size_bytes: 410 * MB, codec: 'h264' } as VideoInfo;
const limits: Record<string, PlatformLimit> = {
  tiktok: { platform: 'tiktok', max_file_size_mb: 287, max_duration_s: 600, max_width: 1080, max_height: 1920, prefer_codec: 'h264' },
  instagram: { platform: 'instagram', max_file_size_mb: 100, max_duration_s: 90, max_width: 1080, max_height: 1920, prefer_codec: 'h264' },
};
const exceeded = (platform: string, ...reasons: string[]): LimitCheck => ({
  platform,
  exceeds: true,
  reasons,
  suggest_width: 1080,
  suggest_height: 1920,
  suggest_bitrate: reasons.includes('File size too large') ? '9M' : '',
});

async function pickedVideo(selected: string[]) {
  let clock = 0;
  const host = { selected: () => selected, uploaded: vi.fn(), leaveOut: vi.fn((p: string) => selected.splice(selected.indexOf(p), 1)) };
  const video = new LocalVideo(host, () => clock);
  api.IsFFmpegAvailable.mockResolvedValue(true);
  api.GetPlatformVideoLimits.mockResolvedValue(ok(limits));
  api.ProbeVideo.mockResolvedValue(ok(info));
  await video.open();
  video.listen();
  await video.hold(file);
  return { video, host, tick: (ms: number) => (clock += ms) };
}

/** A compression that answers when told. */
function compressionWaits() {
  let answer!: (value: unknown) => void;
  api.CompressVideo.mockReturnValue(new Promise((resolve) => (answer = resolve)));
  return (value: unknown) => answer(value);
}

beforeEach(() => {
  vi.resetAllMocks();
  toasts.length = 0;
  progress.handler = null;
});

describe('the compression panel', () => {
  it('says why, follows the progress with the time left, and uploads the result', async () => {
    const { video, host, tick } = await pickedVideo(['tiktok']);
    api.CheckVideoLimits.mockResolvedValue(ok({ info, checks: [exceeded('tiktok', 'File size too large')] }));
    const finish = compressionWaits();
    const checking = video.check('video');
    await vi.waitFor(() => expect(video.compressing).toBe(true));
    expect(video.run?.reasons.map((reason) => reason.text)).toEqual(['TikTok allows up to 287 MB; this video is 410 MB']);
    expect(video.run?.secondsLeft).toBeNull();

    tick(20_000);
    progress.handler?.(40);
    expect([video.progress, video.run?.secondsLeft]).toEqual([40, 30]);

    api.UploadLocalFile.mockResolvedValue(ok({ id: 9, name: 'clip.mp4', type: 'video', url: '', thumbnail_url: '' }));
    finish(ok({ output_path: '/tmp/clip_compressed.mp4', file_size_mb: 240 }));
    await checking;
    expect(host.uploaded).toHaveBeenCalledWith(expect.objectContaining({ id: 9 }));
    expect([video.compressing, video.run, video.pending]).toEqual([false, null, null]);
  });

  it('Cancel stops it: the program is asked once, the video stays pending with its warnings, and no error shows', async () => {
    const { video } = await pickedVideo(['tiktok']);
    api.CheckVideoLimits.mockResolvedValue(ok({ info, checks: [exceeded('tiktok', 'File size too large')] }));
    const finish = compressionWaits();
    const checking = video.check('video');
    await vi.waitFor(() => expect(video.compressing).toBe(true));

    await video.cancel();
    await video.cancel();
    expect(api.CancelCompression).toHaveBeenCalledTimes(1);
    expect(video.run?.cancelling).toBe(true);
    finish({ success: false, error: 'compression cancelled' });
    await checking;
    expect(toasts).toEqual([['info', 'Compression cancelled']]);
    expect(video.compressing).toBe(false);
    expect(video.pending).toEqual(file);
    expect(video.exceedingChecks).toHaveLength(1);
    expect(api.UploadLocalFile).not.toHaveBeenCalled();
  });
});

describe('a clip too long for a platform', () => {
  it('waits for the user before compressing; leaving that platform out compresses for the rest', async () => {
    const { video, host } = await pickedVideo(['instagram', 'tiktok']);
    api.CheckVideoLimits.mockResolvedValue(
      ok({ info, checks: [exceeded('instagram', 'File size too large', 'Duration too long'), exceeded('tiktok', 'File size too large')] }),
    );
    await video.check('video');
    expect(video.tooLongFor).toEqual(['instagram']);
    expect(api.CompressVideo).not.toHaveBeenCalled();

    api.CompressVideo.mockResolvedValue({ success: false, error: 'ffmpeg encoding failed: boom' });
    await video.leaveOut('instagram');
    expect(host.leaveOut).toHaveBeenCalledWith('instagram');
    expect(api.CompressVideo).toHaveBeenCalledWith('/home/u/clip.mp4', 1080, 1920, '9M', 23);
    expect(toasts).toEqual([['error', 'ffmpeg encoding failed: boom']]);
  });

  it('left out, with nothing else exceeded: the file goes up as it is', async () => {
    const { video } = await pickedVideo(['instagram']);
    api.CheckVideoLimits.mockResolvedValue(ok({ info, checks: [exceeded('instagram', 'Duration too long')] }));
    await video.check('video');
    api.UploadLocalFile.mockResolvedValue(ok({ id: 3, name: 'clip.mp4', type: 'video', url: '', thumbnail_url: '' }));
    await video.leaveOut('instagram');
    expect(api.CompressVideo).not.toHaveBeenCalled();
    expect(api.UploadLocalFile).toHaveBeenCalledWith('/home/u/clip.mp4');
  });
});
