// What the end-to-end tests run against: the real content service, the real
// program in browser mode and the system's Chromium, each in temp folders of
// its own. Executables come from QUORVEL_BIN and QUORVEL_SERVICE_BIN.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHmac, randomBytes } from 'node:crypto';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

// playwright-core is a package of the page; resolve it from there.
const require = createRequire(new URL('../../frontend/package.json', import.meta.url));
const { chromium } = require('playwright-core');

export const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';
const STAND_IN = fileURLToPath(new URL('./browser-stand-in.mjs', import.meta.url));

export function requireEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (the test is meant to run from CTest)`);
  return value;
}

/** One temp folder for a whole test file, removed by `cleanup`. */
export function makeWorkspace(prefix) {
  const root = mkdtempSync(join(tmpdir(), `quorvel-e2e-${prefix}-`));
  let n = 0;
  return {
    root,
    dir(name) {
      const path = join(root, `${name}-${++n}`);
      mkdirSync(path, { recursive: true });
      return path;
    },
    cleanup: () => rmSync(root, { recursive: true, force: true }),
  };
}

/**
 * Starts a program and resolves with the first line it prints that `wanted`
 * accepts (start-up notices, such as a missing ffmpeg, may come first).
 */
function startProcess(file, args, env, what, timeoutSeconds = 30, wanted = () => true) {
  const child = spawn(file, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr = (stderr + chunk).slice(-4000);
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const firstLine = new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(
      () => reject(new Error(`${what} printed nothing within ${timeoutSeconds} s; stderr: ${stderr}`)),
      timeoutSeconds * 1000,
    );
    lines.on('line', (line) => {
      if (!wanted(line.trim())) return;
      clearTimeout(timer);
      lines.removeAllListeners('line');
      resolve(line.trim());
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${what} ended (${code}) before printing its address; stderr: ${stderr}`));
    });
    child.once('error', reject);
  });
  async function stop() {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      const killer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(killer);
    }
  }
  return { child, firstLine, stop, stderr: () => stderr };
}

const base32Alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';

function base32Encode(bytes) {
  let bits = 0;
  let value = 0;
  let out = '';
  for (const byte of bytes) {
    value = (value << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      out += base32Alphabet[(value >>> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) out += base32Alphabet[(value << (5 - bits)) & 31];
  return out;
}

function base32Decode(text) {
  let bits = 0;
  let value = 0;
  const out = [];
  for (const char of text.replace(/=+$/, '').toUpperCase()) {
    value = (value << 5) | base32Alphabet.indexOf(char);
    bits += 5;
    if (bits >= 8) {
      out.push((value >>> (bits - 8)) & 255);
      bits -= 8;
    }
  }
  return Buffer.from(out);
}

/** RFC 6238 code (SHA-1, 30-second steps, six digits) of a base32 secret. */
export function totp(secretBase32, unixSeconds = Date.now() / 1000) {
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(unixSeconds / 30)));
  const digest = createHmac('sha1', base32Decode(secretBase32)).update(counter).digest();
  const offset = digest[digest.length - 1] & 15;
  const code = (digest.readUInt32BE(offset) & 0x7fffffff) % 1_000_000;
  return String(code).padStart(6, '0');
}

/** Demo credentials made for this run (the service takes them on its command line). */
export function makeDemoSecrets() {
  return {
    password: `pw-${randomBytes(9).toString('hex')}`,
    totpSecret: base32Encode(randomBytes(20)),
  };
}

export const DEMO_USER = 'demo@quorvel.test';
export const MFA_USER = 'mfa@quorvel.test';

/**
 * The content service with the demo data. Seeding makes pictures and clips
 * and takes a while, so it happens once per test file; every service starts
 * from a copy of that data. `restart()` brings up a new one on the same port
 * from a fresh copy: every token the old one issued is then unknown.
 */
export async function startService(workspace, secrets) {
  const bin = requireEnv('QUORVEL_SERVICE_BIN');
  const secretArgs = ['--demo-password', secrets.password, '--demo-totp-secret', secrets.totpSecret];
  const env = { ...process.env };

  const seeded = workspace.dir('service-seed');
  const seeding = startProcess(bin, ['--port', '0', '--data', seeded, '--seed', 'demo', ...secretArgs], env, 'quorvel-content-service', 300);
  await seeding.firstLine;
  await seeding.stop();

  let port = 0;
  let current = null;
  let currentData = null;
  async function launch(keepData = false) {
    const data = keepData ? currentData : workspace.dir('service-data');
    if (!keepData) cpSync(seeded, data, { recursive: true });
    currentData = data;
    current = startProcess(bin, ['--port', String(port), '--data', data, ...secretArgs], env, 'quorvel-content-service', 120);
    const baseUrl = await current.firstLine;
    if (!/^http:\/\/127\.0\.0\.1:\d+\/api\/v1$/.test(baseUrl)) throw new Error(`unexpected service line: ${baseUrl}`);
    port = Number(new URL(baseUrl).port);
    return baseUrl;
  }

  const baseUrl = await launch();
  return {
    baseUrl,
    webOrigin: new URL(baseUrl).origin,
    stop: () => current.stop(),
    async restart() {
      await current.stop();
      await launch();
    },
    /**
     * Brings a stopped service back on the same port with the data it had,
     * as after a network outage: its tokens are still good.
     */
    async resume() {
      await current.stop();
      await launch(true);
    },
  };
}

/**
 * The program in browser mode with a home folder of its own (or the given
 * one, to start it again over what an earlier run left) and the browser
 * stand-in. `browserLog()` lists the URLs it was asked to open.
 */
export async function startApp(workspace, service, { home = workspace.dir('home') } = {}) {
  const bin = requireEnv('QUORVEL_BIN');
  const browserDir = workspace.dir('browser');
  const log = join(browserDir, 'opened.txt');
  const followFlag = join(browserDir, 'follow');
  writeFileSync(log, '');

  const env = { ...process.env };
  // No desktop session: xdg-open then hands the URL to $BROWSER.
  for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'XDG_CURRENT_DESKTOP', 'DESKTOP_SESSION', 'KDE_FULL_SESSION', 'GNOME_DESKTOP_SESSION_ID']) {
    delete env[name];
  }
  Object.assign(env, {
    HOME: home,
    QUORVEL_API_BASE_URL: service.baseUrl,
    BROWSER: STAND_IN,
    QUORVEL_E2E_BROWSER_LOG: log,
    QUORVEL_E2E_BROWSER_FOLLOW: followFlag,
  });

  const proc = startProcess(bin, ['--serve'], env, 'quorvel --serve', 30, (line) => line.startsWith('http://'));
  const url = await proc.firstLine;
  if (!/^http:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]{32}$/.test(url)) throw new Error(`unexpected program line: ${url}`);
  return {
    url,
    origin: new URL(url).origin,
    home,
    stop: proc.stop,
    /** Ends the program at once, as a crash or a power cut would. */
    kill: async () => {
      proc.child.kill('SIGKILL');
      await proc.stop();
    },
    /**
     * Whether the browser stand-in completes Google sign-ins: false, or the
     * account ({email, password}) it signs in with on the service's page.
     */
    setGoogleAgrees(account) {
      if (account) writeFileSync(followFlag, JSON.stringify(account));
      else rmSync(followFlag, { force: true });
    },
    browserLog: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
  };
}

/** How the tests (and the benchmarks) start Chromium: headless, quiet, with no GPU. */
export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--no-first-run',
  '--disable-sync',
];

// chromium.launch gives every browser a fresh temporary profile of its own.
export async function launchBrowser() {
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
  return browser;
}

export const TIME_ZONE = 'Europe/London';

/**
 * A tab on the program's page. Collects page errors and security-policy
 * violations so that a test can insist there were none.
 */
export async function openPage(browser, app, { clock = false } = {}) {
  const context = await browser.newContext({
    viewport: { width: 1280, height: 800 },
    locale: 'en-GB',
    timezoneId: TIME_ZONE,
  });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  page.on('console', (message) => {
    if (/Content Security Policy/i.test(message.text())) problems.push(`CSP: ${message.text()}`);
  });
  if (clock) await page.clock.install();
  await page.goto(app.url);
  return { page, context, problems, close: () => context.close() };
}

/** Saves a screenshot into QUORVEL_SCREENSHOTS when that is set. */
export async function screenshot(page, name) {
  const dir = process.env.QUORVEL_SCREENSHOTS;
  if (!dir) return;
  mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: join(dir, `${name}.png`) });
}

/** Talks to the service directly, to learn what the page should show. */
export async function serviceSession(baseUrl, email, password) {
  const login = await fetch(`${baseUrl}/auth/login/`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  if (!login.ok) throw new Error(`service sign-in failed: ${login.status} ${await login.text()}`);
  const { tokens } = await login.json();
  async function send(method, path, body, brandId) {
    const headers = { Accept: 'application/json', Authorization: `Bearer ${tokens.access}` };
    if (brandId) headers['X-Brand-Id'] = String(brandId);
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    const response = await fetch(`${baseUrl}${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`);
    return response.json();
  }
  return {
    get: (path, brandId) => send('GET', path, undefined, brandId),
    post: (path, body, brandId) => send('POST', path, body, brandId),
  };
}

// British date of a post as the page shows it ("5 Mar at 14:30").
const dayMonth = new Intl.DateTimeFormat('en-GB', { day: 'numeric', month: 'short', timeZone: TIME_ZONE });
const hourMinute = new Intl.DateTimeFormat('en-GB', {
  hour: '2-digit',
  minute: '2-digit',
  hourCycle: 'h23',
  timeZone: TIME_ZONE,
});
export function postDate(value) {
  if (!value) return '';
  const date = new Date(value);
  return `${dayMonth.format(date)} at ${hourMinute.format(date)}`;
}

/** Retries an assertion until it passes or `timeout` ms have gone by. */
export async function eventually(check, timeout = 10_000) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      return await check();
    } catch (err) {
      if (Date.now() > end) throw err;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

// ---- the page -----------------------------------------------------------------

export const ui = {
  loginScreen: (page) => page.getByTestId('login-screen'),
  banner: (page) => page.getByTestId('login-screen').getByRole('alert'),
  mainLayout: (page) => page.getByRole('navigation', { name: 'Pages' }),
  navButton: (page, label) => page.getByRole('navigation', { name: 'Pages' }).getByRole('button', { name: label }),
  brandSwitcher: (page) => page.getByTestId('brand-switcher'),
  toasts: (page) => page.locator('[aria-live] > *'),
};

export async function fillCredentials(page, email, password) {
  await page.locator('input[name=email]').fill(email);
  await page.locator('input[name=password]').fill(password);
}

/** Signs in with a password and waits for the main layout. */
export async function signIn(page, email, password) {
  await ui.loginScreen(page).waitFor();
  await fillCredentials(page, email, password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await ui.mainLayout(page).waitFor();
}

// ---- accessibility ------------------------------------------------------------

const BLOCKING_IMPACTS = new Set(['serious', 'critical']);
let axeSource = null;

/**
 * Runs axe-core on what the page shows now and fails, naming each rule and
 * element, when it finds anything serious or critical. The script goes in
 * through the debugging protocol, which the page's security policy does not
 * cover (an inline <script> would be refused). `name` labels the failure.
 */
export async function auditAccessibility(page, name) {
  axeSource ??= readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => {
    const results = await window.axe.run(document, { resultTypes: ['violations'] });
    return results.violations.map(({ id, impact, help, nodes }) => ({
      id,
      impact,
      help,
      nodes: nodes.map((node) => `${node.target.join(' ')}: ${node.failureSummary ?? ''}`.replace(/\s+/g, ' ')),
    }));
  });
  const blocking = violations.filter((violation) => BLOCKING_IMPACTS.has(violation.impact));
  const report = blocking
    .map((violation) => `${violation.impact} ${violation.id} (${violation.help}):\n  ${violation.nodes.join('\n  ')}`)
    .join('\n');
  assert.equal(blocking.length, 0, `accessibility findings on ${name}:\n${report}`);
  return violations;
}

/**
 * One test file's world: a seeded service, a browser and a service session
 * for the whole file, and programs with their tabs made on demand. Everything
 * is stopped and removed after the file. Call it at the top of the file; the
 * `service`, `browser` and `api` members are there once the file's tests run.
 */
export function e2eSuite(name) {
  const workspace = makeWorkspace(name);
  const secrets = makeDemoSecrets();
  const running = [];
  const suite = {
    workspace,
    secrets,
    service: null,
    browser: null,
    api: null,
    /** A fresh program (signed out, empty home) and a tab on its page. */
    async freshPage(options) {
      const app = await startApp(workspace, suite.service);
      running.push(app.stop);
      const tab = await openPage(suite.browser, app, options);
      running.push(tab.close);
      return { app, ...tab };
    },
    /** The same, signed in as the demo user. */
    async signedInPage(options) {
      const tab = await suite.freshPage(options);
      await signIn(tab.page, DEMO_USER, secrets.password);
      return tab;
    },
  };
  before(async () => {
    suite.service = await startService(workspace, secrets);
    suite.browser = await launchBrowser();
    suite.api = await serviceSession(suite.service.baseUrl, DEMO_USER, secrets.password);
  });
  after(async () => {
    for (const stop of running.reverse()) await stop().catch(() => {});
    await suite.browser?.close();
    await suite.service?.stop();
    workspace.cleanup();
  });
  return suite;
}
