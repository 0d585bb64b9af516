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
