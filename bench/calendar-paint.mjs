#!/usr/bin/env node
// How long the calendar takes to show a month holding 1,000 posts, next to an
// empty month: from the click on the month arrow to the first frame after the
// grid is in place (the month's load through the program included). The two
// months alternate so that both see the same warm caches. Measured in browser
// mode (Chromium, driven by Playwright), then in the program's own window under
// Xvfb (WebKitGTK, worked by bench/lib/calendar-steps.js); --no-window skips
// the window.
//
//   node bench/calendar-paint.mjs [--runs N] [--posts N] [--no-window]
//
// Uses the binaries of build/ (BUILD names another folder, QUORVEL_BIN and
// QUORVEL_SERVICE_BIN name others). Not part of the test suite: it measures,
// it does not judge, apart from the exit status 1 when the full month takes 2x
// the empty one or more (in browser mode as Chromium asks, or in the window).
import { parseArgs } from 'node:util';
import { quorvelBin, serviceBin, startStepsWindow } from './lib/window.mjs';

process.env.QUORVEL_BIN = quorvelBin;
process.env.QUORVEL_SERVICE_BIN = serviceBin;

const { values } = parseArgs({
  options: {
    runs: { type: 'string', default: '9' },
    posts: { type: 'string', default: '1000' },
    'no-window': { type: 'boolean', default: false },
  },
});
const RUNS = Number(values.runs);
const POSTS = Number(values.posts);

const harness = await import('../tests/e2e/harness.mjs');
const { DEMO_USER, launchBrowser, makeDemoSecrets, makeWorkspace, openPage, signIn, startApp, startService, ui } =
  harness;

const PLATFORMS = ['instagram', 'facebook', 'tiktok', 'youtube', 'linkedin', 'twitter'];

const workspace = makeWorkspace('bench-calendar');
const secrets = makeDemoSecrets();
const stops = [];

async function fillMonth(baseUrl, year, month) {
  const login = await (
    await fetch(`${baseUrl}/auth/login/`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: DEMO_USER, password: secrets.password }),
    })
  ).json();
  const headers = { Authorization: `Bearer ${login.tokens.access}`, 'Content-Type': 'application/json' };
  const [brand] = await (await fetch(`${baseUrl}/brands/`, { headers })).json();
  headers['X-Brand-Id'] = String(brand.id);
  const days = new Date(Date.UTC(year, month + 1, 0)).getUTCDate();
  // Singles and batches of up to six, spread over every day and hour.
  let made = 0;
  for (let n = 0; made < POSTS; n++) {
    const platforms = PLATFORMS.slice(0, Math.min(1 + (n % 6), POSTS - made));
    const due = new Date(Date.UTC(year, month, 1 + (n % days), 6 + (n % 14), (n * 7) % 60));
    const config = Object.fromEntries(
      platforms.map((p) => [p, { caption: `Benchmark post ${n} with a caption of some length`, hashtags: '#bench' }]),
    );
    const response = await fetch(`${baseUrl}/scheduling/schedule-content/`, {
      method: 'POST',
      headers,
      body: JSON.stringify({ platforms: config, scheduled_at: due.toISOString() }),
    });
    if (!response.ok) throw new Error(`schedule-content: ${response.status} ${await response.text()}`);
    made += platforms.length;
  }
  return made;
}

// Clicks the arrow and resolves, in the page, with the milliseconds until
// the frame after the new month's grid appeared, and until the last answer
// of the program had arrived.
function timeMonthChange(page, arrow, title) {
  return page.evaluate(
    ({ arrow, title }) =>
      new Promise((resolve) => {
        const calendar = document.querySelector('[data-testid="calendar"]');
        const button = calendar.querySelector(`button[aria-label="${arrow}"]`);
        const shown = () =>
          calendar.querySelector('h1')?.textContent === title && calendar.querySelector('[data-day="1"]');
        performance.clearResourceTimings();
        const start = performance.now();
        const observer = new MutationObserver(() => {
          if (!shown()) return;
          observer.disconnect();
          requestAnimationFrame(() =>
            setTimeout(() => {
              const answered = Math.max(start, ...performance.getEntriesByType('resource').map((e) => e.responseEnd));
              resolve({ paint: performance.now() - start, answer: answered - start });
            }),
          );
        });
        observer.observe(calendar, { childList: true, subtree: true, characterData: true });
        button.click();
      }),
    { arrow, title },
  );
}

// The same alternation in the program's window; resolves with the runs after
// the warm-up as { empty, full } lists of { paint, answer }.
async function windowRuns(service, monthsAhead) {
  const bench = { email: DEMO_USER, password: secrets.password, monthsAhead, runs: RUNS };
  const proc = await startStepsWindow(workspace.dir('steps'), 'calendar-steps.js', bench, service.baseUrl, stops);
  const last = await proc.waitFor(/^STEP (done|error:\S*) /, 600_000);
  if (last.startsWith('STEP error:')) throw new Error(`the calendar steps failed: ${last}`);
  const pairs = proc.lines
    .filter((line) => line.startsWith('STEP pair-'))
    .map((line) => line.split(' ')[1].split(':').slice(1).map(Number))
    .slice(1);
  return {
    empty: pairs.map(([paint, , answer]) => ({ paint, answer })),
    full: pairs.map(([, paint, , answer]) => ({ paint, answer })),
  };
}

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// Prints the medians of one way of measuring; returns the ratio.
function report(what, times) {
  const line = (list) =>
    `paint ${median(list.map((t) => t.paint)).toFixed(1)} ms (answer in ${median(list.map((t) => t.answer)).toFixed(1)} ms)` +
    `  [${list.map((t) => t.paint.toFixed(0)).join(' ')}]`;
  const ratio = median(times.full.map((t) => t.paint)) / median(times.empty.map((t) => t.paint));
  console.log(`calendar paint ${what}, ${RUNS} runs each, medians:`);
  console.log(`  month with ${POSTS} posts: ${line(times.full)}`);
  console.log(`  empty month:              ${line(times.empty)}`);
  console.log(`  ratio ${ratio.toFixed(2)} (limit 2.00)`);
  return ratio;
}

try {
  const service = await startService(workspace, secrets);
  stops.push(service.stop);
  // Two and three months ahead: in the future, past the demo data.
  const now = new Date();
  const full = new Date(now.getFullYear(), now.getMonth() + 2, 1);
  const empty = new Date(now.getFullYear(), now.getMonth() + 3, 1);
  const made = await fillMonth(service.baseUrl, full.getFullYear(), full.getMonth());

  const app = await startApp(workspace, service);
  stops.push(app.stop);
  const browser = await launchBrowser();
  stops.push(() => browser.close());
  const titleOf = (date) => new Intl.DateTimeFormat('en-GB', { month: 'long', year: 'numeric' }).format(date);

  // Browser mode as Chromium asks for it, and once more without brotli
  // among the accepted encodings, to tell the transport's share apart.
  const modes = [
    ['as the browser asks', {}],
    ['without brotli', { 'Accept-Encoding': 'gzip, deflate' }],
  ];
  let verdict = 0;
  for (const [mode, headers] of modes) {
    const { page, context } = await openPage(browser, app);
    await context.setExtraHTTPHeaders(headers);
    // The program keeps its sign-in: only the first tab meets the sign-in screen.
    await Promise.race([ui.loginScreen(page).waitFor(), ui.mainLayout(page).waitFor()]);
    if (await ui.loginScreen(page).isVisible()) await signIn(page, DEMO_USER, secrets.password);
    await ui.navButton(page, 'Calendar').click();
    const calendar = page.getByTestId('calendar');
    await calendar.locator('[data-day="1"]').waitFor();
    await calendar.getByRole('button', { name: 'Next month' }).click();
    await timeMonthChange(page, 'Next month', titleOf(full));

    const times = { full: [], empty: [] };
    for (let run = 0; run < RUNS + 1; run++) {
      const toEmpty = await timeMonthChange(page, 'Next month', titleOf(empty));
      const toFull = await timeMonthChange(page, 'Previous month', titleOf(full));
      if (run === 0) continue; // warm-up
      times.empty.push(toEmpty);
      times.full.push(toFull);
    }
    const rows = await calendar.locator('[data-day] [data-post-id]').count();
    const ratio = report(`browser mode, ${mode}`, times);
    console.log(`  ${rows} single-post rows drawn`);
    if (mode === modes[0][0]) verdict = ratio < 2 ? 0 : 1;
    await context.close();
  }
  if (!values['no-window']) {
    const ratio = report('in the program\'s window', await windowRuns(service, 2));
    if (ratio >= 2) verdict = 1;
  }
  process.exitCode = verdict;
} finally {
  for (const stop of stops.reverse()) await stop().catch(() => {});
  workspace.cleanup();
}
