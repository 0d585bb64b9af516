// The social platforms as the page shows them. Platform ids are the service's
// lower-case texts; "x" is accepted as another name of "twitter".

import { siFacebook, siInstagram, siTiktok, siX, siYoutube } from 'simple-icons';

export const PLATFORM_IDS = ['instagram', 'facebook', 'tiktok', 'youtube', 'linkedin', 'twitter'] as const;

// The colours are design tokens (styles/tokens.css) named by platform.
const token = (name: string) => `var(--color-platform-${name})`;

/** Each platform's brand colour, for the small dots beside posts and accounts. */
const BRAND_COLORS: Record<string, string> = Object.fromEntries(
  [...PLATFORM_IDS, 'x'].map((platform) => [platform, token(platform)]),
);

const OTHER_PLATFORM_COLOR = token('other');

export function platformColor(platform: string | null | undefined): string {
  return (platform && Object.hasOwn(BRAND_COLORS, platform) && BRAND_COLORS[platform]) || OTHER_PLATFORM_COLOR;
}

/** How the calendar draws a platform: badge background, dot, and a post row's border. */
export interface PlatformLook {
  badge: string;
  dot: string;
  border: string;
}

const look = (platform: string): PlatformLook => ({
  badge: token(`${platform}-badge`),
  dot: token(`${platform}-dot`),
  border: token(`${platform}-border`),
});

const PLATFORM_LOOKS: Record<string, PlatformLook> = {
  ...Object.fromEntries(PLATFORM_IDS.map((platform) => [platform, look(platform)])),
  x: look('twitter'),
};

const OTHER_PLATFORM_LOOK: PlatformLook = look('other');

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

/** The service's other name of a platform, read as the platform it stands for. */
const ALIASES: Record<string, string> = { x: 'twitter' };

/** "twitter" for "x"; every other id as it is. */
export function canonicalPlatform(platform: string): string {
  return Object.hasOwn(ALIASES, platform) ? ALIASES[platform] : platform;
}

const NAMES: Record<string, string> = Object.fromEntries(PLATFORM_DISPLAY.map((entry) => [entry.id, entry.label]));

/**
 * The one name the page gives a platform wherever it names one: "Instagram",
 * "TikTok", "X" (for "twitter" and "x"). An id outside the table gets
 * `fallback` (e.g. the service's own display name) or its id with a capital.
 */
export function platformName(platform: string | null | undefined, fallback = ''): string {
  const id = canonicalPlatform(platform ?? '');
  if (Object.hasOwn(NAMES, id)) return NAMES[id];
  return fallback || id.charAt(0).toUpperCase() + id.slice(1);
}

/** The display row of a platform; an id outside the table (x too) gets its id as label, no logo and a grey tile. */
export function platformDisplay(platform: string): PlatformDisplay {
  return (
    PLATFORM_DISPLAY.find((entry) => entry.id === platform) ?? { ...row(platform, platform, ''), tile: OTHER_PLATFORM_LOOK.badge }
  );
}
