// What the composer asks the encoder for when a video exceeds platform limits.

import { formatDuration } from '../format/files';
import { platformDisplay } from '../platforms';
import type { LimitCheck, PlatformLimit, VideoInfo } from '../types';

export interface CompressionTarget {
  width: number;
  height: number;
  /** "850k", "12M", or empty to let the encoder work at its quality setting. */
  bitrate: string;
}

export const DEFAULT_WIDTH = 1920;
export const DEFAULT_HEIGHT = 1080;
/** The encoder's quality setting for every compression. */
export const COMPRESSION_QUALITY = 23;

const SUFFIX_FACTOR: Record<string, number> = { k: 1e3, M: 1e6 };

/** Bits per second of a suggested rate such as "850k" or "12M"; null when unreadable. */
export function bitrateValue(rate: string): number | null {
  const match = /^(\d+)([kM])$/.exec(rate.trim());
  return match ? Number(match[1]) * SUFFIX_FACTOR[match[2]] : null;
}

const smallest = (values: (number | null | undefined)[], fallback: number) => {
  const min = Math.min(...values.map((value) => value || 9999), 9999);
  return min === 9999 ? fallback : min;
};

/**
 * One target that fits every exceeded platform at once: the smallest width
 * and the smallest height, taken separately, and the lowest suggested rate.
 */
export function jointTarget(checks: readonly LimitCheck[]): CompressionTarget {
  const rates = checks
    .map((check) => check.suggest_bitrate ?? '')
    .filter((rate) => rate !== '')
    .map((rate) => ({ rate, value: bitrateValue(rate) ?? Infinity }));
  rates.sort((a, b) => a.value - b.value);
  return {
    width: smallest(checks.map((check) => check.suggest_width), DEFAULT_WIDTH),
    height: smallest(checks.map((check) => check.suggest_height), DEFAULT_HEIGHT),
    bitrate: rates[0]?.rate ?? '',
  };
}

/** The target for one exceeded platform alone. */
export function singleTarget(check: LimitCheck): CompressionTarget {
  return {
    width: check.suggest_width || DEFAULT_WIDTH,
    height: check.suggest_height || DEFAULT_HEIGHT,
    bitrate: check.suggest_bitrate ?? '',
  };
}

// ---- why a video is compressed, and how long it has left ------------------------

/** The limit-check reason that compression cannot fix: it makes a file smaller, never shorter. */
export const DURATION_REASON = 'Duration too long';

const MB = 1024 * 1024;
const oneDecimal = (value: number) => value.toFixed(1).replace(/\.0$/, '');

/** "287 MB", "410.2 MB", "4 GB": megabytes as people read them. */
export function formatMegabytes(mb: number): string {
  return mb >= 1024 ? `${oneDecimal(mb / 1024)} GB` : `${oneDecimal(mb)} MB`;
}

/** One exceeded limit of one platform, in words. */
export interface LimitReason {
  platform: string;
  /** "TikTok allows up to 287 MB; this video is 410 MB". */
  text: string;
  /** False for what compression cannot change (the duration). */
  fixable: boolean;
}

type Describe = (label: string, info: VideoInfo, limit: PlatformLimit) => string;

/** The limit-check's reason texts, each with the values it compares. */
const REASONS: Record<string, { fixable: boolean; describe: Describe }> = {
  'File size too large': {
    fixable: true,
    describe: (label, info, limit) =>
      `${label} allows up to ${formatMegabytes(limit.max_file_size_mb)}; this video is ${formatMegabytes(info.file_size_bytes / MB)}`,
  },
  'Resolution too high': {
    fixable: true,
    describe: (label, info, limit) =>
      `${label} allows up to ${limit.max_width}×${limit.max_height}; this video is ${info.width}×${info.height}`,
  },
  [DURATION_REASON]: {
    fixable: false,
    describe: (label, info, limit) =>
      `${label} allows up to ${formatDuration(limit.max_duration_s)}; this video is ${formatDuration(info.duration_s)}`,
  },
};

/**
 * What each exceeded limit of a check means, with the platform's limit and
 * the video's value; without the video's details or the platform's limits,
 * the platform and the check's own reason.
 */
export function limitReasons(
  check: LimitCheck,
  info: VideoInfo | null,
  limits: Readonly<Record<string, PlatformLimit>> | null,
): LimitReason[] {
  const label = platformDisplay(check.platform).label;
  const limit = limits?.[check.platform];
  return (check.reasons ?? []).map((reason) => {
    const known = Object.hasOwn(REASONS, reason) ? REASONS[reason] : null;
    const text = known && info && limit ? known.describe(label, info, limit) : `${label}: ${reason}`;
    return { platform: check.platform, text, fixable: known?.fixable ?? true };
  });
}

/** Whether a check names a limit that compression cannot fix. */
export const tooLong = (check: LimitCheck) => (check.reasons ?? []).includes(DURATION_REASON);

/**
 * Seconds a compression still needs, from the time it has run and the share
 * done; null until there is enough to go on (the first second, the first
 * per cent) and once it is done.
 */
export function secondsLeft(elapsedMs: number, percent: number): number | null {
  if (elapsedMs < 1000 || percent < 1 || percent >= 100) return null;
  return Math.round(((elapsedMs / 1000) * (100 - percent)) / percent);
}

/** "About 1 min 10 s left"; the words while the figure is not known yet. */
export function timeLeftText(seconds: number | null, percent: number): string {
  if (percent >= 100) return 'Finishing...';
  if (seconds === null) return 'Working out the time left...';
  if (seconds < 5) return 'A few seconds left';
  if (seconds < 60) return `About ${seconds} s left`;
  const minutes = Math.floor(seconds / 60);
  const rest = seconds % 60;
  return rest === 0 ? `About ${minutes} min left` : `About ${minutes} min ${rest} s left`;
}
