// The composer's work in progress as the program keeps it per brand: what the
// user chose and typed, so that a closed page or a stopped program loses
// nothing. The record carries a version so that a later format can tell an
// old one apart; one it cannot read is treated as no draft.

import type { FileInfo } from '../types';
import { platformDisplay } from '../platforms';
import { shorten } from '../format/text';
import { emptySettings, type PlatformSettings } from './scheduling';

export const DRAFT_VERSION = 1;

/** The content of the draft: a library item or upload (with `id`), or a local video still waiting (without). */
export interface DraftMedia {
  id?: number;
  name: string;
  type: string;
  url: string;
  thumbnail_url: string;
}

export interface DraftTexts {
  caption: string;
  hashtags: string;
  title: string;
}

export interface ComposerDraft {
  version: typeof DRAFT_VERSION;
  /** When it was written, ISO 8601. */
  saved_at: string;
  step: 1 | 2 | 3;
  source: 'library' | 'upload' | null;
  media: DraftMedia | null;
  /** A video on this computer that was not uploaded yet. */
  local_file: FileInfo | null;
  post_title: string;
  /** Every platform clicked, in the order first clicked, and whether it is chosen now. */
  platforms: [string, boolean][];
  texts: Record<string, DraftTexts>;
  active_platform: string | null;
  post_now: boolean;
  schedule_date: string;
  schedule_time: string;
}

/** What the composer holds, as far as a draft keeps it. */
export interface DraftSource {
  step: 1 | 2 | 3;
  source: 'library' | 'upload' | null;
  media: DraftMedia | null;
  pendingLocalVideo: FileInfo | null;
  postTitle: string;
  platformChoice: ReadonlyMap<string, boolean>;
  platformSettings: Readonly<Record<string, PlatformSettings>>;
  activePlatform: string | null;
  postNow: boolean;
  scheduleDate: string;
  scheduleTime: string;
}

const hasText = (texts: DraftTexts) => Boolean(texts.caption.trim() || texts.hashtags.trim() || texts.title.trim());

/**
 * The draft of the composer's state, or null when the user has put nothing in
 * yet (a date and time alone are the composer's own defaults, not input).
 */
export function makeDraft(state: DraftSource, now = new Date()): ComposerDraft | null {
  const texts: Record<string, DraftTexts> = {};
  for (const [platform, settings] of Object.entries(state.platformSettings)) {
    const kept = { caption: settings.caption, hashtags: settings.hashtags, title: settings.title };
    if (hasText(kept)) texts[platform] = kept;
  }
  const chosen = [...state.platformChoice.values()].some(Boolean);
  if (!state.media && !state.pendingLocalVideo && !chosen && !state.postTitle.trim() && Object.keys(texts).length === 0) {
    return null;
  }
  // A local video waits as a placeholder without an address; only the file keeps it.
  const media = state.media && (state.media.id !== undefined || !state.pendingLocalVideo) ? pickMedia(state.media) : null;
  return {
    version: DRAFT_VERSION,
    saved_at: now.toISOString(),
    step: state.step,
    source: state.source,
    media,
    local_file: state.pendingLocalVideo ? { ...state.pendingLocalVideo } : null,
    post_title: state.postTitle,
    platforms: [...state.platformChoice.entries()],
    texts,
    active_platform: state.activePlatform,
    post_now: state.postNow,
    schedule_date: state.scheduleDate,
    schedule_time: state.scheduleTime,
  };
}

function pickMedia(media: DraftMedia): DraftMedia {
  const kept: DraftMedia = { name: media.name, type: media.type, url: media.url, thumbnail_url: media.thumbnail_url };
  if (media.id !== undefined) kept.id = media.id;
  return kept;
}

// ---- reading a stored draft back ---------------------------------------------------

type Loose = Record<string, unknown>;

const isObject = (value: unknown): value is Loose => typeof value === 'object' && value !== null && !Array.isArray(value);
const text = (value: unknown): string => (typeof value === 'string' ? value : '');

function readMedia(value: unknown): DraftMedia | null {
  if (!isObject(value)) return null;
  const media: DraftMedia = { name: text(value.name), type: text(value.type), url: text(value.url), thumbnail_url: text(value.thumbnail_url) };
  if (typeof value.id === 'number' && Number.isInteger(value.id)) media.id = value.id;
  return media;
}

function readFile(value: unknown): FileInfo | null {
  if (!isObject(value) || !text(value.path)) return null;
  const size = typeof value.size === 'number' && value.size >= 0 ? value.size : 0;
  return { name: text(value.name), path: text(value.path), size, is_dir: false, mime_type: text(value.mime_type) };
}

function readPlatforms(value: unknown): [string, boolean][] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<string>();
  const platforms: [string, boolean][] = [];
  for (const entry of value) {
    if (!Array.isArray(entry) || typeof entry[0] !== 'string' || !entry[0] || seen.has(entry[0])) continue;
    seen.add(entry[0]);
    platforms.push([entry[0], entry[1] === true]);
  }
  return platforms;
}

function readTexts(value: unknown): Record<string, DraftTexts> {
  const texts: Record<string, DraftTexts> = {};
  if (!isObject(value)) return texts;
  for (const [platform, entry] of Object.entries(value)) {
    if (isObject(entry)) texts[platform] = { caption: text(entry.caption), hashtags: text(entry.hashtags), title: text(entry.title) };
  }
  return texts;
}

/**
 * A stored draft as the composer can use it, or null when there is none or it
 * is not one this page can read (another version, another shape). Missing
 * fields take empty values; a step that its content no longer supports falls
 * back to the step that does.
 */
export function readDraft(value: unknown): ComposerDraft | null {
  if (!isObject(value) || value.version !== DRAFT_VERSION) return null;
  const media = readMedia(value.media);
  const localFile = readFile(value.local_file);
  const platforms = readPlatforms(value.platforms);
  const chosen = platforms.filter(([, on]) => on).map(([platform]) => platform);
  let step: 1 | 2 | 3 = value.step === 2 || value.step === 3 ? value.step : 1;
  if (step === 3 && chosen.length === 0) step = 2;
  if (step >= 2 && !media && !localFile) step = 1;
  const source = value.source === 'library' || value.source === 'upload' ? value.source : null;
  const active = text(value.active_platform);
  const draft: ComposerDraft = {
    version: DRAFT_VERSION,
    saved_at: text(value.saved_at),
    step,
    source,
    media,
    local_file: localFile,
    post_title: text(value.post_title),
    platforms,
    texts: readTexts(value.texts),
    active_platform: chosen.includes(active) ? active : (chosen[0] ?? null),
    post_now: value.post_now === true,
    schedule_date: text(value.schedule_date),
    schedule_time: text(value.schedule_time),
  };
  return draft;
}

/** A platform's settings record made from a draft's texts. */
export function settingsFromDraft(texts: DraftTexts | undefined): PlatformSettings {
  return { ...emptySettings(), ...(texts ?? {}) };
}

/** The lines of the offer to continue: platforms, the start of a caption, the content. */
export function draftSummary(draft: ComposerDraft): { platforms: string; caption: string; content: string } {
  const chosen = draft.platforms.filter(([, on]) => on).map(([platform]) => platform);
  const captionPlatform = chosen.find((platform) => draft.texts[platform]?.caption.trim()) ??
    Object.keys(draft.texts).find((platform) => draft.texts[platform].caption.trim());
  const caption = captionPlatform ? draft.texts[captionPlatform].caption.trim().replace(/\s+/g, ' ') : '';
  return {
    platforms: chosen.map((platform) => platformDisplay(platform).label).join(', '),
    caption: shorten(caption, 80),
    content: draft.media?.name || draft.local_file?.name || '',
  };
}
