// Turns a generated post text into the fields of a platform's editor.

export interface TitledSections {
  title: string;
  caption: string;
  hashtags: string;
}

const TITLE = /TITLE:\s*([^\r\n]*)/i;
// Lazy up to a line break followed by TAGS:, or the end of the text.
const DESCRIPTION = /DESCRIPTION:\s*([\s\S]*?)(?=\r?\n\s*TAGS:|$(?![\s\S]))/i;
const TAGS = /TAGS:\s*([^\r\n]*)/i;

/** A YouTube text written as TITLE: / DESCRIPTION: / TAGS: sections, labels in any case. */
export function parseTitledSections(text: string): TitledSections {
  const title = TITLE.exec(text)?.[1].trim() ?? '';
  const caption = DESCRIPTION.exec(text)?.[1].trim() ?? '';
  const hashtags = TAGS.exec(text)?.[1].trim() ?? '';
  if (!title && !caption) return { title, caption: text, hashtags };
  return { title, caption, hashtags };
}

/** A line that is a hashtag: "#" followed by a letter, digit or underscore. */
const HASHTAG_LINE = /^#[\p{L}\p{N}_]/u;

/**
 * A caption followed by lines of hashtags: the trailing hashtag lines become
 * the hashtags ("summer, beach, travel, fun"), the rest the caption.
 */
export function splitHashtagLines(text: string): { caption: string; hashtags: string } {
  const lines = text.trim().split(/\r?\n/);
  let first = lines.length;
  while (first > 0 && HASHTAG_LINE.test(lines[first - 1].trim())) first--;
  if (first === lines.length) return { caption: text, hashtags: '' };

  const caption = lines.slice(0, first).join('\n').trim();
  const hashtags = lines
    .slice(first)
    .map((line) => line.trim())
    .join(' ')
    .replaceAll('#', '')
    .replaceAll(',', ' ')
    .trim()
    .replace(/\s+/g, ', ');
  return { caption, hashtags };
}
