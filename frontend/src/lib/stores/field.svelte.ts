// A value of the page's shared state: a rune that components read directly
// (`session.currentUser`), with the store contract beside it for code that
// still reads `$currentUser`. Both always hold the same value.

import { writable, type Writable } from 'svelte/store';

export interface Field<T> {
  value: T;
  readonly store: Writable<T>;
}

export function field<T>(initial: T): Field<T> {
  let value = $state.raw(initial);
  const mirror = writable(initial);
  const write = (next: T) => {
    value = next;
    // Like the rune, the store tells nobody when a text, number, truth value
    // or null is written again unchanged.
    mirror.set(next);
  };
  return {
    get value() {
      return value;
    },
    set value(next: T) {
      write(next);
    },
    store: {
      subscribe: mirror.subscribe,
      set: write,
      update: (change) => write(change(value)),
    },
  };
}
