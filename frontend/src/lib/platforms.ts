// The social platforms as the page shows them. Platform ids are the service's
// lower-case texts; "x" is accepted as another name of "twitter".

export const PLATFORM_IDS = ['instagram', 'facebook', 'tiktok', 'youtube', 'linkedin', 'twitter'] as const;

/** Each platform's brand colour, for the small dots beside posts and accounts. */
const BRAND_COLORS: Record<string, string> = {
  instagram: '#E4405F',
  facebook: '#1877F2',
  youtube: '#FF0000',
  tiktok: '#000000',
  linkedin: '#0A66C2',
  twitter: '#1DA1F2',
  x: '#000000',
};

const OTHER_PLATFORM_COLOR = '#6B7280';

export function platformColor(platform: string | null | undefined): string {
  return (platform && Object.hasOwn(BRAND_COLORS, platform) && BRAND_COLORS[platform]) || OTHER_PLATFORM_COLOR;
}

/** How the calendar draws a platform: badge background, dot, and a post row's border. */
export interface PlatformLook {
  badge: string;
  dot: string;
  border: string;
}

const PLATFORM_LOOKS: Record<string, PlatformLook> = {
  instagram: { badge: 'linear-gradient(to bottom right, #A855F7, #EC4899, #FB923C)', dot: '#EC4899', border: '#FBCFE8' },
  facebook: { badge: '#2563EB', dot: '#3B82F6', border: '#BFDBFE' },
  youtube: { badge: '#DC2626', dot: '#EF4444', border: '#FECACA' },
  tiktok: { badge: '#111827', dot: '#1F2937', border: '#D1D5DB' },
  linkedin: { badge: '#0A66C2', dot: '#0A66C2', border: '#BFDBFE' },
  twitter: { badge: '#000000', dot: '#000000', border: '#D1D5DB' },
  x: { badge: '#000000', dot: '#000000', border: '#D1D5DB' },
};

const OTHER_PLATFORM_LOOK: PlatformLook = { badge: '#6B7280', dot: '#9CA3AF', border: '#E5E7EB' };

export function platformLook(platform: string | null | undefined): PlatformLook {
  return (platform && Object.hasOwn(PLATFORM_LOOKS, platform) && PLATFORM_LOOKS[platform]) || OTHER_PLATFORM_LOOK;
}
