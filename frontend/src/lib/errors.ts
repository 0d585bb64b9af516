// How a failure is put before the user. The program hands the page error
// texts ("context: cause"); most are the service's own words and are shown as
// they are. Transport failures are not: they carry the HTTP library's text
// ("request failed: Couldn't connect to server"), which means nothing to
// anyone using the app. Those read as people speak, with the technical text
// kept behind a "Details" toggle.

export interface ShownError {
  /** What the user reads. */
  message: string;
  /** The technical text behind "Details"; empty when the message is all there is. */
  details: string;
  /** The content service could not be reached at all (no answer came back). */
  unreachable: boolean;
}

export const UNREACHABLE_MESSAGE = "Can't reach Quorvel. Check your connection.";
export const GENERIC_MESSAGE = 'Something went wrong. Please try again.';

interface Rule {
  /** Tested against the whole error text. */
  pattern: RegExp;
  message: string;
  unreachable: boolean;
}

// First match wins: a storage upload's failure also contains "request
// failed: ", but it is the storage service, not Quorvel, that did not answer.
const RULES: readonly Rule[] = [
  {
    pattern: /upload request failed: cancelled/,
    message: 'The upload was stopped before it finished.',
    unreachable: false,
  },
  {
    pattern: /upload request failed: /,
    message: "Couldn't send the file to storage. Check your connection and try again.",
    unreachable: false,
  },
  { pattern: /request failed: /, message: UNREACHABLE_MESSAGE, unreachable: true },
];

/** The text of whatever a call failed with: an error, a text, anything else. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  return '';
}

/**
 * Classifies an error (an APIResult's `error` text, or what a call threw)
 * into what the user reads and the details behind it. An empty error, or a
 * call that threw, gets `fallback`, the caller's own words for what failed.
 */
export function describeError(error: unknown, fallback = GENERIC_MESSAGE): ShownError {
  const text = errorText(error).trim();
  if (text === '') return { message: fallback, details: '', unreachable: false };
  const rule = RULES.find((candidate) => candidate.pattern.test(text));
  if (rule) return { message: rule.message, details: text, unreachable: rule.unreachable };
  // A thrown error means the call itself failed (the bridge to the program,
  // not the service): the caller's words say what failed, its text is detail.
  if (error instanceof Error) return { message: fallback, details: text, unreachable: false };
  return { message: text, details: '', unreachable: false };
}

/** Whether a failed call's error means the content service did not answer. */
export const isUnreachable = (error: unknown) => describeError(error).unreachable;
