import { describe, expect, it } from 'vitest';
import { menuKeyTarget } from './menuKeys';

describe('menu keys', () => {
  const none = [false, false, false, false];
  const someDisabled = [true, false, true, false]; // enabled: 1 and 3

  it.each([
    ['Down from nothing goes to the first', 'ArrowDown', -1, none, 0],
    ['Up from nothing goes to the last', 'ArrowUp', -1, none, 3],
    ['Down wraps from the last', 'ArrowDown', 3, none, 0],
    ['Up wraps from the first', 'ArrowUp', 0, none, 3],
    ['Home', 'Home', 2, none, 0],
    ['End', 'End', 1, none, 3],
    ['Down skips a disabled item', 'ArrowDown', 1, someDisabled, 3],
    ['Down wraps past a disabled first item', 'ArrowDown', 3, someDisabled, 1],
    ['Up skips disabled items on the way round', 'ArrowUp', 1, someDisabled, 3],
    ['Home skips a disabled first item', 'Home', 3, someDisabled, 1],
    ['End with the last enabled', 'End', 1, [false, false, true], 1],
    ['every item disabled', 'ArrowDown', -1, [true, true], -1],
    ['not a movement key', 'Enter', 1, none, null],
  ])('%s', (_, key, active, disabled, expected) => {
    expect(menuKeyTarget(key, active, disabled)).toBe(expected);
  });
});
