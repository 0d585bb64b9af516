// Short messages in the window's bottom right corner. Each leaves on its own
// timer; only its own action button (when it has one) removes it earlier.

import { connection } from '../connection.svelte';
import { describeError } from '../errors';
import { field } from './field.svelte';

/** "success", "error", "info" or "warning"; any other text looks like "info". */
export type ToastType = 'success' | 'error' | 'info' | 'warning' | (string & {});

/** A button on the toast; running it also dismisses the toast. */
export interface ToastAction {
  label: string;
  run: () => void;
}

export interface ToastOptions {
  /** Milliseconds until the toast leaves; 4000 when not given. */
  duration?: number;
  action?: ToastAction;
  /** Technical text behind a "Details" toggle on the toast. */
  details?: string;
}

export interface Toast {
  id: number;
  message: string;
  type: ToastType;
  action?: ToastAction;
  details?: string;
}

const shown = field<Toast[]>([]);

/** The toasts on screen, oldest first, for components: `toastState.list`. */
export const toastState = {
  get list(): Toast[] {
    return shown.value;
  },
};

const DEFAULT_DURATION = 4000;
const ERROR_DURATION = 6000;
/** An offer to undo stays long enough to read the message and reach the button. */
export const UNDO_DURATION = 8000;

let nextId = 1;

function dismissToast(id: number): void {
  shown.value = shown.value.filter((toast) => toast.id !== id);
}

/**
 * Shows a toast and returns its id. The third argument is the options, or,
 * as before, the duration alone.
 */
export function showToast(message: string, type: ToastType = 'info', options: ToastOptions | number = {}): number {
  const { duration = DEFAULT_DURATION, action, details } = typeof options === 'number' ? { duration: options } : options;
  const id = nextId++;
  const toast: Toast = action ? { id, message, type, action } : { id, message, type };
  if (details) toast.details = details;
  shown.value = [...shown.value, toast];
  setTimeout(() => dismissToast(id), duration);
  return id;
}

/** Runs the toast's action and takes the toast away. */
export function runToastAction(toast: Toast): void {
  dismissToast(toast.id);
  toast.action?.run();
}

/**
 * An error toast. The text reads as people speak (a transport failure as
 * "Can't reach Quorvel", its technical text behind "Details"); while the
 * page is offline such failures raise no toast at all, since the offline
 * banner already says it once for all of them. Returns 0 then.
 */
export function showError(message: string, options: ToastOptions = {}): number {
  const described = describeError(message);
  if (described.unreachable && connection.offline) return 0;
  const details = options.details ?? described.details;
  return showToast(described.message, 'error', { duration: ERROR_DURATION, ...options, details });
}

export const showSuccess = (message: string, options: ToastOptions = {}) => showToast(message, 'success', options);

/** A success toast with an "Undo" button, kept for `UNDO_DURATION`. */
export const showUndoable = (message: string, undo: () => void) =>
  showToast(message, 'success', { duration: UNDO_DURATION, action: { label: 'Undo', run: undo } });
