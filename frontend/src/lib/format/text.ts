/** The first character (a whole code point), or "" for an empty text. */
export function firstChar(text: string | null | undefined): string {
  return text ? (Array.from(text)[0] ?? '') : '';
}

/** "pro plan" gives "Pro Plan"; the rest of each word is kept as it is. */
export function capitalizeWords(text: string | null | undefined): string {
  return (text ?? '').replace(/(^|\s)(\S)/gu, (_, space: string, letter: string) => space + letter.toUpperCase());
}

/** "instagram" gives "Instagram". */
export function capitalizeFirst(text: string | null | undefined): string {
  const first = firstChar(text);
  return first.toUpperCase() + (text ?? '').slice(first.length);
}

/** The first characters of the first and the last name; an empty name gives none. */
export function initials(firstName: string | null | undefined, lastName: string | null | undefined): string {
  return firstChar(firstName) + firstChar(lastName);
}

/** The first n characters followed by "..." when the text is longer. */
export function shorten(text: string | null | undefined, n: number): string {
  const chars = Array.from(text ?? '');
  return chars.length > n ? chars.slice(0, n).join('') + '...' : chars.join('');
}
