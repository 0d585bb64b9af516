// What would make a platform refuse the post, found before anything is sent.
// Each chosen platform is checked on its own: a caption, the caption with its
// hashtags within the platform's length, a title where the platform needs
// one, and a video no longer than the platform takes (compression makes a
// file smaller, never shorter).

import { formatDuration } from '../format/files';
import { platformDisplay } from '../platforms';
import type { LimitCheck, PlatformLimit } from '../types';
import { hashtagList } from './preview';
import type { PlatformSettings } from './scheduling';

export type ProblemField = 'caption' | 'title' | 'video';

export interface PlatformProblem {
  platform: string;
  field: ProblemField;
  /** Shown on the schedule button, in the toast and under the field. */
  message: string;
  /** For an empty caption: another chosen platform whose caption (and tags) can be copied. */
  copyFrom?: string;
}

export interface CheckInput {
  selected: readonly string[];
  settings: Readonly<Record<string, PlatformSettings | undefined>>;
  /** The step 2 title; it stands in for a platform title left empty. */
  postTitle: string;
  /** Seconds of a video picked on this computer, when it has been probed. */
  videoDuration: number | null;
  /** The platforms' video limits, when the program has given them. */
  videoLimits: Readonly<Record<string, PlatformLimit>> | null;
  /** The last limit check of the local video, used when the limits are not known. */
  exceedingChecks?: readonly LimitCheck[];
}

const chars = (text: string) => Array.from(text).length;

/**
 * The post as the platform receives it: the caption, then, after a blank
 * line, the tags the service keeps from the hashtags field, each with "#".
 * The request sends the two apart; the service joins them this way.
 */
export function postedText(caption: string, hashtags: string): string {
  const tags = hashtagList(hashtags).map((tag) => `#${tag}`).join(' ');
  if (!tags) return caption;
  return caption ? `${caption}\n\n${tags}` : tags;
}

/** Characters the platform counts for a caption and its hashtags. */
export function postedLength(caption: string, hashtags: string): number {
  return chars(postedText(caption, hashtags));
}

/** The title sent for a platform: its own, else the post title (as the request does). */
export function effectiveTitle(settings: PlatformSettings | undefined, postTitle: string): string {
  return settings?.title || postTitle || '';
}

function maxDuration(platform: string, input: CheckInput): number | null {
  const limit = input.videoLimits?.[platform]?.max_duration_s;
  return limit && limit > 0 ? limit : null;
}

function videoTooLong(platform: string, input: CheckInput): string | null {
  const label = platformDisplay(platform).label;
  const limit = maxDuration(platform, input);
  if (input.videoDuration !== null && limit !== null) {
    return input.videoDuration > limit
      ? `The video is too long for ${label} (${formatDuration(input.videoDuration)}, at most ${formatDuration(limit)})`
      : null;
  }
  const checked = input.exceedingChecks?.find((check) => check.platform === platform);
  return checked?.reasons?.includes('Duration too long') ? `The video is too long for ${label}` : null;
}

/** The problems of every chosen platform, platform by platform in their order. */
export function platformProblems(input: CheckInput): PlatformProblem[] {
  const problems: PlatformProblem[] = [];
  const captionOf = (platform: string) => input.settings[platform]?.caption.trim() ?? '';
  for (const platform of input.selected) {
    const display = platformDisplay(platform);
    const settings = input.settings[platform];
    const add = (field: ProblemField, message: string, copyFrom?: string) =>
      problems.push(copyFrom ? { platform, field, message, copyFrom } : { platform, field, message });

    if (display.hasTitle) {
      const title = effectiveTitle(settings, input.postTitle).trim();
      const over = chars(effectiveTitle(settings, input.postTitle)) - display.titleLimit;
      if (!title) add('title', `Add a title for ${display.label}`);
      else if (over > 0) add('title', `Shorten the ${display.label} title by ${over} ${over === 1 ? 'character' : 'characters'}`);
    }

    if (!captionOf(platform)) {
      add('caption', `Add a caption for ${display.label}`, input.selected.find((other) => other !== platform && captionOf(other)));
    } else {
      const over = postedLength(settings?.caption ?? '', settings?.hashtags ?? '') - display.captionLimit;
      if (over > 0) {
        add('caption', `Shorten the ${display.label} post by ${over} ${over === 1 ? 'character' : 'characters'}`);
      }
    }

    const tooLong = videoTooLong(platform, input);
    if (tooLong) add('video', tooLong);
  }
  return problems;
}

/** What the schedule button says while problems stand; null when there are none. */
export function problemSummary(problems: readonly PlatformProblem[]): string | null {
  if (problems.length === 0) return null;
  if (problems.length === 1) return problems[0].message;
  return `Fix ${problems.length} problems`;
}
