// What the window benchmarks share: the binaries, a display and session bus
// of their own, starting a window and waiting for its READY line, the memory
// of a process tree, and medians.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

export const root = fileURLToPath(new URL('../..', import.meta.url));
export const buildDir = resolve(root, process.env.BUILD ?? 'build');
export const quorvelBin = process.env.QUORVEL_BIN ?? join(buildDir, 'src/main/quorvel');
export const serviceBin = process.env.QUORVEL_SERVICE_BIN ?? join(buildDir, 'service/quorvel-content-service');

const mtime = (path) => {
  try {
    return statSync(path).mtimeMs;
  } catch {
    return -1;
  }
};

/** The comparison window, compiled into the build folder when it is older than its source. */
export function bareWindowBin() {
  const source = join(root, 'bench/bare-window.c');
  const bin = join(buildDir, 'bench/bare-window');
  if (mtime(bin) < mtime(source)) {
    mkdirSync(join(buildDir, 'bench'), { recursive: true });
    const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0', 'webkit2gtk-4.1'], { encoding: 'utf8' });
    execFileSync('cc', ['-O2', '-o', bin, source, ...flags.trim().split(/\s+/)], { stdio: 'inherit' });
  }
  return bin;
}

/** Bytes of the program's built page: the document, all scripts, all style sheets. */
export function pageSizes() {
  const page = join(buildDir, 'src/shell/assets/page');
  const sizes = { html: statSync(join(page, 'index.html')).size, js: 0, css: 0 };
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.name.endsWith('.js')) sizes.js += statSync(path).size;
      else if (entry.name.endsWith('.css')) sizes.css += statSync(path).size;
    }
  };
  walk(page);
  return sizes;
}

export const bareArgs = (sizes) => ['--html', String(sizes.html), '--js', String(sizes.js), '--css', String(sizes.css)];

/**
 * How the bench scripts set up the bare window, for their parseArgs. It runs
 * its web process in WebKit's sandbox as the program does, unless
 * --bare-no-sandbox; --bare-no-compositing makes it paint without
 * compositing, as the program does on a machine without a GPU.
 */
export const bareSetupOptions = {
  'bare-no-sandbox': { type: 'boolean', default: false },
  'bare-no-compositing': { type: 'boolean', default: false },
};
export const bareSetupArgs = (values) => [
  ...(values['bare-no-sandbox'] ? [] : ['--sandbox']),
  ...(values['bare-no-compositing'] ? ['--no-compositing'] : []),
];

/** Starts a program; `lines` collects what it prints, `waitFor` resolves with the first line matching. */
export function launch(file, args, env) {
  const child = spawn(file, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const lines = [];
  const waiters = [];
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr = (stderr + chunk).slice(-8000);
  });
  createInterface({ input: child.stdout }).on('line', (line) => {
    lines.push(line);
    for (const w of [...waiters]) {
      if (w.pattern.test(line)) {
        waiters.splice(waiters.indexOf(w), 1);
        w.resolve(line);
      }
    }
  });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    lines,
    exited,
    stderr: () => stderr,
    waitFor(pattern, timeoutMs = 120_000) {
      const seen = lines.find((line) => pattern.test(line));
      if (seen) return Promise.resolve(seen);
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`${file}: no line ${pattern} within ${timeoutMs} ms; stderr: ${stderr}`)), timeoutMs);
        waiters.push({ pattern, resolve: (line) => (clearTimeout(timer), resolve(line)) });
        exited.then(({ code }) => {
          clearTimeout(timer);
          reject(new Error(`${file} ended (${code}) before ${pattern}; stderr: ${stderr}`));
        });
      });
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        const killer = setTimeout(() => child.kill('SIGKILL'), 10_000);
        await exited;
        clearTimeout(killer);
      }
    },
  };
}

/** The READY line's figures. */
export function parseReady(line) {
  const m = /^READY real_ns=(\d+) tti_ms=(-?\d+)$/.exec(line);
  if (!m) throw new Error(`not a READY line: ${line}`);
  return { realNs: BigInt(m[1]), ttiMs: Number(m[2]) };
}

const realtimeNs = () => BigInt(Math.round((performance.timeOrigin + performance.now()) * 1e6));

/**
 * Starts a window and resolves once it is ready: `ttiMs` as it reports it,
 * `wallMs` from just before the start to its READY as seen from here.
 */
export async function startWindow(file, args, env) {
  const started = realtimeNs();
  const proc = launch(file, args, env);
  const ready = parseReady(await proc.waitFor(/^READY /));
  return { proc, ttiMs: ready.ttiMs, wallMs: Number(ready.realNs - started) / 1e6 };
}

/** Xvfb and a session bus of their own; `env` is the environment to run windows in. */
export async function startDisplay() {
  const home = mkdtempSync(join(tmpdir(), 'quorvel-bench-'));
  const base = { ...process.env, HOME: join(home, 'home'), XDG_RUNTIME_DIR: join(home, 'run') };
  for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'DBUS_SESSION_BUS_ADDRESS', 'XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_CONFIG_HOME', 'QUORVEL_BENCH']) {
    delete base[name];
  }
  mkdirSync(base.HOME, { recursive: true });
  mkdirSync(base.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });

  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    xvfb.once('exit', () => reject(new Error('Xvfb ended before it named its display')));
  });
  const bus = launch('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'], base);
  const address = await bus.waitFor(/./);
  return {
    home,
    env: { ...base, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: address },
    async stop() {
      await bus.stop();
      xvfb.kill('SIGTERM');
      rmSync(home, { recursive: true, force: true });
    },
  };
}

function childrenOf(pid) {
  const out = [];
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      const text = readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim();
      if (text) out.push(...text.split(/\s+/).map(Number));
    }
  } catch {
    // Gone meanwhile.
  }
  return out;
}

/** The process and all its descendants. */
export function processTree(pid) {
  const all = [];
  for (const queue = [pid]; queue.length > 0; ) {
    const next = queue.shift();
    all.push(next);
    queue.push(...childrenOf(next));
  }
  return all;
}

/**
 * PSS and RSS in MiB of a process and all its descendants, from
 * /proc/<pid>/smaps_rollup, with the share of each program by name.
 */
export function treeMemory(pid) {
  const total = { pss: 0, rss: 0, parts: {} };
  for (const p of processTree(pid)) {
    let rollup;
    let name;
    try {
      rollup = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      name = readFileSync(`/proc/${p}/comm`, 'utf8').trim();
    } catch {
      continue;
    }
    const field = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0) / 1024;
    const pss = field('Pss');
    const rss = field('Rss');
    total.pss += pss;
    total.rss += rss;
    const part = (total.parts[name] ??= { pss: 0, rss: 0 });
    part.pss += pss;
    part.rss += rss;
  }
  return total;
}

/**
 * A page script that works the program's page: BENCH, the helpers of
 * page-steps.js and the steps of `steps` (a file of bench/lib).
 */
export function stepsScript(steps, bench) {
  const parts = ['page-steps.js', steps].map((name) => readFileSync(join(root, 'bench/lib', name), 'utf8'));
  return [`const BENCH = ${JSON.stringify(bench)};`, ...parts].join('\n');
}

/** Writes the steps script (see stepsScript) into `dir` for the program's --bench-steps. */
function writeSteps(dir, steps, bench) {
  const file = join(dir, steps);
  writeFileSync(file, stepsScript(steps, bench));
  return file;
}

/**
 * Starts the program's window on a display of its own, against the service
 * at `baseUrl`, working its page with the steps of `steps` (see writeSteps).
 * `stops` receives what ends the window and the display; resolves with the
 * window's process (its STEP lines in `lines`, `waitFor`).
 */
export async function startStepsWindow(dir, steps, bench, baseUrl, stops) {
  const file = writeSteps(dir, steps, bench);
  const display = await startDisplay();
  stops.push(display.stop);
  const env = { ...display.env, QUORVEL_API_BASE_URL: baseUrl };
  const { proc } = await startWindow(quorvelBin, ['--bench-ready', '--timeout=60000', `--bench-steps=${file}`], env);
  stops.push(proc.stop);
  return proc;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

export const fixed = (value, digits = 1) => value.toFixed(digits);
