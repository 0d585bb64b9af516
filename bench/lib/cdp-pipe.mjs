// Chromium driven over --remote-debugging-pipe with nothing but the calls a
// benchmark makes: unlike Playwright, it enables no DevTools domain, so the
// browser keeps no copies of responses and reports no events while it is
// measured.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { CHROMIUM, CHROMIUM_ARGS } from '../../tests/e2e/harness.mjs';

/**
 * Starts headless Chromium on a fresh profile with a page of `width`x`height`.
 * Returns { evaluate(expression), navigate(url), close() }: `evaluate` awaits
 * the expression's promise and resolves with its value (JSON-serialisable).
 */
export async function launchPlainChromium({ width = 1280, height = 800 } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'bench-chromium-'));
  const child = spawn(
    CHROMIUM,
    [
      '--headless=new',
      '--remote-debugging-pipe',
      ...CHROMIUM_ARGS,
      '--lang=en-GB',
      `--window-size=${width},${height}`,
      `--user-data-dir=${profile}`,
      'about:blank',
    ],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] },
  );
  const toBrowser = child.stdio[3];
  const fromBrowser = child.stdio[4];
  let nextId = 1;
  const pending = new Map();
  let buffered = '';
  fromBrowser.setEncoding('utf8');
  fromBrowser.on('data', (chunk) => {
    buffered += chunk;
    for (let end = buffered.indexOf('\0'); end >= 0; end = buffered.indexOf('\0')) {
      const message = JSON.parse(buffered.slice(0, end));
      buffered = buffered.slice(end + 1);
      const waiter = message.id !== undefined && pending.get(message.id);
      if (!waiter) continue;
      pending.delete(message.id);
      if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
      else waiter.resolve(message.result);
    }
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  exited.then(() => {
    for (const waiter of pending.values()) waiter.reject(new Error('chromium exited'));
    pending.clear();
  });

  function send(method, params = {}, sessionId) {
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject, method });
      toBrowser.write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + '\0');
    });
  }

  const close = async () => {
    await send('Browser.close').catch(() => {});
    await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 5000))]);
    child.kill('SIGKILL');
    rmSync(profile, { recursive: true, force: true });
  };

  try {
    let target;
    for (let tries = 0; !target && tries < 100; tries++) {
      const { targetInfos } = await send('Target.getTargets');
      target = targetInfos.find((info) => info.type === 'page');
      if (!target) await new Promise((resolve) => setTimeout(resolve, 50));
    }
    if (!target) throw new Error('chromium opened no page');
    const { sessionId } = await send('Target.attachToTarget', { targetId: target.targetId, flatten: true });
    return {
      navigate: (url) => send('Page.navigate', { url }, sessionId),
      async evaluate(expression) {
        const { result, exceptionDetails } = await send(
          'Runtime.evaluate',
          { expression, awaitPromise: true, returnByValue: true },
          sessionId,
        );
        if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
        return result.value;
      },
      close,
    };
  } catch (err) {
    await close();
    throw err;
  }
}
