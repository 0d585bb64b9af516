// The keys of an open menu. Arrow-key movement through its items: Up and
// Down wrap around and skip disabled items, Home and End go to the first and
// last enabled item. Escape and Tab close it.

import { closeOnEscape } from './focus';

/** The next enabled index from `from` in direction `step`, or -1 when every item is disabled. */
export function nextEnabledIndex(disabled: readonly boolean[], from: number, step: 1 | -1): number {
  const count = disabled.length;
  for (let i = 1; i <= count; i++) {
    const index = (((from + step * i) % count) + count) % count;
    if (!disabled[index]) return index;
  }
  return -1;
}

/**
 * Where a key moves the focus from item `active` (-1 when no item has it), or
 * null when the key is not a movement key.
 */
export function menuKeyTarget(key: string, active: number, disabled: readonly boolean[]): number | null {
  switch (key) {
    case 'ArrowDown':
      return nextEnabledIndex(disabled, active, 1);
    case 'ArrowUp':
      return nextEnabledIndex(disabled, active < 0 ? disabled.length : active, -1);
    case 'Home':
      return nextEnabledIndex(disabled, -1, 1);
    case 'End':
      return nextEnabledIndex(disabled, disabled.length, -1);
    default:
      return null;
  }
}

/** What a menu does on its keys; see handleMenuKey. */
export interface MenuKeys {
  /** The index of the item with the focus, -1 when none has it. */
  active: number;
  disabled: readonly boolean[];
  focus: (index: number) => void;
  /** Escape (which goes no further) or Tab (whose own move the menu may keep or prevent). */
  close: (key: 'Escape' | 'Tab') => void;
}

/** Handles a keydown inside an open menu. Returns true when the key was the menu's. */
export function handleMenuKey(event: KeyboardEvent, menu: MenuKeys): boolean {
  const target = menuKeyTarget(event.key, menu.active, menu.disabled);
  if (target !== null) {
    event.preventDefault();
    menu.focus(target);
    return true;
  }
  if (closeOnEscape(event, () => menu.close('Escape'))) return true;
  if (event.key !== 'Tab') return false;
  menu.close('Tab');
  return true;
}
