// The second factor's six-digit code as people enter it: typed, pasted from
// an authenticator that groups it ("123 456") or with stray characters. Only
// the digits count, at most six of them.

export const CODE_LENGTH = 6;

/** The digits of what was typed or pasted, at most `CODE_LENGTH`. */
export function codeDigits(text: string): string {
  return text.replace(/[^0-9]/g, '').slice(0, CODE_LENGTH);
}

/** Whether an edit that turned `before` into `after` completed the code, which then goes off by itself. */
export function completesCode(before: string, after: string): boolean {
  return after.length === CODE_LENGTH && after !== before;
}
