// Arrow-key movement through the items of a menu: Up and Down wrap around and
// skip disabled items, Home and End go to the first and last enabled item.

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
