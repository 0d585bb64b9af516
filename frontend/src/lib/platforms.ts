// The social platforms as the page shows them. Platform ids are the service's
// lower-case texts; "x" is accepted as another name of "twitter".

import { siFacebook, siInstagram, siTiktok, siX, siYoutube } from 'simple-icons';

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

/** What the post composer shows of a platform: its names, tile and editor fields. */
export interface PlatformDisplay {
  id: string;
  label: string;
  /** CSS background of the platform's tile (a colour or a gradient). */
  tile: string;
  /** The logo as one filled path on a 24-unit square; empty when there is none. */
  logo: string;
  captionLabel: string;
  /** Characters the platform takes in one post: the caption with its hashtags. */
  captionLimit: number;
  hashtagsLabel: string;
  hasTitle: boolean;
  /** Characters of the title; 0 for a platform without one. */
  titleLimit: number;
}

// simple-icons has no LinkedIn mark: a plain "in" (dot, stem and n) in its place.
const LINKEDIN_MARK =
  'M5 2.6a2.3 2.3 0 1 1 0 4.6a2.3 2.3 0 1 1 0-4.6zM3 9h4v12H3zM10 9h3.8v1.7c.6-1.1 2-2 4-2c3.3 0 4.2 2.1 4.2 5V21h-4v-6.2c0-1.6-.4-2.8-1.9-2.8s-2.1 1.2-2.1 2.8V21h-4z';

const row = (
  id: string,
  label: string,
  logo: string,
  captionLabel = 'Caption',
  captionLimit = 2200,
  hashtagsLabel = 'Hashtags',
  titleLimit = 0,
): PlatformDisplay => ({
  id,
  label,
  tile: platformLook(id).badge,
  logo,
  captionLabel,
  captionLimit,
  hashtagsLabel,
  hasTitle: titleLimit > 0,
  titleLimit,
});

/** The composer's platforms, in the order its lists show them. */
export const PLATFORM_DISPLAY: readonly PlatformDisplay[] = [
  row('instagram', 'Instagram', siInstagram.path),
  row('facebook', 'Facebook', siFacebook.path, 'Message'),
  row('youtube', 'YouTube', siYoutube.path, 'Description', 5000, 'Tags', 100),
  row('tiktok', 'TikTok', siTiktok.path),
  row('linkedin', 'LinkedIn', LINKEDIN_MARK, 'Post Content'),
  // X takes 280 characters; a longer post is refused when it is published.
  row('twitter', 'X', siX.path, 'Caption', 280),
];

/** The display row of a platform; an id outside the table gets its id as label and no logo. */
export function platformDisplay(platform: string): PlatformDisplay {
  return PLATFORM_DISPLAY.find((entry) => entry.id === platform) ?? { ...row(platform, platform, ''), tile: '#6B7280' };
}
