// A video picked on this computer, from the pick to its upload: its details,
// the check against the chosen platforms, the compression (why, how far, how
// long still, and its Cancel) and the upload that makes it a media asset. The
// composer owns one and tells it what was picked and which platforms are
// chosen; what the upload returns goes back to the composer as its media.

import { api, events } from '../api';
import { attempt } from '../attempt';
import { showError, showSuccess, showToast } from '../stores/toasts';
import type { CompressResult, FileInfo, LimitCheck, MediaAsset, PlatformLimit, VideoInfo } from '../types';
import {
  COMPRESSION_QUALITY,
  jointTarget,
  limitReasons,
  secondsLeft,
  singleTarget,
  tooLong,
  type CompressionTarget,
  type LimitReason,
} from './compression';

/** What the local video needs of the composer. */
export interface VideoHost {
  /** The chosen platforms, in their order. */
  selected(): string[];
  /** An upload finished: its asset (null when the program returned none) becomes the media. */
  uploaded(asset: MediaAsset | null): void;
  /** The user left a platform out, one the clip is too long for. */
  leaveOut(platform: string): void;
}

/** The compression on screen: why it runs, and how far it is. */
export interface CompressionRun {
  /** The exceeded limits it fixes, in words. */
  reasons: LimitReason[];
  startedAt: number;
  /** Null until an estimate can be made. */
  secondsLeft: number | null;
  /** Cancel was pressed; the run ends with the program's answer. */
  cancelling: boolean;
}

/** The program's answer to a compression stopped by Cancel. */
const CANCELLED = 'compression cancelled';

export class LocalVideo {
  /** The answer of IsFFmpegAvailable: without the tools, local videos are uploaded at once. */
  toolsAvailable = $state(false);
  /** The file last picked on this computer; empty when none. */
  path = $state('');
  /** The picked video while it waits for its checks and upload. */
  pending = $state<FileInfo | null>(null);
  info = $state<VideoInfo | null>(null);
  /** The last check's exceeded platforms, in the order returned. */
  exceedingChecks = $state<LimitCheck[]>([]);
  compressing = $state(false);
  /** Whole per cent of the running compression. */
  progress = $state(0);
  result = $state<CompressResult | null>(null);
  uploading = $state(false);
  run = $state<CompressionRun | null>(null);
  /** The platforms' video limits from the program, for the duration check and the reasons' values. */
  limits = $state.raw<Record<string, PlatformLimit> | null>(null);

  /** Exceeded platforms the clip is too long for: compression waits until they are left out. */
  readonly tooLongFor = $derived(this.exceedingChecks.filter(tooLong).map((check) => check.platform));

  #host: VideoHost;
  #unsubscribe: (() => void) | null = null;
  #now: () => number;

  constructor(host: VideoHost, now: () => number = Date.now) {
    this.#host = host;
    this.#now = now;
  }

  /** Asks for the tools and the limits, and follows the compression's progress until `stop`. */
  async open(): Promise<void> {
    void this.loadLimits();
    try {
      this.toolsAvailable = (await api.IsFFmpegAvailable()) === true;
    } catch {
      this.toolsAvailable = false;
    }
  }

  listen(): void {
    this.#unsubscribe ??= events.onFFmpegProgress((percent) => this.noteProgress(percent));
  }

  /** The view is gone: progress that still arrives changes nothing. */
  stop(): void {
    this.#unsubscribe?.();
    this.#unsubscribe = null;
  }

  private async loadLimits(): Promise<void> {
    try {
      const result = await api.GetPlatformVideoLimits();
      if (result.success && result.data) this.limits = result.data;
    } catch {
      // Without the table the duration check leans on the last limit check.
    }
  }

  private noteProgress(percent: number): void {
    this.progress = Math.round(percent);
    if (this.run) this.run.secondsLeft = secondsLeft(this.#now() - this.run.startedAt, percent);
  }

  /** Takes a picked video: probed now, checked and uploaded once the platforms are chosen. */
  async hold(file: FileInfo): Promise<void> {
    this.forget();
    this.path = file.path;
    const probe = await api.ProbeVideo(file.path);
    if (probe.success && probe.data) this.info = probe.data;
    this.pending = file;
  }

  /** A video of a saved draft: probed again; false (with the error shown) when it cannot be read. */
  async restore(file: FileInfo): Promise<boolean> {
    this.path = file.path;
    this.pending = file;
    const probe = await api.ProbeVideo(file.path);
    if (!probe.success || !probe.data) {
      showError(`${file.name} could not be read: ${probe.error || 'the file is gone'}`);
      return false;
    }
    this.info = probe.data;
    return true;
  }

  /** Another file, or none: everything about the last one goes. */
  forget(): void {
    this.path = '';
    this.pending = null;
    this.info = null;
    this.exceedingChecks = [];
    this.result = null;
  }

  /** Checks the picked video against the chosen platforms; started on leaving step 2. */
  async check(mediaType: string | undefined): Promise<void> {
    if (!this.toolsAvailable || !this.path || !mediaType?.includes('video')) return;
    const platforms = this.#host.selected();
    if (platforms.length === 0) return;
    const path = this.path;
    try {
      const result = await api.CheckVideoLimits(path, platforms);
      if (!result.success || !result.data) return;
      // The user may have discarded this file while the check ran.
      if (path !== this.path) return;
      if (result.data.info) this.info = result.data.info;
      this.exceedingChecks = (result.data.checks ?? []).filter((check) => check.exceeds);
      await this.proceed();
    } catch (err) {
      console.error('probe failed', err);
    }
  }

  /**
   * After a check, or after a platform was left out: compress for what is
   * exceeded, or upload the file as it is. A clip too long for a platform
   * waits for the user's answer; compressing it would not help.
   */
  private async proceed(): Promise<void> {
    if (this.tooLongFor.length > 0) return;
    if (this.exceedingChecks.length > 0) {
      await this.compress(jointTarget(this.exceedingChecks), this.exceedingChecks);
    } else if (this.pending) {
      await this.upload(this.path);
    }
  }

  /** "Leave {platform} out" of a clip too long for it: the platform goes, and the rest carries on. */
  async leaveOut(platform: string): Promise<void> {
    this.#host.leaveOut(platform);
    const waiting = this.tooLongFor.length > 0;
    this.exceedingChecks = this.exceedingChecks.filter((check) => check.platform !== platform);
    if (waiting && !this.compressing && !this.uploading) await this.proceed();
  }

  /** The "Compress" button of one exceeded platform. */
  async compressFor(check: LimitCheck): Promise<void> {
    if (this.compressing) return;
    await this.compress(singleTarget(check), [check]);
  }

  /** Cancel: the program stops the encoder; the video stays as it was picked. */
  async cancel(): Promise<void> {
    if (!this.run || this.run.cancelling) return;
    this.run.cancelling = true;
    try {
      await api.CancelCompression();
    } catch {
      this.run.cancelling = false;
      showError('The compression could not be cancelled');
    }
  }

  private async compress(target: CompressionTarget, checks: readonly LimitCheck[]): Promise<void> {
    const path = this.path;
    const run: CompressionRun = {
      reasons: checks.flatMap((check) => limitReasons(check, this.info, this.limits)).filter((reason) => reason.fixable),
      startedAt: this.#now(),
      secondsLeft: null,
      cancelling: false,
    };
    this.run = run;
    this.compressing = true;
    this.progress = 0;
    this.result = null;
    try {
      const result = await api.CompressVideo(path, target.width, target.height, target.bitrate, COMPRESSION_QUALITY);
      // Cancel stops every run, also one started beside this one.
      if (!result.success && (run.cancelling || result.error === CANCELLED)) {
        showToast('Compression cancelled', 'info');
        return;
      }
      if (!result.success || !result.data) {
        showError(result.error || 'Compression failed');
        return;
      }
      if (path !== this.path) return;
      this.result = result.data;
      showSuccess(`Compressed to ${result.data.file_size_mb.toFixed(1)} MB - uploading...`);
      await this.upload(result.data.output_path);
      this.exceedingChecks = [];
    } catch {
      showError('Compression failed');
    } finally {
      this.compressing = false;
      if (this.run === run) this.run = null;
    }
  }

  /** Uploads the compressed copy or the untouched file; on success it becomes the media. */
  async upload(path: string): Promise<void> {
    const picked = this.path;
    this.uploading = true;
    try {
      const result = await attempt(() => api.UploadLocalFile(path), { failed: 'Upload failed' });
      if (!result) return;
      // Discarded or replaced while it uploaded: the upload no longer belongs to the composer.
      if (picked !== this.path) return;
      this.#host.uploaded(result.data ?? null);
      this.pending = null;
      showSuccess('Video uploaded');
    } finally {
      this.uploading = false;
    }
  }
}
