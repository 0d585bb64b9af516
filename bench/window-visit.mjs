#!/usr/bin/env node
// Memory after working visits: the window's whole process tree (PSS and RSS,
// the program with its WebKit processes) on the sign-in screen, then after
// each of 10 visits that open every view, a month of 1,000 posts and a library
// page of 20 video posters and come back to the dashboard for 5 s. The page is
// worked by bench/lib/visit-steps.js through the program's --bench-steps.
// Judged: the first visit against the sign-in screen (target <= 1.3x) and
// the growth over the visits after it (a leak shows as a steady climb).
//
//   node bench/window-visit.mjs [--visits N]
//
// Uses the binaries of build/ (BUILD names another folder, QUORVEL_BIN and
// QUORVEL_SERVICE_BIN others). Exit status 1 when a target is missed.
import { parseArgs } from 'node:util';
import { brandSession, fillMonth, uploadVideos } from './lib/service.mjs';
import { fixed, serviceBin, sleep, startStepsWindow, treeMemory } from './lib/window.mjs';

const TARGET = 1.3;
const POSTS = 1000;
const POSTERS = 20;
const MONTHS_AHEAD = 2; // past the demo data
// More than this much PSS gained per visit, fitted over the visits after the first, counts as growth.
const GROWTH_MIB_PER_VISIT = 1;

const { values } = parseArgs({ options: { visits: { type: 'string', default: '10' } } });
const VISITS = Number(values.visits);

process.env.QUORVEL_SERVICE_BIN ??= serviceBin;
const { DEMO_USER, makeDemoSecrets, makeWorkspace, startService } = await import('../tests/e2e/harness.mjs');

const workspace = makeWorkspace('bench-visit');
const secrets = makeDemoSecrets();
const stops = [];

// Least-squares slope of `ys` over 0, 1, 2, ...
function slope(ys) {
  const n = ys.length;
  const mx = (n - 1) / 2;
  const my = ys.reduce((a, b) => a + b, 0) / n;
  let num = 0;
  let den = 0;
  ys.forEach((y, x) => {
    num += (x - mx) * (y - my);
    den += (x - mx) ** 2;
  });
  return den ? num / den : 0;
}

try {
  const service = await startService(workspace, secrets);
  stops.push(service.stop);
  const send = await brandSession(service.baseUrl, DEMO_USER, secrets.password);
  const now = new Date();
  const full = new Date(now.getFullYear(), now.getMonth() + MONTHS_AHEAD, 1);
  await fillMonth(send, full.getFullYear(), full.getMonth(), POSTS);
  await uploadVideos(send, workspace.dir('clips'), POSTERS);

  const bench = { email: DEMO_USER, password: secrets.password, visits: VISITS, monthsAhead: MONTHS_AHEAD, posters: POSTERS };
  const proc = await startStepsWindow(workspace.dir('steps'), 'visit-steps.js', bench, service.baseUrl, stops);
  const step = async (name, timeoutMs) => {
    const line = await proc.waitFor(new RegExp(`^STEP (${name}|error:\\S*) `), timeoutMs);
    if (line.startsWith('STEP error:')) throw new Error(`the visit failed: ${line}`);
  };

  await step('sign-in-screen', 30_000);
  await sleep(2000);
  const signIn = treeMemory(proc.child.pid);
  const visits = [];
  for (let visit = 1; visit <= VISITS; visit++) {
    await step(`idle-${visit}`, 300_000);
    visits.push(treeMemory(proc.child.pid));
  }

  const parts = (m) => Object.entries(m.parts).map(([name, p]) => `${name} ${fixed(p.pss)}`).join(', ');
  console.log(`window memory after working visits (MiB, whole process tree):`);
  console.log(`  sign-in screen  PSS ${fixed(signIn.pss)}  RSS ${fixed(signIn.rss)}  (PSS: ${parts(signIn)})`);
  visits.forEach((m, i) => console.log(`  after visit ${String(i + 1).padStart(2)}  PSS ${fixed(m.pss)}  RSS ${fixed(m.rss)}  (PSS: ${parts(m)})`));
  const pss = visits[0].pss / signIn.pss;
  const rss = visits[0].rss / signIn.rss;
  const growth = slope(visits.slice(1).map((m) => m.pss));
  const met = pss <= TARGET && rss <= TARGET && growth <= GROWTH_MIB_PER_VISIT;
  console.log(`  ratio after the first visit: PSS ${fixed(pss, 2)}x, RSS ${fixed(rss, 2)}x (target <= ${TARGET}x)`);
  console.log(`  growth over visits 2-${VISITS}: ${fixed(growth, 2)} MiB PSS per visit (target <= ${GROWTH_MIB_PER_VISIT})`);
  console.log(`  ${met ? 'met' : 'MISSED'}`);
  process.exitCode = met ? 0 : 1;
} finally {
  for (const stop of stops.reverse()) await stop();
  workspace.cleanup();
}
