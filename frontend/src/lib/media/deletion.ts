// What deleting media asks first and reports after. A bulk delete goes on
// past a file the service refuses (one used by a post still to go out, say),
// and then says how many could not go and why, so nothing fails unseen.

import { describeError } from '../errors';
import { countOf } from './library';

/** Names listed in the question before the rest is summed up. */
const NAMES_SHOWN = 5;

export interface DeleteQuestion {
  title: string;
  message: string;
  details: string[];
  confirmLabel: string;
}

const nameOf = (asset: { id: number; name?: string }) => asset.name || `File #${asset.id}`;

/** The confirmation for deleting these assets (one or many). */
export function deleteQuestion(assets: readonly { id: number; name?: string }[]): DeleteQuestion {
  const message = "This can't be undone.";
  if (assets.length === 1) {
    return { title: `Delete '${nameOf(assets[0])}'?`, message, details: [], confirmLabel: 'Delete' };
  }
  const names = assets.slice(0, NAMES_SHOWN).map(nameOf);
  const rest = assets.length - names.length;
  return {
    title: `Delete ${countOf(assets.length, 'file')}?`,
    message,
    details: rest > 0 ? [...names, `and ${countOf(rest, 'other file')}`] : names,
    confirmLabel: `Delete ${countOf(assets.length, 'file')}`,
  };
}

export interface DeleteFailure {
  name: string;
  /** The failed call's error text, or what it threw. */
  error: unknown;
}

export interface DeleteReport {
  /** The success toast, when anything went. */
  success: string | null;
  /** The error toast, when anything stayed: its reasons, as people speak. */
  failure: { message: string; details: string } | null;
}

/** What a run of deletions of `attempted` assets tells the user. */
export function deleteReport(attempted: number, deleted: number, failures: readonly DeleteFailure[]): DeleteReport {
  const success = deleted > 0 ? `Deleted ${deleted} asset(s)` : null;
  if (failures.length === 0) return { success, failure: null };
  const shown = failures.map((failure) => describeError(failure.error, 'The service gave no reason.'));
  // The same reason for several files is said once.
  const reasons = [...new Set(shown.map((entry) => entry.message))].join(' ');
  const message =
    attempted === 1
      ? `Couldn't delete '${failures[0].name}': ${reasons}`
      : `${failures.length} of ${attempted} files couldn't be deleted: ${reasons}`;
  const details = shown.some((entry) => entry.details)
    ? failures.map((failure, index) => `${failure.name}: ${shown[index].details || shown[index].message}`).join('\n')
    : '';
  return { success, failure: { message, details } };
}
