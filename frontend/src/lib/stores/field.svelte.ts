// A value of the page's shared state: a rune that components read directly
// (`session.currentUser`, `toastState.list`). Modules that are not
// `.svelte.ts` files keep their state in one of these, where runes are
// available.

export interface Field<T> {
  value: T;
}

export function field<T>(initial: T): Field<T> {
  let value = $state.raw(initial);
  return {
    get value() {
      return value;
    },
    set value(next: T) {
      value = next;
    },
  };
}
