// Colours of the pill that shows a post's status.

export interface PillColors {
  background: string;
  text: string;
}

const PILL_COLORS: Record<string, PillColors> = {
  scheduled: { background: '#DBEAFE', text: '#1D4ED8' },
  published: { background: '#DCFCE7', text: '#15803D' },
  failed: { background: '#FEE2E2', text: '#B91C1C' },
  cancelled: { background: '#F3F4F6', text: '#4B5563' },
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

const STATUS_LOOKS: Record<string, StatusLook> = {
  scheduled: { label: 'Scheduled', dot: '#60A5FA', badge: '#EFF6FF', text: '#1D4ED8', ring: '#2563EB' },
  pending: { label: 'Pending', dot: '#FACC15', badge: '#FEFCE8', text: '#A16207', ring: '#CA8A04' },
  published: { label: 'Published', dot: '#4ADE80', badge: '#F0FDF4', text: '#15803D', ring: '#16A34A' },
  failed: { label: 'Failed', dot: '#F87171', badge: '#FEF2F2', text: '#B91C1C', ring: '#DC2626' },
  cancelled: { label: 'Cancelled', dot: '#9CA3AF', badge: '#F9FAFB', text: '#4B5563', ring: '#6B7280' },
};

const UNKNOWN_STATUS_LOOK: StatusLook = { label: 'Unknown', dot: '#9CA3AF', badge: '#F9FAFB', text: '#4B5563', ring: '#6B7280' };

export function statusLook(status: string | null | undefined): StatusLook {
  return (status && Object.hasOwn(STATUS_LOOKS, status) && STATUS_LOOKS[status]) || UNKNOWN_STATUS_LOOK;
}
