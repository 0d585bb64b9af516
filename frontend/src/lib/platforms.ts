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
