import { describe, expect, it, vi } from 'vitest';
import { createBridge, httpTransport, takeToken, unwrapReply, webkitTransport } from './bridge';

describe('replies', () => {
  it('gives the result of a JSON text or object and rejects an error reply', () => {
    expect(unwrapReply('{"result": {"success": true}}')).toEqual({ success: true });
    expect(unwrapReply({ result: 3 })).toBe(3);
    expect(unwrapReply('{"result": null}')).toBeNull();
    expect(() => unwrapReply('{"error": "unknown operation"}')).toThrow('unknown operation');
  });
});

describe('desktop transport', () => {
  it('posts {op, args} and delivers events sent through __quorvelEmit', async () => {
    const posted: string[] = [];
    const win = {} as Window;
    const handler = {
      postMessage: async (message: string) => {
        posted.push(message);
        return JSON.stringify({ result: true });
      },
    };
    const bridge = createBridge(webkitTransport(handler, win));
    expect(await bridge.call('IsAuthenticated')).toBe(true);
    expect(JSON.parse(posted[0])).toEqual({ op: 'IsAuthenticated', args: [] });

    const seen = vi.fn();
    const off = bridge.on('brand:switched', seen);
    win.__quorvelEmit!('brand:switched', [42]);
    win.__quorvelEmit!('auth:logout', []);
    off();
    win.__quorvelEmit!('brand:switched', [43]);
    expect(seen.mock.calls).toEqual([[42]]);
  });

  it('rejects the call with the error text', async () => {
    const bridge = createBridge(
      webkitTransport({ postMessage: async () => '{"error":"bad arguments"}' }, {} as Window),
    );
    await expect(bridge.call('SwitchBrand', 'x')).rejects.toThrow('bad arguments');
  });
});

describe('browser mode token', () => {
  function fakeWindow(href: string) {
    const url = new URL(href);
    const storage = new Map<string, string>();
    const win = {
      location: url,
      history: {
        state: null,
        replaceState: (_: unknown, __: string, next: string) => {
          const moved = new URL(next, url);
          url.hash = moved.hash;
        },
      },
      sessionStorage: {
        getItem: (key: string) => storage.get(key) ?? null,
        setItem: (key: string, value: string) => void storage.set(key, value),
      },
    };
    return win as unknown as Window;
  }

  const token = '0123456789abcdef0123456789abcdef';

  it('takes the token from the fragment, clears the address bar and keeps it for a reload', () => {
    const win = fakeWindow(`http://127.0.0.1:5000/#token=${token}`);
    expect(takeToken(win)).toBe(token);
    expect(win.location.hash).toBe('');
    expect(takeToken(win)).toBe(token);
  });

  it('ignores a malformed token', () => {
    expect(takeToken(fakeWindow('http://127.0.0.1:5000/#token=nope'))).toBeNull();
  });
});

describe('browser mode calls', () => {
  const token = 'ab'.repeat(16);

  it.each([
    [200, '{"result": {"success": false, "error": "nope"}}', { success: false, error: 'nope' }],
    [400, '{"error": "unknown operation Frobnicate"}', new Error('unknown operation Frobnicate')],
    [401, '{"error": "unauthorized"}', new Error('unauthorized')],
    [403, '', new Error('bridge call GetDashboard failed with HTTP 403')],
  ])('HTTP %i', async (status, body, expected) => {
    const fetch = vi.fn(async () => new Response(body, { status }));
    vi.stubGlobal('fetch', fetch);
    const call = httpTransport(token).call('GetDashboard', []);
    if (expected instanceof Error) await expect(call).rejects.toThrow(expected.message);
    else await expect(call).resolves.toEqual(expected);
    expect(fetch).toHaveBeenCalledWith('/bridge/call', {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: '{"op":"GetDashboard","args":[]}',
    });
    vi.unstubAllGlobals();
  });
});
