import { describe, expect, it } from 'vitest';
import { codeDigits, completesCode } from './verificationCode';

describe('verification code', () => {
  it.each([
    ['123456', '123456'],
    ['123 456', '123456'],
    [' 123-456\n', '123456'],
    ['1234567', '123456'],
    ['12a3', '123'],
    ['١٢٣', ''], // only the digits 0-9 the service reads
    ['', ''],
  ])('%j is entered as %j', (typed, kept) => {
    expect(codeDigits(typed)).toBe(kept);
  });

  it.each([
    ['12345', '123456', true],
    ['', '123456', true], // pasted at once
    ['123456', '123456', false], // a stray key that changed nothing
    ['123456', '12345', false],
    ['123456', '123457', true], // a corrected digit after a refusal
  ])('from %j to %j submits: %s', (before, after, submits) => {
    expect(completesCode(before, after)).toBe(submits);
  });
});
