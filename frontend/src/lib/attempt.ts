// "Call the program, say how it went": the one place for the pattern every
// action button follows. A refusal shows the service's own text (or the
// caller's words when it gave none), a call that threw shows the caller's
// words (or what it threw), and a success its toast when the caller has one.

import { errorText } from './errors';
import { showError, showSuccess } from './stores/toasts';
import type { APIResult } from './types';

export interface AttemptTexts {
  /** The error toast's words when the service gives no reason or the call throws. */
  failed?: string;
  /** The success toast; none when not given. */
  done?: string;
}

/** The result of a call that went through, or null once its error toast is shown. */
export async function attempt<T>(
  call: () => Promise<APIResult<T>>,
  { failed = '', done }: AttemptTexts = {},
): Promise<APIResult<T> | null> {
  let result: APIResult<T>;
  try {
    result = await call();
  } catch (err) {
    showError(failed || errorText(err));
    return null;
  }
  if (!result.success) {
    showError(result.error || failed);
    return null;
  }
  if (done) showSuccess(done);
  return result;
}
