import { describe, expect, it } from 'vitest';
import { cutText, hashtagList, tagPieces } from './preview';

describe('cutText', () => {
  it('keeps a short text whole', () => {
    expect(cutText('Hello there', 'instagram')).toEqual({ text: 'Hello there', cut: false });
  });

  it('cuts at the platform length, back to a word boundary', () => {
    const text = `${'word '.repeat(40)}end`;
    const { text: shown, cut } = cutText(text, 'instagram');
    expect(cut).toBe(true);
    expect(shown.length).toBeLessThanOrEqual(125);
    expect(shown.endsWith('word')).toBe(true);
    expect(cutText(text, 'twitter')).toEqual({ text, cut: false });
  });

  it('cuts a long word where it must, and never splits a character', () => {
    expect(cutText('x'.repeat(300), 'instagram')).toEqual({ text: 'x'.repeat(125), cut: true });
    expect(cutText('😀'.repeat(130), 'instagram').text).toBe('😀'.repeat(125));
  });
});

describe('tags', () => {
  it.each([
    ['summer, beach, travel', ['summer', 'beach', 'travel']],
    ['#marketing, #growth', ['marketing', 'growth']],
    ['marketing growth', ['marketing', 'growth']],
    ['  ,, ', []],
  ])('hashtagList(%j)', (text, expected) => {
    expect(hashtagList(text)).toEqual(expected);
  });

  it('splits a caption into text and #tags', () => {
    expect(tagPieces('Sun #summer, and #café!')).toEqual([
      { text: 'Sun ', tag: false },
      { text: '#summer', tag: true },
      { text: ', and ', tag: false },
      { text: '#café', tag: true },
      { text: '!', tag: false },
    ]);
    expect(tagPieces('')).toEqual([]);
  });
});
