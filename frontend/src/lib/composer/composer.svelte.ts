// The post composer's state and the work behind its buttons. One instance
// lives as long as the composer is on screen; what the user puts in is kept
// as the brand's draft by the program (see draft.ts), so leaving the page or
// closing the program loses nothing.

import { api, events } from '../api';
import { pickMediaFiles } from '../files/pickMediaFiles';
import type { Navigate } from '../pages';
import { platformDisplay } from '../platforms';
import { attempt } from '../attempt';
import { showError, showSuccess } from '../stores/toasts';
import type { CompressResult, FileInfo, LibraryAsset, LimitCheck, PlatformLimit, SocialAccount, VideoInfo } from '../types';
import { platformProblems, problemSummary, type PlatformProblem } from './checks';
import { makeDraft, readDraft, settingsFromDraft, type ComposerDraft } from './draft';
import { COMPRESSION_QUALITY, jointTarget, singleTarget, type CompressionTarget } from './compression';
import { parseTitledSections, splitHashtagLines } from './generatedText';
import { LibraryBrowser } from './libraryBrowser.svelte';
import { platformLists, selectedPlatforms } from './platformChoice';
import { defaultSchedule } from './scheduleTime';
import { buildScheduleRequest, emptySettings, schedulingProblem, type PlatformSettings } from './scheduling';

export type Step = 1 | 2 | 3;
export type Source = 'library' | 'upload' | null;

/** What the composer holds as its content: a library item, an upload, or a local video waiting for its checks. */
export interface ComposerMedia {
  id?: number;
  name: string;
  type: string;
  url: string;
  thumbnail_url: string;
}

export const TONES = [
  { value: 'professional', label: 'Professional' },
  { value: 'casual', label: 'Casual' },
  { value: 'humorous', label: 'Humorous' },
  { value: 'inspirational', label: 'Inspirational' },
  { value: 'educational', label: 'Educational' },
] as const;

export const POST_TITLE_LIMIT = 200;
const FALLBACK_PROMPT = 'social media post';

/** Typing is saved once it pauses this long. */
export const DRAFT_SAVE_DELAY_MS = 1000;
// A fixed time for comparing drafts: only what the user put in tells them apart.
const SAME_MOMENT = new Date(0);

/** A field the editor should bring into view and focus; `seq` makes each request a new value. */
export interface FocusRequest extends PlatformProblem {
  seq: number;
}

export class Composer {
  loading = $state(true);
  step = $state<Step>(1);
  source = $state<Source>(null);
  media = $state<ComposerMedia | null>(null);
  localPath = $state('');
  pendingLocalVideo = $state<FileInfo | null>(null);
  connectedAccounts = $state<SocialAccount[]>([]);

  /** Step 1's content library. */
  readonly library = new LibraryBrowser();

  uploading = $state(false);
  ffmpegAvailable = $state(false);
  videoInfo = $state<VideoInfo | null>(null);
  exceedingChecks = $state<LimitCheck[]>([]);
  compressing = $state(false);
  progress = $state(0);
  compressionResult = $state<CompressResult | null>(null);

  postTitle = $state('');
  /** Insertion order is the order each platform was first clicked. */
  platformChoice = $state(new Map<string, boolean>());
  platformSettings = $state<Record<string, PlatformSettings>>({});
  activePlatform = $state<string | null>(null);

  scheduleDate = $state('');
  scheduleTime = $state('');
  postNow = $state(false);
  sharedPrompt = $state('');
  sharedTone = $state('professional');
  generating = $state(false);
  scheduling = $state(false);

  /** The platforms' video limits from the program, for the duration check. */
  videoLimits = $state.raw<Record<string, PlatformLimit> | null>(null);
  /** Set once the user tried to send with problems: the fields then say what is wrong. */
  showProblems = $state(false);
  focusRequest = $state.raw<FocusRequest | null>(null);
  /** A saved draft waiting for the user's "Continue" or "Discard". */
  draftOffer = $state.raw<ComposerDraft | null>(null);

  readonly selected = $derived(selectedPlatforms(this.platformChoice));
  readonly lists = $derived(platformLists(this.connectedAccounts, this.media ? this.media.type : null));
  readonly problems = $derived(
    platformProblems({
      selected: this.selected,
      settings: this.platformSettings,
      postTitle: this.postTitle,
      videoDuration: this.pendingLocalVideo || this.localPath ? (this.videoInfo?.duration_s ?? null) : null,
      videoLimits: this.videoLimits,
      exceedingChecks: this.exceedingChecks,
    }),
  );
  /** What the schedule button says instead of "Schedule Post" while problems stand. */
  readonly problemLabel = $derived(problemSummary(this.problems));
  /** The draft as it would be saved now (its time fixed), as text to notice changes. */
  readonly draftText = $derived(JSON.stringify(makeDraft(this, SAME_MOMENT)));

  #navigate: Navigate;
  #brandId: number | null;
  #unsubscribe: (() => void) | null = null;
  #discarded = false;
  #focusSeq = 0;
  // Drafts: nothing is written until the stored one was read and answered.
  #draftsReady = false;
  #draftDone = false;
  #savedText: string | null = null;
  #saveTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(navigate: Navigate, now = new Date(), brandId: number | null = null) {
    this.#navigate = navigate;
    this.#brandId = brandId;
    const schedule = defaultSchedule(now);
    this.scheduleDate = schedule.date;
    this.scheduleTime = schedule.time;
  }

  // ---- opening and leaving ------------------------------------------------------

  async open(): Promise<void> {
    const draft = this.loadDraft();
    void this.loadVideoLimits();
    try {
      const [accounts, library] = await Promise.all([api.GetConnectedAccounts(), api.GetContentLibrary()]);
      this.connectedAccounts = (accounts.success && accounts.data) || [];
      this.library.items = (library.success && library.data) || [];
    } catch {
      showError('Failed to load data');
    }
    this.loading = false;
    try {
      this.ffmpegAvailable = (await api.IsFFmpegAvailable()) === true;
    } catch {
      this.ffmpegAvailable = false;
    }
    if (this.#discarded) return;
    this.#unsubscribe = events.onFFmpegProgress((percent) => {
      if (!this.#discarded) this.progress = Math.round(percent);
    });
    // The offer waits for the video tools' answer: a draft's local video needs it.
    this.offerDraft(await draft);
  }

  /** The view is gone: progress events that still arrive change nothing; typing not yet saved is saved now. */
  discard(): void {
    this.#discarded = true;
    this.#unsubscribe?.();
    this.#unsubscribe = null;
    if (this.#saveTimer) {
      clearTimeout(this.#saveTimer);
      this.#saveTimer = null;
      void this.saveDraft();
    }
  }

  private async loadVideoLimits(): Promise<void> {
    try {
      const result = await api.GetPlatformVideoLimits();
      if (result.success && result.data) this.videoLimits = result.data;
    } catch {
      // Without the table the duration check leans on the last limit check.
    }
  }

  // ---- the draft ------------------------------------------------------------------

  /** Reads the brand's draft; one that cannot be read counts as none and never holds the composer up. */
  private async loadDraft(): Promise<ComposerDraft | null> {
    if (this.#brandId === null) return null;
    try {
      const result = await api.GetDraft(this.#brandId);
      return result.success ? readDraft(result.data) : null;
    } catch {
      return null;
    }
  }

  private offerDraft(stored: ComposerDraft | null): void {
    if (this.#discarded) return;
    this.draftOffer = stored;
    this.#draftsReady = stored === null;
    if (this.#draftsReady) this.noteDraftChange();
  }

  /** Called whenever `draftText` changes: saves once the typing pauses. */
  noteDraftChange(): void {
    if (!this.#draftsReady || this.#draftDone || this.#brandId === null) return;
    if (this.draftText === (this.#savedText ?? 'null')) {
      if (this.#saveTimer) clearTimeout(this.#saveTimer);
      this.#saveTimer = null;
      return;
    }
    if (this.#saveTimer) clearTimeout(this.#saveTimer);
    this.#saveTimer = setTimeout(() => {
      this.#saveTimer = null;
      void this.saveDraft();
    }, DRAFT_SAVE_DELAY_MS);
  }

  private async saveDraft(): Promise<void> {
    const brandId = this.#brandId;
    if (brandId === null || this.#draftDone) return;
    const text = this.draftText;
    const draft = makeDraft(this);
    try {
      // An emptied composer takes back the draft it wrote; one that never wrote any leaves the store alone.
      if (draft) await api.SaveDraft(brandId, draft as unknown as Record<string, unknown>);
      else if (this.#savedText !== null) await api.DeleteDraft(brandId);
      this.#savedText = draft ? text : null;
    } catch {
      // Not saved this time; the next change tries again.
    }
  }

  /** "Continue": the draft's content, platforms, texts and time come back. */
  async continueDraft(): Promise<void> {
    const draft = this.draftOffer;
    if (!draft) return;
    this.draftOffer = null;
    this.source = draft.source;
    this.forgetLocalFile();
    this.media = draft.media;
    this.postTitle = draft.post_title;
    this.platformChoice = new Map(draft.platforms);
    const settings: Record<string, PlatformSettings> = {};
    for (const platform of new Set([...Object.keys(draft.texts), ...draft.platforms.filter(([, on]) => on).map(([p]) => p)])) {
      settings[platform] = settingsFromDraft(draft.texts[platform]);
    }
    this.platformSettings = settings;
    this.activePlatform = draft.active_platform;
    this.postNow = draft.post_now;
    if (draft.schedule_date) this.scheduleDate = draft.schedule_date;
    if (draft.schedule_time) this.scheduleTime = draft.schedule_time;
    this.step = draft.step;
    // What is restored is what is stored: no save until the user changes something.
    this.#savedText = this.draftText;
    this.#draftsReady = true;
    if (draft.local_file) await this.restoreLocalVideo(draft.local_file);
  }

  /** "Discard": the stored draft goes, and the composer starts empty. */
  async discardDraft(): Promise<void> {
    if (!this.draftOffer) return;
    this.draftOffer = null;
    this.#draftsReady = true;
    this.#savedText = null;
    if (this.#brandId !== null) {
      try {
        await api.DeleteDraft(this.#brandId);
      } catch {
        // A draft that stays is offered again next time; nothing is lost.
      }
    }
    this.noteDraftChange();
  }

  /** A video of the draft that was still on this computer: checked again, or uploaded when it cannot be. */
  private async restoreLocalVideo(file: FileInfo): Promise<void> {
    this.localPath = file.path;
    this.pendingLocalVideo = file;
    this.media = { name: file.name, type: 'video', url: '', thumbnail_url: '' };
    try {
      if (this.ffmpegAvailable) {
        const probe = await api.ProbeVideo(file.path);
        if (!probe.success || !probe.data) {
          showError(`${file.name} could not be read: ${probe.error || 'the file is gone'}`);
          return;
        }
        this.videoInfo = probe.data;
        // Left on step 3, the check that normally starts on the way there starts now.
        if (this.step === 3) void this.checkVideo();
      } else {
        await this.uploadVideo(file.path);
      }
    } catch {
      showError(`${file.name} could not be read`);
    }
  }

  /** The post went out: its draft is done with. */
  private async dropDraft(): Promise<void> {
    this.#draftDone = true;
    if (this.#saveTimer) clearTimeout(this.#saveTimer);
    this.#saveTimer = null;
    if (this.#brandId === null) return;
    try {
      await api.DeleteDraft(this.#brandId);
    } catch {
      // Offered again next time, and the user can discard it then.
    }
  }

  close(): void {
    this.#navigate('calendar');
  }

  // ---- step 1: content ----------------------------------------------------------

  chooseLibrary(): void {
    this.source = 'library';
    void this.library.load();
  }

  chooseUpload(): void {
    this.source = 'upload';
  }

  pickLibraryItem(item: LibraryAsset): void {
    this.forgetLocalFile();
    this.media = item;
    this.step = 2;
  }

  /** The drop area: one file from the computer, checked first when it is a video. */
  async pickLocalFile(): Promise<void> {
    if (this.uploading) return;
    this.uploading = true;
    try {
      const files = await pickMediaFiles();
      const file = files?.[0];
      if (!file) return;
      this.forgetLocalFile();
      this.localPath = file.path;
      if (this.ffmpegAvailable && file.mime_type.startsWith('video')) {
        await this.holdVideoForChecks(file);
        return;
      }
      const result = await api.UploadLocalFile(file.path);
      if (!result.success) {
        showError(result.error || 'Upload failed');
        return;
      }
      this.media = result.data ?? null;
      showSuccess('File uploaded');
      this.step = 2;
    } catch {
      showError('Upload failed');
    } finally {
      this.uploading = false;
    }
  }

  private async holdVideoForChecks(file: FileInfo): Promise<void> {
    const probe = await api.ProbeVideo(file.path);
    if (probe.success && probe.data) this.videoInfo = probe.data;
    this.pendingLocalVideo = file;
    this.media = { name: file.name, type: 'video', url: '', thumbnail_url: '' };
    showSuccess('Video selected - will optimize before uploading');
    this.step = 2;
  }

  private forgetLocalFile(): void {
    this.localPath = '';
    this.pendingLocalVideo = null;
    this.videoInfo = null;
    this.exceedingChecks = [];
    this.compressionResult = null;
  }

  /** The bin under the upload preview. */
  discardMedia(): void {
    this.media = null;
    this.forgetLocalFile();
  }

  /** The back buttons of the picker and the upload panel. */
  backToSources(): void {
    this.discardMedia();
    this.source = null;
  }

  continueFromUpload(): void {
    if (this.media) this.step = 2;
  }

  // ---- step 2: platforms --------------------------------------------------------

  backToContent(): void {
    this.step = 1;
  }

  togglePlatform(platform: string): void {
    const choice = new Map(this.platformChoice);
    choice.set(platform, !choice.get(platform));
    this.platformChoice = choice;
  }

  isChosen(platform: string): boolean {
    return this.platformChoice.get(platform) === true;
  }

  linkAccount(): void {
    void api.OpenConnectAccountsPage();
  }

  continueToCaptions(): void {
    const selected = this.selected;
    if (selected.length === 0) {
      showError('Please select at least one platform');
      return;
    }
    for (const platform of selected) this.settingsOf(platform);
    this.activePlatform = selected[0];
    void this.checkVideo();
    this.step = 3;
  }

  // ---- step 3: texts and scheduling ---------------------------------------------

  /** Copies another platform's caption and hashtags, for a platform left empty. */
  copyCaption(platform: string, from: string): void {
    const source = this.settingsOf(from);
    const target = this.settingsOf(platform);
    target.caption = source.caption;
    target.hashtags = source.hashtags;
  }

  /** Opens the platform of a problem and asks its editor to focus the field. */
  showProblem(problem: PlatformProblem): void {
    this.showProblems = true;
    this.activePlatform = problem.platform;
    this.focusRequest = { ...problem, seq: ++this.#focusSeq };
  }

  backToPlatforms(): void {
    this.step = 2;
  }

  /** The platform's record, made empty the first time it is asked for. */
  settingsOf(platform: string): PlatformSettings {
    if (!Object.hasOwn(this.platformSettings, platform)) this.platformSettings[platform] = emptySettings();
    return this.platformSettings[platform];
  }

  toggleAiPanel(platform: string): void {
    const settings = this.settingsOf(platform);
    settings._aiOpen = !settings._aiOpen;
    if (settings._aiOpen && !settings._aiTone) settings._aiTone = TONES[0].value;
  }

  fillFromGenerated(platform: string, text: string): void {
    const settings = this.settingsOf(platform);
    if (platform === 'youtube') {
      Object.assign(settings, parseTitledSections(text));
    } else {
      Object.assign(settings, splitHashtagLines(text));
    }
  }

  private fallbackPrompt(): string {
    return this.sharedPrompt || this.postTitle || FALLBACK_PROMPT;
  }

  async generateAll(): Promise<void> {
    const platforms = this.selected;
    await this.generate(this.fallbackPrompt(), platforms, this.sharedTone, 'Captions generated for all platforms');
  }

  async generateCaption(platform: string): Promise<void> {
    const settings = this.settingsOf(platform);
    const prompt = settings._aiPrompt || this.fallbackPrompt();
    const tone = settings._aiTone || this.sharedTone;
    await this.generate(prompt, [platform], tone, `Caption generated for ${platformDisplay(platform).label}`);
  }

  private async generate(prompt: string, platforms: string[], tone: string, done: string): Promise<void> {
    this.generating = true;
    try {
      const result = await api.GeneratePost(prompt, platforms, tone);
      const content = result.success ? result.data?.content : null;
      if (content) {
        for (const platform of platforms) this.fillFromGenerated(platform, content[platform] ?? '');
        showSuccess(done);
      } else {
        showError(result.error || 'Generation returned empty');
      }
    } catch {
      showError('AI generation failed');
    } finally {
      this.generating = false;
    }
  }

  async schedule(): Promise<void> {
    if (this.scheduling) return;
    const input = {
      selected: this.selected,
      settings: this.platformSettings,
      postNow: this.postNow,
      date: this.scheduleDate,
      time: this.scheduleTime,
      videoPending: this.pendingLocalVideo !== null,
      mediaId: this.media?.id ?? null,
      postTitle: this.postTitle,
    };
    // Each platform's own problems come first: the post would be refused there.
    const first = input.selected.length > 0 ? this.problems[0] : undefined;
    if (first) {
      this.showProblem(first);
      showError(first.message);
      return;
    }
    const problem = schedulingProblem(input);
    if (problem) {
      showError(problem);
      return;
    }
    this.scheduling = true;
    try {
      const sent = await attempt(() => api.ScheduleContent(buildScheduleRequest(input)), { failed: 'Failed to schedule post' });
      if (sent) {
        await this.dropDraft();
        showSuccess('Post scheduled successfully');
        this.#navigate('calendar');
      }
    } finally {
      this.scheduling = false;
    }
  }

  // ---- the local video ----------------------------------------------------------

  /** Checks a video picked on this computer against the chosen platforms; started on leaving step 2. */
  async checkVideo(): Promise<void> {
    if (!this.ffmpegAvailable || !this.localPath || !this.media?.type.includes('video')) return;
    const platforms = this.selected;
    if (platforms.length === 0) return;
    const path = this.localPath;
    try {
      const result = await api.CheckVideoLimits(path, platforms);
      if (!result.success || !result.data) return;
      // The user may have discarded this file while the check ran.
      if (path !== this.localPath) return;
      if (result.data.info) this.videoInfo = result.data.info;
      this.exceedingChecks = (result.data.checks ?? []).filter((check) => check.exceeds);
      if (this.exceedingChecks.length > 0) {
        await this.compress(jointTarget(this.exceedingChecks));
      } else if (this.pendingLocalVideo) {
        await this.uploadVideo(path);
      }
    } catch (err) {
      console.error('probe failed', err);
    }
  }

  /** The "Compress" button of one exceeded platform. */
  async compressFor(check: LimitCheck): Promise<void> {
    if (this.compressing) return;
    await this.compress(singleTarget(check));
  }

  private async compress(target: CompressionTarget): Promise<void> {
    const path = this.localPath;
    this.compressing = true;
    this.progress = 0;
    this.compressionResult = null;
    try {
      const result = await attempt(
        () => api.CompressVideo(path, target.width, target.height, target.bitrate, COMPRESSION_QUALITY),
        { failed: 'Compression failed' },
      );
      if (!result) return;
      if (!result.data) {
        showError('Compression failed');
        return;
      }
      if (path !== this.localPath) return;
      this.compressionResult = result.data;
      showSuccess(`Compressed to ${result.data.file_size_mb.toFixed(1)} MB - uploading...`);
      await this.uploadVideo(result.data.output_path);
      this.exceedingChecks = [];
    } catch {
      showError('Compression failed');
    } finally {
      this.compressing = false;
    }
  }

  private async uploadVideo(path: string): Promise<void> {
    const picked = this.localPath;
    this.uploading = true;
    try {
      const result = await attempt(() => api.UploadLocalFile(path), { failed: 'Upload failed' });
      if (!result) return;
      // Discarded or replaced while it uploaded: the upload no longer belongs to the composer.
      if (picked !== this.localPath) return;
      if (result.data) this.media = result.data;
      this.pendingLocalVideo = null;
      showSuccess('Video uploaded');
    } finally {
      this.uploading = false;
    }
  }
}
