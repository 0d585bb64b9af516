#!/usr/bin/env node
// How long the calendar takes to show a month holding 1,000 posts, next to an
// empty month: from the click on the month arrow to the first frame after the
// grid is in place (the month's load through the program included). The two
// months alternate so that both see the same warm caches. The page is worked
// by bench/lib/calendar-steps.js, in browser mode (headless Chromium on the
// page of `quorvel --serve`) and in the program's own window under Xvfb
// (WebKitGTK); --no-browser and --no-window skip one of them.
//
// Chromium is driven over its debugging pipe with no DevTools domain
// enabled, as a user's browser runs the page: Playwright turns on network
// tracking, and the browser then keeps and decodes a second copy of every
// answer (about 2 ms of the 588 KB month in a trace).
//
//   node bench/calendar-paint.mjs [--runs N] [--posts N] [--no-browser] [--no-window]
//
// BENCH_CSS=<rules> adds a style sheet to the page before the runs, to try a
// change of style without building the page again.
//
// Uses the binaries of build/ (BUILD names another folder, QUORVEL_BIN and
// QUORVEL_SERVICE_BIN name others). Not part of the test suite: it measures,
// it does not judge, apart from the exit status 1 when the full month takes 2x
// the empty one or more in either mode.
import { parseArgs } from 'node:util';
import { launchPlainChromium } from './lib/cdp-pipe.mjs';
import { brandSession, fillMonth } from './lib/service.mjs';
import { median, quorvelBin, serviceBin, startStepsWindow, stepsScript } from './lib/window.mjs';

process.env.QUORVEL_BIN = quorvelBin;
process.env.QUORVEL_SERVICE_BIN = serviceBin;

const { values } = parseArgs({
  options: {
    runs: { type: 'string', default: '9' },
    posts: { type: 'string', default: '1000' },
    'no-browser': { type: 'boolean', default: false },
    'no-window': { type: 'boolean', default: false },
  },
});
const RUNS = Number(values.runs);
const POSTS = Number(values.posts);
// The full month is this many months ahead, the empty one the month after:
// in the future, past the demo data.
const MONTHS_AHEAD = 2;

const { DEMO_USER, makeDemoSecrets, makeWorkspace, startApp, startService } = await import('../tests/e2e/harness.mjs');

const workspace = makeWorkspace('bench-calendar');
const secrets = makeDemoSecrets();
const stops = [];
const bench = { email: DEMO_USER, password: secrets.password, monthsAhead: MONTHS_AHEAD, runs: RUNS, css: process.env.BENCH_CSS ?? '' };

// The steps' "pair-N:EMPTY:FULL:EMPTY_ANSWER:FULL_ANSWER:EMPTY_PARTS:FULL_PARTS"
// reports after the warm-up, as { empty, full } lists of { paint, answer, parts }.
function pairsOf(reports) {
  const pairs = reports
    .filter((name) => name.startsWith('pair-'))
    .map((name) => name.split(':').slice(1))
    .slice(1);
  const parts = (text) => text.split('/').map(Number);
  return {
    empty: pairs.map(([paint, , answer, , emptyParts]) => ({ paint: +paint, answer: +answer, parts: parts(emptyParts) })),
    full: pairs.map(([, paint, , answer, , fullParts]) => ({ paint: +paint, answer: +answer, parts: parts(fullParts) })),
  };
}

const PARTS = ['parse', 'script', 'layout', 'frame wait', 'paint'];

async function browserRuns(app) {
  const chromium = await launchPlainChromium();
  stops.push(chromium.close);
  await chromium.navigate(app.url);
  await chromium.evaluate(`new Promise((resolve) => {
    const ready = () => document.querySelector('input[name="email"], nav[aria-label="Pages"]');
    const poll = () => (ready() ? resolve(true) : setTimeout(poll, 50));
    poll();
  })`);
  // The steps end in their own promise, which the evaluation awaits.
  await chromium.evaluate(stepsScript('calendar-steps.js', bench));
  const reports = await chromium.evaluate('window.__benchSteps ?? []');
  const last = reports.at(-1) ?? '';
  if (last !== 'done') throw new Error(`the calendar steps failed: ${last}`);
  return pairsOf(reports);
}

async function windowRuns(service) {
  const proc = await startStepsWindow(workspace.dir('steps'), 'calendar-steps.js', bench, service.baseUrl, stops);
  const last = await proc.waitFor(/^STEP (done|error:\S*) /, 600_000);
  if (last.startsWith('STEP error:')) throw new Error(`the calendar steps failed: ${last}`);
  return pairsOf(proc.lines.filter((line) => line.startsWith('STEP ')).map((line) => line.split(' ')[1]));
}

// Prints the medians of one mode; returns the ratio.
function report(what, times) {
  const line = (list) =>
    `paint ${median(list.map((t) => t.paint)).toFixed(1)} ms (answer in ${median(list.map((t) => t.answer)).toFixed(1)} ms)` +
    `  [${list.map((t) => t.paint.toFixed(0)).join(' ')}]\n      then ` +
    PARTS.map((part, i) => `${part} ${median(list.map((t) => t.parts[i])).toFixed(1)}`).join(', ');
  const ratio = median(times.full.map((t) => t.paint)) / median(times.empty.map((t) => t.paint));
  console.log(`calendar paint ${what}, ${times.full.length} runs each, medians:`);
  console.log(`  month with ${POSTS} posts: ${line(times.full)}`);
  console.log(`  empty month:              ${line(times.empty)}`);
  console.log(`  ratio ${ratio.toFixed(2)} (limit 2.00)`);
  return ratio;
}

try {
  const service = await startService(workspace, secrets);
  stops.push(service.stop);
  const now = new Date();
  const full = new Date(now.getFullYear(), now.getMonth() + MONTHS_AHEAD, 1);
  await fillMonth(await brandSession(service.baseUrl, DEMO_USER, secrets.password), full.getFullYear(), full.getMonth(), POSTS);

  let verdict = 0;
  if (!values['no-browser']) {
    const app = await startApp(workspace, service);
    stops.push(app.stop);
    if (report('in browser mode (headless Chromium)', await browserRuns(app)) >= 2) verdict = 1;
  }
  if (!values['no-window']) {
    if (report("in the program's window", await windowRuns(service)) >= 2) verdict = 1;
  }
  process.exitCode = verdict;
} finally {
  for (const stop of stops.reverse()) await stop().catch(() => {});
  workspace.cleanup();
}
