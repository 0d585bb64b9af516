// Colours as classes, for what a view draws hundreds of times over: a busy
// month's day cells hold some three hundred rows and dots. WebKit works out
// the style of an element with a style attribute of its own by itself, where
// elements with the same classes share the work; with its colours as classes
// the busiest month is drawn in about a fifth less time. Each colour (a design
// token) gets one rule, added to the page the first time it is asked for.

export type ColorProperty = 'background-color' | 'border-color';

const made = new Map<string, string>();
let sheet: CSSStyleSheet | null = null;

/** The class that gives an element `property` in `color`, a `var(--token)`. */
export function colorClass(property: ColorProperty, color: string): string {
  const key = `${property}:${color}`;
  let name = made.get(key);
  if (name === undefined) {
    name = `color-class-${made.size}`;
    made.set(key, name);
    sheet ??= document.head.appendChild(document.createElement('style')).sheet;
    sheet?.insertRule(`.${name} { ${property}: ${color}; }`, sheet.cssRules.length);
  }
  return name;
}
