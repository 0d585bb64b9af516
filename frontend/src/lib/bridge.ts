// The page's one way to reach the program: call an operation by name and
// subscribe to the program's named events. Two transports carry it:
//
//  - desktop: the WebKit message handler "quorvel". postMessage() resolves to
//    a JSON text, {"result": value} or {"error": text}; the program delivers
//    events by calling window.__quorvelEmit(name, items).
//  - browser mode (`quorvel --serve`): POST /bridge/call with a bearer token
//    that arrives once in the address fragment (#token=...), and the events as
//    server-sent events from /bridge/events.
//
// A reply {"error": text} rejects the call with an Error of that text: the
// call itself failed (as opposed to an operation that reports failure in its
// own APIResult).

export type EventHandler = (...items: any[]) => void;

export interface Bridge {
  call<T = unknown>(op: string, ...args: unknown[]): Promise<T>;
  /** Subscribes to a named event; returns the function that unsubscribes. */
  on(event: string, handler: EventHandler): () => void;
}

/** What a transport has to provide; the bridge adds the handler registry. */
export interface Transport {
  call(op: string, args: unknown[]): Promise<unknown>;
  /** Asks the transport to deliver the named event from now on. */
  listen(event: string, deliver: (items: unknown[]) => void): void;
}

interface Reply {
  result?: unknown;
  error?: string;
}

/** Turns a bridge reply into the call's value, or throws its error text. */
export function unwrapReply(reply: unknown): unknown {
  const body = (typeof reply === 'string' ? JSON.parse(reply) : reply) as Reply | null;
  if (body === null || typeof body !== 'object') {
    throw new Error('malformed reply from the program');
  }
  if (typeof body.error === 'string') {
    throw new Error(body.error);
  }
  return body.result ?? null;
}

export function createBridge(transport: Transport): Bridge {
  const handlers = new Map<string, Set<EventHandler>>();

  function deliver(event: string, items: unknown[]) {
    // Copy first: a handler may unsubscribe while we iterate.
    for (const handler of [...(handlers.get(event) ?? [])]) {
      try {
        handler(...items);
      } catch (err) {
        console.error(`Handler of "${event}" failed:`, err);
      }
    }
  }

  return {
    call<T>(op: string, ...args: unknown[]) {
      return transport.call(op, args) as Promise<T>;
    },
    on(event, handler) {
      let set = handlers.get(event);
      if (!set) {
        set = new Set();
        handlers.set(event, set);
        transport.listen(event, (items) => deliver(event, items));
      }
      set.add(handler);
      return () => set.delete(handler);
    },
  };
}

// ---- desktop (WebKitGTK) ---------------------------------------------------

interface WebKitHandler {
  postMessage(message: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, WebKitHandler | undefined> };
    __quorvelEmit?: (name: string, items?: unknown[]) => void;
  }
}

export function webkitTransport(handler: WebKitHandler, win: Window = window): Transport {
  const listeners = new Map<string, (items: unknown[]) => void>();
  win.__quorvelEmit = (name, items) => listeners.get(name)?.(Array.isArray(items) ? items : []);
  return {
    async call(op, args) {
      return unwrapReply(await handler.postMessage(JSON.stringify({ op, args })));
    },
    listen(event, deliver) {
      listeners.set(event, deliver);
    },
  };
}

// ---- browser mode (quorvel --serve) -----------------------------------------

const TOKEN_KEY = 'quorvel.bridge-token';
const TOKEN_PATTERN = /^[0-9a-f]{32}$/i;

/**
 * Takes the session token from the address fragment, keeps it for reloads in
 * sessionStorage and removes it from the address bar (and so from history).
 */
export function takeToken(win: Window = window): string | null {
  const fromFragment = new URLSearchParams(win.location.hash.replace(/^#/, '')).get('token');
  if (fromFragment !== null) {
    const { pathname, search } = win.location;
    win.history.replaceState(win.history.state, '', pathname + search);
    if (TOKEN_PATTERN.test(fromFragment)) {
      win.sessionStorage.setItem(TOKEN_KEY, fromFragment);
      return fromFragment;
    }
  }
  return win.sessionStorage.getItem(TOKEN_KEY);
}

export function httpTransport(token: string): Transport {
  let source: EventSource | null = null;

  return {
    async call(op, args) {
      const response = await fetch('/bridge/call', {
        method: 'POST',
        headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify({ op, args }),
      });
      const text = await response.text();
      let body: unknown = null;
      try {
        body = text ? JSON.parse(text) : null;
      } catch {
        // Not JSON: reported by status below.
      }
      if (response.ok) return unwrapReply(body);
      const error = (body as Reply | null)?.error;
      throw new Error(typeof error === 'string' && error ? error : `bridge call ${op} failed with HTTP ${response.status}`);
    },
    listen(event, deliver) {
      source ??= new EventSource(`/bridge/events?token=${encodeURIComponent(token)}`);
      source.addEventListener(event, (message) => {
        let items: unknown;
        try {
          items = JSON.parse((message as MessageEvent<string>).data);
        } catch {
          items = [];
        }
        deliver(Array.isArray(items) ? items : [items]);
      });
    },
  };
}

/** A transport for a page opened without any program behind it. */
function unreachableTransport(): Transport {
  return {
    call: () => Promise.reject(new Error('not connected to the Quorvel program')),
    listen: () => {},
  };
}

export function detectTransport(win: Window = window): Transport {
  const handler = win.webkit?.messageHandlers?.quorvel;
  if (handler) return webkitTransport(handler, win);
  const token = takeToken(win);
  return token ? httpTransport(token) : unreachableTransport();
}

// ---- the page's bridge --------------------------------------------------------

let current: Bridge | null = null;

/** The bridge of this page, connected on first use. */
export function bridge(): Bridge {
  current ??= createBridge(detectTransport());
  return current;
}

/** Replaces the bridge (tests, development). */
export function setBridge(next: Bridge | null): void {
  current = next;
}
