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

import { mount, unmount } from 'svelte';
import FilePicker from '../../components/FilePicker.svelte';
import { api } from '../api';
import { showError } from '../stores/toasts';
import type { FileInfo } from '../types';

/** What the program answers when the user closes its dialog without choosing. */
const NOTHING_CHOSEN = 'no files selected';

/** True inside the desktop window, whose message handler the program installs. */
export function inDesktopWindow(win: Window = window): boolean {
  return !!win.webkit?.messageHandlers?.quorvel;
}

export async function pickMediaFiles(): Promise<FileInfo[] | null> {
  return inDesktopWindow() ? nativeDialog() : inPagePicker();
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

function inPagePicker(): Promise<FileInfo[] | null> {
  return new Promise((resolve) => {
    const picker = mount(FilePicker, {
      target: document.body,
      props: {
        onfinish(files: FileInfo[] | null) {
          // Unmounted after this turn, so the picker's own handler finishes first.
          queueMicrotask(() => unmount(picker));
          resolve(files);
        },
      },
    });
  });
}
