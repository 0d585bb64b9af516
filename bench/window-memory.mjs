#!/usr/bin/env node
// Memory of the window's whole process tree (the program with its WebKit web
// and network processes and their sandboxes), PSS and RSS 2 s after READY on
// the sign-in screen, next to the bare window of bench/bare-window.c showing
// a page of the same size. The two alternate.
//
//   node bench/window-memory.mjs [--runs N] [--bare-no-sandbox] [--bare-no-compositing]
//
// Uses the binaries of build/ (BUILD names another folder, QUORVEL_BIN
// another program). Exit status 1 when the program's PSS or RSS is more than
// 1.05x the bare window's.
import { parseArgs } from 'node:util';
import { bareArgs, bareSetupArgs, bareSetupOptions, bareWindowBin, fixed, median, pageSizes, quorvelBin, sleep, startDisplay, startWindow, treeMemory } from './lib/window.mjs';

const TARGET = 1.05;
const SETTLE_MS = 2000;
const { values } = parseArgs({ options: { runs: { type: 'string', default: '5' }, ...bareSetupOptions } });
const RUNS = Number(values.runs);

const sides = {
  quorvel: { file: quorvelBin, args: ['--bench-ready', '--timeout=60000'] },
  bare: { file: bareWindowBin(), args: [...bareArgs(pageSizes()), ...bareSetupArgs(values), '--timeout=60000'] },
};

async function once(side, env) {
  const { file, args } = sides[side];
  const { proc } = await startWindow(file, args, env);
  await sleep(SETTLE_MS);
  const memory = treeMemory(proc.child.pid);
  await proc.stop();
  return memory;
}

const display = await startDisplay();
try {
  const seen = { quorvel: [], bare: [] };
  for (let run = 0; run <= RUNS; run++) {
    for (const side of run % 2 ? ['bare', 'quorvel'] : ['quorvel', 'bare']) {
      const m = await once(side, display.env);
      if (run > 0) seen[side].push(m); // the first of each warms the caches
    }
  }
  const med = (side, pick) => median(seen[side].map(pick));
  console.log(`window memory on the sign-in screen, ${RUNS} alternating runs each (median MiB, whole process tree):`);
  for (const side of ['quorvel', 'bare']) {
    const names = [...new Set(seen[side].flatMap((m) => Object.keys(m.parts)))].sort();
    const parts = names.map((n) => `${n} ${fixed(med(side, (m) => m.parts[n]?.pss ?? 0))}`).join(', ');
    console.log(`  ${side.padEnd(8)} PSS ${fixed(med(side, (m) => m.pss))}  RSS ${fixed(med(side, (m) => m.rss))}  (PSS by process: ${parts})`);
  }
  const pss = med('quorvel', (m) => m.pss) / med('bare', (m) => m.pss);
  const rss = med('quorvel', (m) => m.rss) / med('bare', (m) => m.rss);
  const met = pss <= TARGET && rss <= TARGET;
  console.log(`  ratio PSS ${fixed(pss, 2)}x, RSS ${fixed(rss, 2)}x, target <= ${TARGET}x: ${met ? 'met' : 'MISSED'}`);
  process.exitCode = met ? 0 : 1;
} finally {
  await display.stop();
}
