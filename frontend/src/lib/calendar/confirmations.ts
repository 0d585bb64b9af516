// The questions the calendar asks before it removes posts: each names what
// goes, so that the user sees the platforms and days before saying yes.

import type { ConfirmRequest } from '../confirm';
import type { CalendarPost } from '../types';
import { formatLongDay, formatTime } from '../format/dates';
import { shorten } from '../format/text';
import { platformName } from '../platforms';
import { isCancellable } from './posts';

const CAPTION_SHOWN = 60;

/** "Instagram · Friday 14 March at 10:00" */
function postLine(post: CalendarPost): string {
  const when = new Date(post.scheduled_at);
  const day = Number.isNaN(when.getTime()) ? '' : ` · ${formatLongDay(when)} at ${formatTime(when)}`;
  return `${platformName(post.platform)}${day}`;
}

export function deletePostQuestion(post: CalendarPost): ConfirmRequest {
  const caption = shorten(post.caption, CAPTION_SHOWN);
  return {
    title: `Delete this ${platformName(post.platform)} post?`,
    message: 'The post is removed from the schedule and will not be published. This cannot be undone.',
    details: caption ? [postLine(post), `“${caption}”`] : [postLine(post)],
    confirmLabel: 'Delete post',
  };
}

/**
 * Cancelling a batch stops its posts that have not gone out yet; those already
 * published or failed stay as they are, so only the cancellable ones are
 * counted and listed. `batchPosts` are the batch's posts known to the view.
 */
export function cancelBatchQuestion(batchPosts: readonly CalendarPost[]): ConfirmRequest {
  const going = batchPosts.filter(isCancellable);
  const count = going.length;
  const kept = batchPosts.length - count;
  return {
    title: count === 1 ? 'Cancel 1 post of this batch?' : `Cancel ${count} posts of this batch?`,
    message:
      (count === 1 ? 'This post will not be published.' : 'These posts will not be published.') +
      (kept > 0 ? ` ${kept} already sent ${kept === 1 ? 'stays' : 'stay'} as ${kept === 1 ? 'it is' : 'they are'}.` : ''),
    details: going.map(postLine),
    confirmLabel: 'Cancel batch',
    cancelLabel: 'Keep batch',
  };
}
