// What the composer asks the encoder for when a video exceeds platform limits.

import type { LimitCheck } from '../types';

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
