// How a platform would show the post: where it cuts the text, and which words are tags.

/** Characters of the text a platform shows before "… more". */
const CUT_AT: Record<string, number> = {
  instagram: 125,
  facebook: 480,
  youtube: 200,
  tiktok: 150,
  linkedin: 210,
  twitter: 280,
};
const OTHER_CUT = 200;

export function cutLength(platform: string): number {
  return Object.hasOwn(CUT_AT, platform) ? CUT_AT[platform] : OTHER_CUT;
}

/**
 * The text as the platform first shows it: whole when short enough, else cut
 * at the platform's length (back to the last space when one is near) with
 * `cut` true so the preview can add "… more".
 */
export function cutText(text: string, platform: string): { text: string; cut: boolean } {
  const chars = Array.from(text);
  const limit = cutLength(platform);
  if (chars.length <= limit) return { text, cut: false };
  let shown = chars.slice(0, limit).join('');
  const space = shown.search(/\s\S*$/);
  if (space > limit - 20) shown = shown.slice(0, space);
  return { text: shown.trimEnd(), cut: true };
}

/**
 * The hashtags field as the service stores it, tags without "#": with a comma
 * anywhere, commas part the tags and the blanks inside one are dropped ("AI
 * automation, business AI" gives AIautomation and businessAI); otherwise
 * blanks part them. Leading "#" go, and a repeated tag counts once.
 */
export function hashtagList(hashtags: string): string[] {
  const parts = hashtags.includes(',') ? hashtags.split(',') : hashtags.split(/\s+/);
  const tags = parts.map((part) => part.replace(/\s+/g, '').replace(/^#+/, '')).filter((tag) => tag !== '');
  return [...new Set(tags)];
}

export interface TextPiece {
  text: string;
  tag: boolean;
}

/** Splits text into plain runs and #tags, so the tags can be styled. */
export function tagPieces(text: string): TextPiece[] {
  const pieces: TextPiece[] = [];
  let last = 0;
  for (const match of text.matchAll(/#[\p{L}\p{N}_]+/gu)) {
    if (match.index > last) pieces.push({ text: text.slice(last, match.index), tag: false });
    pieces.push({ text: match[0], tag: true });
    last = match.index + match[0].length;
  }
  if (last < text.length) pieces.push({ text: text.slice(last), tag: false });
  return pieces;
}
