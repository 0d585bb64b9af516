// The checks before a post is sent, and the request that sends it.

import type { PlatformConfig, ScheduleContentRequest } from '../types';
import { localToUtcIso } from './scheduleTime';

export interface PlatformSettings {
  caption: string;
  hashtags: string;
  title: string;
  _aiOpen: boolean;
  _aiPrompt: string;
  _aiTone: string;
}

export const emptySettings = (): PlatformSettings => ({
  caption: '',
  hashtags: '',
  title: '',
  _aiOpen: false,
  _aiPrompt: '',
  _aiTone: '',
});

export interface SchedulingInput {
  selected: readonly string[];
  settings: Readonly<Record<string, PlatformSettings | undefined>>;
  postNow: boolean;
  date: string;
  time: string;
  /** A video picked on the computer that is not uploaded yet. */
  videoPending: boolean;
  mediaId: number | null;
  postTitle: string;
}

interface SchedulingCheck {
  fails: (input: SchedulingInput) => boolean;
  message: string;
}

/** Run in this order; the first that fails is the one the user sees. */
export const SCHEDULING_CHECKS: readonly SchedulingCheck[] = [
  { fails: (input) => input.selected.length === 0, message: 'Please select at least one platform' },
  {
    fails: (input) => !input.selected.some((platform) => input.settings[platform]?.caption.trim()),
    message: 'Please write a caption for at least one platform',
  },
  {
    // A date or time that is not a real one cannot be sent either.
    fails: (input) => !input.postNow && localToUtcIso(input.date, input.time) === null,
    message: 'Please select a date and time',
  },
  {
    fails: (input) => input.videoPending && input.mediaId === null,
    message: 'Video is still being processed. Please wait for compression to finish.',
  },
];

/** The message of the first failing check, or null when the post can be sent. */
export function schedulingProblem(input: SchedulingInput): string | null {
  return SCHEDULING_CHECKS.find((check) => check.fails(input))?.message ?? null;
}

export function buildScheduleRequest(input: SchedulingInput): ScheduleContentRequest {
  const platforms: Record<string, PlatformConfig> = {};
  for (const platform of input.selected) {
    const settings = input.settings[platform];
    const config: PlatformConfig = { caption: settings?.caption ?? '', hashtags: settings?.hashtags ?? '' };
    if (platform === 'youtube') config.title = settings?.title || input.postTitle || '';
    platforms[platform] = config;
  }
  const request: ScheduleContentRequest = {
    media_asset_id: input.mediaId ?? 0,
    platforms,
    post_now: input.postNow,
  };
  if (!input.postNow) request.scheduled_at = localToUtcIso(input.date, input.time) ?? undefined;
  return request;
}
