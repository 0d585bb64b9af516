// Which platforms the composer offers for the chosen content.

import { PLATFORM_DISPLAY } from '../platforms';

export interface UnsupportedPlatform {
  platform: string;
  reason: string;
}

export interface PlatformLists {
  available: string[];
  notSupported: UnsupportedPlatform[];
  notLinked: string[];
}

/** The platforms each type of content cannot go to; anything not listed counts as an image. */
const REFUSED_BY_TYPE: Record<string, readonly string[]> = {
  video: [],
  carousel: ['tiktok', 'twitter', 'youtube'],
};
const REFUSED_OTHERWISE = ['youtube'];

const refusalReason = (platform: string) =>
  platform === 'youtube' ? 'YouTube requires video content' : 'Carousels not supported';

/** The distinct platforms of the accounts, in order of first appearance. */
export function connectedPlatforms(accounts: readonly { platform: string }[]): string[] {
  return [...new Set(accounts.map((account) => account.platform))];
}

/** The three lists of step 2 for the accounts and the media's type (none without media). */
export function platformLists(accounts: readonly { platform: string }[], mediaType: string | null): PlatformLists {
  const connected = connectedPlatforms(accounts);
  const refused =
    mediaType !== null && Object.hasOwn(REFUSED_BY_TYPE, mediaType) ? REFUSED_BY_TYPE[mediaType] : REFUSED_OTHERWISE;
  return {
    available: connected.filter((platform) => !refused.includes(platform)),
    notSupported: connected
      .filter((platform) => refused.includes(platform))
      .map((platform) => ({ platform, reason: refusalReason(platform) })),
    notLinked: PLATFORM_DISPLAY.map((entry) => entry.id).filter((id) => !connected.includes(id)),
  };
}

/** "1 account connected", "2 accounts connected". */
export function accountCountText(accounts: readonly { platform: string }[], platform: string): string {
  const n = accounts.filter((account) => account.platform === platform).length;
  return `${n} ${n === 1 ? 'account' : 'accounts'} connected`;
}

/** The chosen platforms in the order each was first clicked. */
export function selectedPlatforms(choice: ReadonlyMap<string, boolean>): string[] {
  return [...choice].filter(([, chosen]) => chosen).map(([platform]) => platform);
}
