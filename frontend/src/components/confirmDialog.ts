// Shows ConfirmDialog on the document's body for one question and takes it
// away with the answer, so no view has to host it. The main layout hands
// this to lib/confirm.

import { mount, unmount } from 'svelte';
import ConfirmDialog from './ui/ConfirmDialog.svelte';
import type { ConfirmRequest, OpenQuestion } from '../lib/confirm';

export function showConfirmDialog(request: ConfirmRequest): OpenQuestion {
  let dialog: ReturnType<typeof mount> | null = null;
  let resolve!: (confirmed: boolean) => void;
  const answer = new Promise<boolean>((done) => (resolve = done));
  const close = (confirmed: boolean) => {
    if (!dialog) return;
    void unmount(dialog);
    dialog = null;
    resolve(confirmed);
  };
  dialog = mount(ConfirmDialog, {
    target: document.body,
    props: { ...request, onchoose: close },
  });
  return { answer, dismiss: () => close(false) };
}
