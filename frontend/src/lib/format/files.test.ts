import { describe, expect, it } from 'vitest';
import { formatDuration, formatFileSize } from './files';

describe('formatFileSize', () => {
  it.each([
    [0, '0 B'],
    [undefined, '0 B'],
    [null, '0 B'],
    [1, '1 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [157286400, '150.0 MB'],
    [1073741823, '1024.0 MB'],
    [1073741824, '1.0 GB'],
    [5 * 1073741824, '5.0 GB'],
  ])('%j bytes show as %j', (bytes, expected) => {
    expect(formatFileSize(bytes)).toBe(expected);
  });
});

describe('formatDuration', () => {
  it.each([
    [0, '0s'],
    [undefined, '0s'],
    [null, '0s'],
    [0.4, '0s'],
    [5, '5s'],
    [59.4, '59s'],
    [59.6, '60s'],
    [60, '1m 0s'],
    [125, '2m 5s'],
    [119.7, '2m 0s'],
    [3600, '60m 0s'],
  ])('%j seconds show as %j', (seconds, expected) => {
    expect(formatDuration(seconds)).toBe(expected);
  });
});
