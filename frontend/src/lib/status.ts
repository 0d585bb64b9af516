// The colours that show a post's status, as design tokens (styles/tokens.css)
// named by status.

const token = (name: string) => `var(--color-status-${name})`;

export interface PillColors {
  background: string;
  text: string;
}

const pill = (status: string): PillColors => ({ background: token(`${status}-pill`), text: token(`${status}-text`) });

const PILL_COLORS: Record<string, PillColors> = {
  scheduled: pill('scheduled'),
  published: pill('published'),
  failed: pill('failed'),
  cancelled: pill('cancelled'),
};

/** Any status outside the table looks like "scheduled". */
export function statusPillColors(status: string | null | undefined): PillColors {
  return (status && Object.hasOwn(PILL_COLORS, status) && PILL_COLORS[status]) || PILL_COLORS.scheduled;
}

/** The calendar's status look: label, dot, and a badge with a ring at 20 % opacity. */
export interface StatusLook {
  label: string;
  dot: string;
  badge: string;
  text: string;
  ring: string;
}

const look = (label: string, status: string): StatusLook => ({
  label,
  dot: token(`${status}-dot`),
  badge: token(`${status}-badge`),
  text: token(`${status}-text`),
  ring: token(`${status}-ring`),
});

const STATUS_LOOKS: Record<string, StatusLook> = {
  scheduled: look('Scheduled', 'scheduled'),
  pending: look('Pending', 'pending'),
  published: look('Published', 'published'),
  failed: look('Failed', 'failed'),
  cancelled: look('Cancelled', 'cancelled'),
};

// An unknown status is drawn in the cancelled greys.
const UNKNOWN_STATUS_LOOK: StatusLook = look('Unknown', 'cancelled');

export function statusLook(status: string | null | undefined): StatusLook {
  return (status && Object.hasOwn(STATUS_LOOKS, status) && STATUS_LOOKS[status]) || UNKNOWN_STATUS_LOOK;
}
