import { describe, expect, it } from 'vitest';
import { parseTitledSections, splitHashtagLines } from './generatedText';

describe('parseTitledSections', () => {
  it.each([
    [
      'all three sections, description over two lines',
      'TITLE: Launch day\nDESCRIPTION: We are live.\nCome and see.\nTAGS: launch, news',
      { title: 'Launch day', caption: 'We are live.\nCome and see.', hashtags: 'launch, news' },
    ],
    [
      'labels in any case, values on the next line',
      'title:\n  Launch day  \ndescription:\n\nBody text\n   tags: a, b ',
      { title: 'Launch day', caption: 'Body text', hashtags: 'a, b' },
    ],
    [
      'no TAGS: the description runs to the end',
      'Title: T\nDescription: line one\nline two\n',
      { title: 'T', caption: 'line one\nline two', hashtags: '' },
    ],
    [
      'TAGS: inside a line does not end the description (the tags still come from the first TAGS:)',
      'TITLE: T\nDESCRIPTION: see TAGS: below\nTAGS: x',
      { title: 'T', caption: 'see TAGS: below', hashtags: 'below' },
    ],
    [
      'only a title',
      'TITLE: Just this',
      { title: 'Just this', caption: '', hashtags: '' },
    ],
    [
      'no labels: the whole text, untrimmed',
      '  A plain text\nover lines  ',
      { title: '', caption: '  A plain text\nover lines  ', hashtags: '' },
    ],
    [
      'no title or description, but tags: the tags stay',
      'Some text\nTAGS: one, two',
      { title: '', caption: 'Some text\nTAGS: one, two', hashtags: 'one, two' },
    ],
    ['empty text', '', { title: '', caption: '', hashtags: '' }],
    [
      'Windows line breaks',
      'TITLE: T\r\nDESCRIPTION: D1\r\nD2\r\nTAGS: t',
      { title: 'T', caption: 'D1\r\nD2', hashtags: 't' },
    ],
  ])('%s', (_, text, expected) => {
    expect(parseTitledSections(text)).toEqual(expected);
  });
});

describe('splitHashtagLines', () => {
  it.each([
    [
      'two hashtag lines, one with commas',
      'Sunny days ahead!\n\n#summer #beach\n#travel,#fun',
      { caption: 'Sunny days ahead!', hashtags: 'summer, beach, travel, fun' },
    ],
    [
      'no hashtag lines: the text unchanged',
      '  Just a caption\nwith two lines \n',
      { caption: '  Just a caption\nwith two lines \n', hashtags: '' },
    ],
    [
      'an empty line stops the collection',
      'Caption\n#notcollected\n\n#a',
      { caption: 'Caption\n#notcollected', hashtags: 'a' },
    ],
    [
      'a "#" not followed by a word character stops it',
      'Caption\n# heading\n#tag',
      { caption: 'Caption\n# heading', hashtags: 'tag' },
    ],
    [
      'indented hashtag lines and trailing blank lines',
      'Caption text\n   #one   #two  \n\n\n',
      { caption: 'Caption text', hashtags: 'one, two' },
    ],
    [
      'only hashtags',
      '#a #b',
      { caption: '', hashtags: 'a, b' },
    ],
    [
      'hashtags in other scripts and with underscores',
      'Bonjour\n#café #_x #2026',
      { caption: 'Bonjour', hashtags: 'café, _x, 2026' },
    ],
    ['empty text', '', { caption: '', hashtags: '' }],
  ])('%s', (_, text, expected) => {
    expect(splitHashtagLines(text)).toEqual(expected);
  });
});
