import { describe, expect, it, vi } from 'vitest';
import { handleMenuKey, menuKeyTarget } from './menuKeys';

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

describe('an open menu on its keys', () => {
  function press(key: string) {
    const event = { key, preventDefault: vi.fn(), stopPropagation: vi.fn() };
    const done: unknown[] = [];
    const handled = handleMenuKey(event as unknown as KeyboardEvent, {
      active: 0,
      disabled: [false, true, false],
      focus: (index) => done.push(['focus', index]),
      close: (how) => done.push(['close', how]),
    });
    return {
      handled,
      done,
      prevented: event.preventDefault.mock.calls.length > 0,
      stopped: event.stopPropagation.mock.calls.length > 0,
    };
  }

  it.each([
    // Escape goes no further: a view's or a dialog's own Escape must not also run.
    ['Escape', { handled: true, done: [['close', 'Escape']], prevented: true, stopped: true }],
    // Tab's own move is the menu's to keep or prevent.
    ['Tab', { handled: true, done: [['close', 'Tab']], prevented: false, stopped: false }],
    ['ArrowDown', { handled: true, done: [['focus', 2]], prevented: true, stopped: false }],
    ['Enter', { handled: false, done: [], prevented: false, stopped: false }],
  ])('%s', (key, expected) => {
    expect(press(key)).toEqual(expected);
  });
});
