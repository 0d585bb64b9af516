import { describe, expect, it, vi } from 'vitest';
import {
  SEQUENCE_TIMEOUT_MS,
  SHORTCUTS,
  ariaKeys,
  createDispatcher,
  displayKeys,
  isTypingTarget,
  withShortcut,
  type KeyPress,
} from './shortcuts';

// A dispatcher with every shortcut handled by a spy, on a clock the test moves.
function setup() {
  let clock = 0;
  const dispatcher = createDispatcher(SHORTCUTS, () => clock);
  const ran: string[] = [];
  dispatcher.register(Object.fromEntries(SHORTCUTS.map((entry) => [entry.id, () => ran.push(entry.id)])));
  const press = (key: string, extra: Partial<KeyPress> = {}) => dispatcher.handle({ key, ...extra });
  return { dispatcher, ran, press, wait: (ms: number) => (clock += ms) };
}

const BUTTON = { tagName: 'BUTTON' };

describe('shortcut dispatcher', () => {
  it.each([
    ['ctrl+n', [['n', { ctrlKey: true }]], 'new-post'],
    ['g d', [['g'], ['d']], 'go-dashboard'],
    ['g c', [['g'], ['c']], 'go-calendar'],
    ['G M typed with Shift', [['G', { shiftKey: true }], ['M', { shiftKey: true }]], 'go-media'],
    ['g s', [['g'], ['s']], 'go-settings'],
    ['ctrl+k', [['k', { ctrlKey: true }]], 'quick-switcher'],
    ['? (Shift+/)', [['?', { shiftKey: true }]], 'shortcuts-help'],
    ['arrow left', [['ArrowLeft']], 'previous-month'],
    ['arrow right', [['ArrowRight']], 'next-month'],
    ['t', [['t']], 'today'],
    ['a stray key, then g c', [['x'], ['g'], ['c']], 'go-calendar'],
    ['g, a modifier key alone, then d', [['g'], ['Shift', { shiftKey: true }], ['d']], 'go-dashboard'],
    ['g g c', [['g'], ['g'], ['c']], 'go-calendar'],
  ] as Array<[string, Array<[string, Partial<KeyPress>?]>, string]>)('%s runs %s', (_, presses, expected) => {
    const { ran, press } = setup();
    for (const [key, extra] of presses) press(key, { target: BUTTON, ...extra });
    expect(ran).toEqual([expected]);
  });

  it.each([
    ['n without Ctrl', [['n']]],
    ['Ctrl+Shift+N', [['N', { ctrlKey: true, shiftKey: true }]]],
    ['Alt+N', [['n', { altKey: true }]]],
    ['g then an unbound key', [['g'], ['x']]],
    ['d alone', [['d']]],
    ['Ctrl+T', [['t', { ctrlKey: true }]]],
    ['Shift+ArrowLeft', [['ArrowLeft', { shiftKey: true }]]],
    ['a key another handler took', [['t', { defaultPrevented: true }]]],
    ['a key while composing text', [['t', { isComposing: true }]]],
  ] as Array<[string, Array<[string, Partial<KeyPress>?]>]>)('%s runs nothing', (_, presses) => {
    const { ran, press } = setup();
    for (const [key, extra] of presses) press(key, extra);
    expect(ran).toEqual([]);
  });

  it('forgets a sequence begun too long ago', () => {
    const { ran, press, wait } = setup();
    press('g');
    wait(SEQUENCE_TIMEOUT_MS + 1);
    press('d');
    expect(ran).toEqual([]);
    press('g');
    wait(SEQUENCE_TIMEOUT_MS - 1);
    press('d');
    expect(ran).toEqual(['go-dashboard']);
  });

  it.each([
    ['a text field', { tagName: 'INPUT', type: 'text' }],
    ['a field without a type', { tagName: 'INPUT' }],
    ['a search field', { tagName: 'input', type: 'search' }],
    ['a text area', { tagName: 'TEXTAREA' }],
    ['a select', { tagName: 'SELECT' }],
    ['editable content', { tagName: 'DIV', isContentEditable: true }],
  ])('never fires while typing in %s', (_, target) => {
    const { ran, press } = setup();
    for (const key of ['g', 'd', '?', 't', 'ArrowLeft']) press(key, { target });
    press('n', { ctrlKey: true, target });
    press('k', { ctrlKey: true, target });
    expect(ran).toEqual([]);
    expect(isTypingTarget(target)).toBe(true);
  });

  it('does not finish a sequence begun outside a field inside one', () => {
    const { ran, press } = setup();
    press('g', { target: BUTTON });
    press('d', { target: { tagName: 'INPUT' } });
    press('d', { target: BUTTON });
    expect(ran).toEqual([]);
  });

  it.each([
    [{ tagName: 'INPUT', type: 'checkbox' }, false],
    [{ tagName: 'INPUT', type: 'radio' }, false],
    [{ tagName: 'BUTTON' }, false],
    [null, false],
    [undefined, false],
  ])('treats %j as typing: %s', (target, typing) => {
    expect(isTypingTarget(target)).toBe(typing);
  });

  it('runs the newest registration and only live shortcuts', () => {
    const dispatcher = createDispatcher();
    const outer = vi.fn();
    const inner = vi.fn();
    dispatcher.register({ 'go-calendar': outer });
    const remove = dispatcher.register({ 'go-calendar': inner });
    expect(dispatcher.handle({ key: 't' })).toBe(false); // no view handles "today"
    dispatcher.handle({ key: 'g' });
    dispatcher.handle({ key: 'c' });
    expect(inner).toHaveBeenCalledTimes(1);
    remove();
    dispatcher.handle({ key: 'g' });
    dispatcher.handle({ key: 'c' });
    expect(outer).toHaveBeenCalledTimes(1);
  });

  it('claims the first key of a sequence, so the page does not act on it', () => {
    const { press } = setup();
    expect(press('g')).toBe(true);
    expect(press('q')).toBe(false);
  });
});

describe('shortcut texts', () => {
  it.each([
    ['ctrl+n', 'Ctrl+N'],
    ['g d', 'G D'],
    ['?', '?'],
    ['arrowleft', '←'],
    ['escape', 'Esc'],
  ])('%s shows as %s', (keys, shown) => {
    expect(displayKeys(keys)).toBe(shown);
  });

  it('puts the keys in tooltips and aria-keyshortcuts', () => {
    expect(withShortcut('New post', 'new-post')).toBe('New post (Ctrl+N)');
    expect(withShortcut('Previous month', 'previous-month')).toBe('Previous month (←)');
    expect(ariaKeys('new-post')).toBe('Control+N');
    expect(ariaKeys('go-calendar')).toBe('G C');
    expect(ariaKeys('next-month')).toBe('ArrowRight');
  });

  it('has one entry per id and no keys twice', () => {
    expect(new Set(SHORTCUTS.map((entry) => entry.id)).size).toBe(SHORTCUTS.length);
    expect(new Set(SHORTCUTS.map((entry) => entry.keys)).size).toBe(SHORTCUTS.length);
  });
});
