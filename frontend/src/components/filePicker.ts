// Shows FilePicker over the page until the user chooses or cancels. The
// main layout hands this to lib/files/pickMediaFiles, which decides when the
// in-page picker is needed (browser mode) but draws nothing itself.

import { mount, unmount } from 'svelte';
import FilePicker from './FilePicker.svelte';
import type { FileInfo } from '../lib/types';

export function openFilePicker(): Promise<FileInfo[] | null> {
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
