// The post composer's state and the work behind its buttons. One instance
// lives as long as the composer is on screen; what the user puts in is kept
// as the brand's draft by the program (see draft.ts), so leaving the page or
// closing the program loses nothing. It keeps the flow (steps, content,
// platforms, time, sending) and composes the parts with state of their own:
// the library picker, a video picked on this computer (local-video) and the
// texts of each platform with their generation (captions).

import { api } from '../api';
import { pickMediaFiles } from '../files/pickMediaFiles';
import type { Navigate } from '../pages';
import { attempt } from '../attempt';
import { showError, showSuccess } from '../stores/toasts';
import type { FileInfo, LibraryAsset, SocialAccount } from '../types';
import { platformProblems, problemSummary, type PlatformProblem } from './checks';
import { Captions } from './captions.svelte';
import { makeDraft, readDraft, settingsFromDraft, type ComposerDraft, type DraftSource } from './draft';
import { LibraryBrowser } from './libraryBrowser.svelte';
import { LocalVideo } from './local-video.svelte';
import { platformLists, selectedPlatforms } from './platformChoice';
import { defaultSchedule } from './scheduleTime';
import { buildScheduleRequest, schedulingProblem, type PlatformSettings } from './scheduling';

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

export const POST_TITLE_LIMIT = 200;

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
  connectedAccounts = $state<SocialAccount[]>([]);

  /** Step 1's content library. */
  readonly library = new LibraryBrowser();
  /** A video picked on this computer: its checks, compression and upload. */
  readonly video = new LocalVideo({
    selected: () => this.selected,
    uploaded: (asset) => {
      if (asset) this.media = asset;
    },
    leaveOut: (platform) => this.deselect(platform),
  });
  /** The texts of each platform and their generation. */
  readonly captions = new Captions({ selected: () => this.selected, postTitle: () => this.postTitle });

  /** A file from the computer is being picked and uploaded (step 1's drop area). */
  uploading = $state(false);

  postTitle = $state('');
  /** Insertion order is the order each platform was first clicked. */
  platformChoice = $state(new Map<string, boolean>());
  activePlatform = $state<string | null>(null);

  scheduleDate = $state('');
  scheduleTime = $state('');
  postNow = $state(false);
  scheduling = $state(false);
  /** Set once the user tried to send with problems: the fields then say what is wrong. */
  showProblems = $state(false);
  focusRequest = $state.raw<FocusRequest | null>(null);
  /** A saved draft waiting for the user's "Continue" or "Discard". */
  draftOffer = $state.raw<ComposerDraft | null>(null);

  readonly selected = $derived(selectedPlatforms(this.platformChoice));
  readonly lists = $derived(platformLists(this.connectedAccounts, this.media ? this.media.type : null));
  /** Accounts whose sign-in on their platform expired: posts to them fail until they are reconnected. */
  readonly expiredAccounts = $derived(this.connectedAccounts.filter((account) => account.is_token_expired));
  readonly problems = $derived(
    platformProblems({
      selected: this.selected,
      settings: this.captions.settings,
      postTitle: this.postTitle,
      videoDuration: this.video.pending || this.video.path ? (this.video.info?.duration_s ?? null) : null,
      videoLimits: this.video.limits,
      exceedingChecks: this.video.exceedingChecks,
    }),
  );
  /** What the schedule button says instead of "Schedule Post" while problems stand. */
  readonly problemLabel = $derived(problemSummary(this.problems));
  /** The draft as it would be saved now (its time fixed), as text to notice changes. */
  readonly draftText = $derived(JSON.stringify(makeDraft(this.draftSource(), SAME_MOMENT)));

  #navigate: Navigate;
  #brandId: number | null;
  #discarded = false;
  /** Reconnect or Link Account sent the user to the browser: the accounts are read again on return. */
  #accountsChanging = false;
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
    const tools = this.video.open();
    try {
      const [accounts, library] = await Promise.all([api.GetConnectedAccounts(), api.GetContentLibrary()]);
      this.connectedAccounts = (accounts.success && accounts.data) || [];
      this.library.items = (library.success && library.data) || [];
    } catch {
      showError('Failed to load data');
    }
    this.loading = false;
    await tools;
    if (this.#discarded) return;
    this.video.listen();
    // The offer waits for the video tools' answer: a draft's local video needs it.
    this.offerDraft(await draft);
  }

  /** The view is gone: progress events that still arrive change nothing; typing not yet saved is saved now. */
  discard(): void {
    this.#discarded = true;
    this.video.stop();
    if (this.#saveTimer) {
      clearTimeout(this.#saveTimer);
      this.#saveTimer = null;
      void this.saveDraft();
    }
  }

  // ---- the draft ------------------------------------------------------------------

  private draftSource(): DraftSource {
    return {
      step: this.step,
      source: this.source,
      media: this.media,
      pendingLocalVideo: this.video.pending,
      postTitle: this.postTitle,
      platformChoice: this.platformChoice,
      platformSettings: this.captions.settings,
      activePlatform: this.activePlatform,
      postNow: this.postNow,
      scheduleDate: this.scheduleDate,
      scheduleTime: this.scheduleTime,
    };
  }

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
    const draft = makeDraft(this.draftSource());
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
    this.video.forget();
    this.media = draft.media;
    this.postTitle = draft.post_title;
    this.platformChoice = new Map(draft.platforms);
    const settings: Record<string, PlatformSettings> = {};
    for (const platform of new Set([...Object.keys(draft.texts), ...draft.platforms.filter(([, on]) => on).map(([p]) => p)])) {
      settings[platform] = settingsFromDraft(draft.texts[platform]);
    }
    this.captions.replaceAll(settings);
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
    this.media = { name: file.name, type: 'video', url: '', thumbnail_url: '' };
    try {
      if (this.video.toolsAvailable) {
        // Left on step 3, the check that normally starts on the way there starts now.
        if ((await this.video.restore(file)) && this.step === 3) void this.checkVideo();
      } else {
        this.video.path = file.path;
        this.video.pending = file;
        await this.video.upload(file.path);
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
    this.video.forget();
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
      this.video.forget();
      if (this.video.toolsAvailable && file.mime_type.startsWith('video')) {
        await this.holdVideoForChecks(file);
        return;
      }
      this.video.path = file.path;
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
    await this.video.hold(file);
    this.media = { name: file.name, type: 'video', url: '', thumbnail_url: '' };
    showSuccess('Video selected - will optimize before uploading');
    this.step = 2;
  }

  /** The bin under the upload preview. */
  discardMedia(): void {
    this.media = null;
    this.video.forget();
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

  /** Takes a platform out of the choice; its texts stay for a later return. */
  deselect(platform: string): void {
    if (!this.isChosen(platform)) return;
    this.togglePlatform(platform);
    if (this.activePlatform === platform) this.activePlatform = this.selected[0] ?? null;
    // Step 3 without a platform has nothing to edit: back to the choice.
    if (this.step === 3 && this.selected.length === 0) this.step = 2;
  }

  /** "Link Account" and "Reconnect": the service's page for connecting accounts, in the browser. */
  linkAccount(): void {
    this.#accountsChanging = true;
    void api.OpenConnectAccountsPage();
  }

  /** The expired accounts of one platform. */
  expiredOn(platform: string): SocialAccount[] {
    return this.expiredAccounts.filter((account) => account.platform === platform);
  }

  /**
   * The window has the focus again: after a visit to the page for
   * connecting accounts, what was linked or reconnected there shows.
   */
  async refreshAccounts(): Promise<void> {
    if (!this.#accountsChanging || this.#discarded) return;
    this.#accountsChanging = false;
    try {
      const accounts = await api.GetConnectedAccounts();
      if (accounts.success && !this.#discarded) this.connectedAccounts = accounts.data || [];
    } catch {
      // The accounts on screen stay; the next visit reads them again.
    }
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

  copyCaption(platform: string, from: string): void {
    this.captions.copyCaption(platform, from);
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
    return this.captions.settingsOf(platform);
  }

  async schedule(): Promise<void> {
    if (this.scheduling) return;
    const input = {
      selected: this.selected,
      settings: this.captions.settings,
      postNow: this.postNow,
      date: this.scheduleDate,
      time: this.scheduleTime,
      videoPending: this.video.pending !== null,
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
    await this.video.check(this.media?.type);
  }
}
