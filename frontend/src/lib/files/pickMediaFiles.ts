// Choosing media files on this computer, the same way in both places the page
// runs: the program's native dialog in the desktop window, and the in-page
// picker in browser mode (where the program shows no windows of its own).
//
// How to call it:
//
//   const files = await pickMediaFiles();
//   if (!files) return;               // cancelled, or the dialog failed (already reported)
//   for (const file of files) await api.UploadLocalFile(file.path);
//
// The answer is the chosen files as `FileInfo` (name, path, size, mime_type),
// in the order chosen; an empty list means files were chosen but none could
// be read. Errors are shown as an error toast here; callers show nothing.
//
// The in-page picker is a component, which lib/ does not import: the main
// layout provides it once through provideInPagePicker().

import { api } from '../api';
import { showError } from '../stores/toasts';
import type { FileInfo } from '../types';

/** What the program answers when the user closes its dialog without choosing. */
const NOTHING_CHOSEN = 'no files selected';

/** Shows the in-page picker; resolves with the chosen files, or null when the user cancelled. */
export type InPagePicker = () => Promise<FileInfo[] | null>;

let inPagePicker: InPagePicker | null = null;

export function provideInPagePicker(open: InPagePicker): void {
  inPagePicker = open;
}

/** True inside the desktop window, whose message handler the program installs. */
export function inDesktopWindow(win: Window = window): boolean {
  return !!win.webkit?.messageHandlers?.quorvel;
}

export async function pickMediaFiles(): Promise<FileInfo[] | null> {
  return inDesktopWindow() ? nativeDialog() : pickInPage();
}

async function nativeDialog(): Promise<FileInfo[] | null> {
  try {
    const result = await api.OpenFileDialog();
    if (result.success) return result.data ?? [];
    if (result.error && result.error !== NOTHING_CHOSEN) showError(result.error);
    return null;
  } catch (err) {
    showError(err instanceof Error ? err.message : String(err));
    return null;
  }
}

async function pickInPage(): Promise<FileInfo[] | null> {
  if (!inPagePicker) {
    showError('Choosing files is not available here.');
    return null;
  }
  return inPagePicker();
}
