// How each type of notification looks: its icon and its tone. The tone names
// a family of design tokens (--color-<tone>-soft, --color-<tone>-text).

import {
  CheckCircle,
  ExclamationTriangle,
  InformationCircle,
  XCircle,
  type IconSource,
} from '@steeze-ui/heroicons';

export type Tone = 'success' | 'error' | 'warning' | 'info';

export interface NotificationKind {
  icon: IconSource;
  tone: Tone;
  /** Read out before the title, since the icon is only seen. */
  label: string;
}

const KINDS: Record<string, NotificationKind> = {
  success: { icon: CheckCircle, tone: 'success', label: 'Success' },
  error: { icon: XCircle, tone: 'error', label: 'Error' },
  warning: { icon: ExclamationTriangle, tone: 'warning', label: 'Warning' },
  info: { icon: InformationCircle, tone: 'info', label: 'Information' },
};

/** Any type outside the table looks like "info". */
export function notificationKind(type: string | null | undefined): NotificationKind {
  return (type && Object.hasOwn(KINDS, type) && KINDS[type]) || KINDS.info;
}

// The service's publisher writes these when a scheduled post goes out or
// fails; they are worth a desktop notification, and lead to the calendar.
const POST_OUTCOMES: ReadonlyArray<{ title: string; type: string }> = [
  { title: 'Post published', type: 'success' },
  { title: 'Post failed', type: 'error' },
];

/** Whether a notification tells of a post that went out or failed. */
export const isPostOutcome = (note: { title: string; type: string }) =>
  POST_OUTCOMES.some((outcome) => outcome.title === note.title && outcome.type === note.type);
