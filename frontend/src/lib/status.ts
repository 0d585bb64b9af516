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
