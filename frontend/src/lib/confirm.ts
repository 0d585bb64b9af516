// The page's one way to ask before doing something that cannot be undone:
// `if (!(await confirmAction({ ... }))) return;`. The main layout provides
// the dialog once through provideConfirmDialog(); this module decides only
// that one question is open at a time and draws nothing itself.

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

/** A question on screen: its answer, and a way to take it away unanswered. */
export interface OpenQuestion {
  answer: Promise<boolean>;
  /** Closes the dialog; the answer becomes false. */
  dismiss(): void;
}

export type ShowConfirmDialog = (request: ConfirmRequest) => OpenQuestion;

let show: ShowConfirmDialog | null = null;

export function provideConfirmDialog(dialog: ShowConfirmDialog): void {
  show = dialog;
}

// One question at a time: a new one answers the open one with "no".
let open: OpenQuestion | null = null;

/** Resolves true when the user confirms, false when they decline or dismiss. */
export async function confirmAction(request: ConfirmRequest): Promise<boolean> {
  open?.dismiss();
  // Without a layout nobody can be asked, so nothing is done.
  if (!show) return false;
  const question = show(request);
  open = question;
  const confirmed = await question.answer;
  if (open === question) open = null;
  return confirmed;
}
