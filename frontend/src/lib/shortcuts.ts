// The page's keyboard shortcuts: one table of what exists (the help sheet and
// the tooltips read it) and a dispatcher that runs whichever handlers the
// mounted views have registered for them.
//
// Keys are written in lower case: a step is a key with optional modifiers
// ("ctrl+n", "?", "arrowleft"); a sequence is steps separated by blanks
// ("g d"), typed one after the other within SEQUENCE_TIMEOUT_MS.

export type ShortcutId =
  | 'new-post'
  | 'go-dashboard'
  | 'go-calendar'
  | 'go-media'
  | 'go-settings'
  | 'quick-switcher'
  | 'shortcuts-help'
  | 'close'
  | 'previous-month'
  | 'next-month'
  | 'today';

export interface Shortcut {
  id: ShortcutId;
  keys: string;
  label: string;
  scope: 'Anywhere' | 'Calendar';
}

export const SHORTCUTS: readonly Shortcut[] = [
  { id: 'new-post', keys: 'ctrl+n', label: 'New post', scope: 'Anywhere' },
  { id: 'go-dashboard', keys: 'g d', label: 'Go to the dashboard', scope: 'Anywhere' },
  { id: 'go-calendar', keys: 'g c', label: 'Go to the calendar', scope: 'Anywhere' },
  { id: 'go-media', keys: 'g m', label: 'Go to the media library', scope: 'Anywhere' },
  { id: 'go-settings', keys: 'g s', label: 'Go to settings', scope: 'Anywhere' },
  { id: 'quick-switcher', keys: 'ctrl+k', label: 'Switch to a page or brand', scope: 'Anywhere' },
  { id: 'shortcuts-help', keys: '?', label: 'Show keyboard shortcuts', scope: 'Anywhere' },
  // Dialogs, menus and panels close themselves on Escape; listed for the sheet only.
  { id: 'close', keys: 'escape', label: 'Close a panel or dialog', scope: 'Anywhere' },
  { id: 'previous-month', keys: 'arrowleft', label: 'Previous month', scope: 'Calendar' },
  { id: 'next-month', keys: 'arrowright', label: 'Next month', scope: 'Calendar' },
  { id: 'today', keys: 't', label: 'Today', scope: 'Calendar' },
];

export const SEQUENCE_TIMEOUT_MS = 1500;

const KEY_NAMES: Record<string, string> = {
  ctrl: 'Ctrl',
  alt: 'Alt',
  shift: 'Shift',
  meta: 'Super',
  escape: 'Esc',
  arrowleft: '←',
  arrowright: '→',
  arrowup: '↑',
  arrowdown: '↓',
  enter: 'Enter',
};

const keyName = (key: string) => KEY_NAMES[key] ?? key.toUpperCase();

/** The keys of one step as shown to people, e.g. ["Ctrl", "N"] or ["←"]. */
export function stepKeys(step: string): string[] {
  return step.split('+').map(keyName);
}

/** The steps of a sequence as shown, one list of keys per step. */
export function displaySteps(keys: string): string[][] {
  return keys.split(' ').map(stepKeys);
}

/** "Ctrl+N", "G D", "←": the short form used in tooltips. */
export function displayKeys(keys: string): string {
  return displaySteps(keys)
    .map((step) => step.join('+'))
    .join(' ');
}

function shortcut(id: ShortcutId): Shortcut {
  const found = SHORTCUTS.find((entry) => entry.id === id);
  if (!found) throw new Error(`no shortcut ${id}`);
  return found;
}

/** What a shortcut does, as the sheet lists it. */
export function shortcutLabel(id: ShortcutId): string {
  return shortcut(id).label;
}

/** A button's tooltip with its shortcut: "New post (Ctrl+N)". */
export function withShortcut(label: string, id: ShortcutId): string {
  return `${label} (${displayKeys(shortcut(id).keys)})`;
}

const ARIA_NAMES: Record<string, string> = {
  ctrl: 'Control',
  alt: 'Alt',
  shift: 'Shift',
  meta: 'Meta',
  escape: 'Escape',
  arrowleft: 'ArrowLeft',
  arrowright: 'ArrowRight',
};

/** The aria-keyshortcuts value of a shortcut ("Control+N", "G D"). */
export function ariaKeys(id: ShortcutId): string {
  return shortcut(id)
    .keys.split(' ')
    .map((step) => step.split('+').map((key) => ARIA_NAMES[key] ?? key.toUpperCase()).join('+'))
    .join(' ');
}

/** What the dispatcher needs of a keydown event. */
export interface KeyPress {
  key: string;
  ctrlKey?: boolean;
  altKey?: boolean;
  metaKey?: boolean;
  shiftKey?: boolean;
  defaultPrevented?: boolean;
  isComposing?: boolean;
  target?: unknown;
}

const NON_TEXT_INPUTS = new Set(['button', 'checkbox', 'radio', 'submit', 'reset', 'image', 'file', 'color', 'range']);

/** Whether keys pressed on `target` are typing: text fields, selects, editable content. */
export function isTypingTarget(target: unknown): boolean {
  if (!target || typeof target !== 'object') return false;
  const element = target as { tagName?: string; type?: string; isContentEditable?: boolean };
  const tag = element.tagName?.toUpperCase();
  if (tag === 'TEXTAREA' || tag === 'SELECT' || element.isContentEditable) return true;
  return tag === 'INPUT' && !NON_TEXT_INPUTS.has((element.type ?? 'text').toLowerCase());
}

/**
 * The step a key press stands for, in the table's spelling. Shift is left out
 * for a printed character typed alone, since it is how "?" or "G" are typed
 * at all.
 */
export function stepOf(press: KeyPress): string {
  const key = press.key.toLowerCase();
  // With Ctrl or Alt held, Shift is a modifier of its own again (Ctrl+Shift+N is not Ctrl+N).
  const printed = press.key.length === 1 && !press.ctrlKey && !press.altKey && !press.metaKey;
  const modifiers = [
    press.ctrlKey ? 'ctrl' : '',
    press.altKey ? 'alt' : '',
    press.metaKey ? 'meta' : '',
    press.shiftKey && !printed ? 'shift' : '',
  ].filter(Boolean);
  return [...modifiers, key].join('+');
}

const MODIFIER_KEYS = new Set(['control', 'shift', 'alt', 'meta', 'altgraph', 'capslock']);

export type Handlers = Partial<Record<ShortcutId, () => void>>;

export interface Dispatcher {
  /** Adds handlers; the latest registration wins for a shortcut. Returns the remover. */
  register(handlers: Handlers): () => void;
  /** Runs the shortcut a key press completes; true when it ran one (the caller then prevents the default). */
  handle(press: KeyPress): boolean;
}

export function createDispatcher(
  table: readonly Shortcut[] = SHORTCUTS,
  now: () => number = () => Date.now(),
): Dispatcher {
  const layers: Handlers[] = [];
  let typed: string[] = [];
  let lastAt = 0;

  const handlerFor = (id: ShortcutId) => {
    for (let i = layers.length - 1; i >= 0; i--) {
      const run = layers[i][id];
      if (run) return run;
    }
    return undefined;
  };
  // Only shortcuts someone handles now take part, so a stray "g" waits for
  // nothing when no "g …" shortcut is live.
  const live = () => table.filter((entry) => handlerFor(entry.id));

  return {
    register(handlers) {
      const layer = { ...handlers };
      layers.push(layer);
      return () => {
        const index = layers.indexOf(layer);
        if (index >= 0) layers.splice(index, 1);
      };
    },
    handle(press) {
      if (press.defaultPrevented || press.isComposing || MODIFIER_KEYS.has(press.key.toLowerCase())) return false;
      if (isTypingTarget(press.target)) {
        typed = [];
        return false;
      }
      const at = now();
      if (at - lastAt > SEQUENCE_TIMEOUT_MS) typed = [];
      lastAt = at;
      const step = stepOf(press);
      const candidates = live();
      for (const attempt of [[...typed, step], [step]]) {
        const sequence = attempt.join(' ');
        const done = candidates.find((entry) => entry.keys === sequence);
        if (done) {
          typed = [];
          handlerFor(done.id)?.();
          return true;
        }
        if (candidates.some((entry) => entry.keys.startsWith(sequence + ' '))) {
          typed = attempt;
          return true;
        }
      }
      typed = [];
      return false;
    },
  };
}

/** The page's one dispatcher; views register into it while they are mounted. */
export const shortcuts = createDispatcher();
