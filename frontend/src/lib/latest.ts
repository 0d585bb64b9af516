// The one guard against late answers. A view that asks again before the
// last answer came (a quick click to another folder or month, a sign-out
// while a poll runs) must not let the older answer overwrite the newer state.
// Each request takes a ticket; only the newest ticket is still current.

/** Says whether the request it was handed to is still the newest. */
export type Ticket = () => boolean;

export class Latest {
  #issued = 0;

  /** A ticket for a new request; every earlier ticket stops being current. */
  take(): Ticket {
    const mine = ++this.#issued;
    return () => mine === this.#issued;
  }

  /**
   * A ticket for work that belongs to the present run without replacing what
   * else is under way (polls sharing a session): it lapses with `drop`.
   */
  current(): Ticket {
    const mine = this.#issued;
    return () => mine === this.#issued;
  }

  /** Every ticket handed out so far lapses (the view is gone, the user signed out). */
  drop(): void {
    this.#issued++;
  }
}
