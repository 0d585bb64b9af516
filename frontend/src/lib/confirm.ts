// The page's one way to ask before doing something that cannot be undone:
// `if (!(await confirmAction({ ... }))) return;`. The dialog is mounted on the
// document's body for the question and taken away with the answer, so no view
// has to host it.

import { mount, unmount } from 'svelte';
import ConfirmDialog from '../components/ui/ConfirmDialog.svelte';

export interface ConfirmRequest {
  /** The question, e.g. "Delete this instagram post?". */
  title: string;
  /** What happens, in a sentence. */
  message?: string;
  /** Lines that name what goes (platforms, days, file names). */
  details?: readonly string[];
  /** The confirm button's label, a verb: "Delete post". */
  confirmLabel: string;
  cancelLabel?: string;
  /** Red confirm button and the focus on Cancel; true unless said otherwise. */
  destructive?: boolean;
}

// One question at a time: a new one answers the open one with "no".
let open: { close: (confirmed: boolean) => void } | null = null;

/** Resolves true when the user confirms, false when they decline or dismiss. */
export function confirmAction(request: ConfirmRequest): Promise<boolean> {
  open?.close(false);
  return new Promise((resolve) => {
    let dialog: ReturnType<typeof mount> | null = null;
    const entry = {
      close(confirmed: boolean) {
        if (open === entry) open = null;
        if (dialog) void unmount(dialog);
        dialog = null;
        resolve(confirmed);
      },
    };
    open = entry;
    dialog = mount(ConfirmDialog, {
      target: document.body,
      props: { ...request, onchoose: (confirmed: boolean) => entry.close(confirmed) },
    });
  });
}
