// Keyboard and focus helpers shared by the dialogs, menus and popovers.

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

/** The elements inside `root` that Tab can reach, in document order. */
export function tabbables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (element) => element.tabIndex >= 0 && element.getClientRects().length > 0,
  );
}

/** Keeps Tab and Shift+Tab cycling inside `root`. Returns true when it moved the focus. */
export function trapTab(event: KeyboardEvent, root: HTMLElement): boolean {
  if (event.key !== 'Tab') return false;
  const items = tabbables(root);
  if (items.length === 0) {
    event.preventDefault();
    root.focus();
    return true;
  }
  const first = items[0];
  const last = items[items.length - 1];
  const active = document.activeElement;
  const outside = !root.contains(active);
  if (event.shiftKey && (active === first || outside)) {
    event.preventDefault();
    last.focus();
    return true;
  }
  if (!event.shiftKey && (active === last || outside)) {
    event.preventDefault();
    first.focus();
    return true;
  }
  return false;
}

/** The element that has the focus now, to give it back later. */
export function rememberFocus(): HTMLElement | null {
  return document.activeElement instanceof HTMLElement ? document.activeElement : null;
}

/** Gives the focus back to `element` when it is still on the page. */
export function restoreFocus(element: HTMLElement | null): void {
  if (element && element.isConnected) element.focus();
}

/**
 * Escape closes a dialog, a menu or a popover, and goes no further (not to a
 * view's own Escape, nor to a dialog underneath). Returns true when it did.
 */
export function closeOnEscape(event: KeyboardEvent, close: () => void): boolean {
  if (event.key !== 'Escape') return false;
  event.preventDefault();
  event.stopPropagation();
  close();
  return true;
}

/** True when a press or a click at `target` fell outside every one of `roots` (a popover and its anchor). */
export function isOutside(target: EventTarget | null, ...roots: (HTMLElement | null | undefined)[]): boolean {
  return !roots.some((root) => root?.contains(target as Node));
}
