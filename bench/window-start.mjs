#!/usr/bin/env node
// Window start to interactive: the program up to its sign-in screen, next to
// a bare GTK + WebKitGTK window showing a page of the same size from memory
// (bench/bare-window.c). Both print the same READY line when their page has
// painted; the two alternate, one start of each first to warm the caches.
//
//   node bench/window-start.mjs [--runs N] [--bare-no-sandbox] [--bare-no-compositing]
//
// Uses the binaries of build/ (BUILD names another folder, QUORVEL_BIN
// another program). Exit status 1 when the program takes more than 1.15x.
import { parseArgs } from 'node:util';
import { bareArgs, bareSetupArgs, bareSetupOptions, bareWindowBin, fixed, median, pageSizes, quorvelBin, startDisplay, startWindow } from './lib/window.mjs';

const TARGET = 1.15;
const { values } = parseArgs({ options: { runs: { type: 'string', default: '10' }, ...bareSetupOptions } });
const RUNS = Number(values.runs);

const sides = {
  quorvel: { file: quorvelBin, args: ['--bench-ready', '--quit-after=0', '--timeout=60000'] },
  bare: {
    file: bareWindowBin(),
    args: [...bareArgs(pageSizes()), ...bareSetupArgs(values), '--quit-after=0', '--timeout=60000'],
  },
};

async function once(side, env) {
  const { file, args } = sides[side];
  const { proc, ttiMs, wallMs } = await startWindow(file, args, env);
  const { code } = await proc.exited;
  if (code !== 0) throw new Error(`${side} ended with ${code}: ${proc.stderr()}`);
  return { ttiMs, wallMs };
}

const display = await startDisplay();
try {
  const times = { quorvel: [], bare: [] };
  for (let run = 0; run <= RUNS; run++) {
    for (const side of run % 2 ? ['bare', 'quorvel'] : ['quorvel', 'bare']) {
      const t = await once(side, display.env);
      if (run > 0) times[side].push(t); // the first of each warms the caches
    }
  }
  const tti = (side) => median(times[side].map((t) => t.ttiMs));
  const wall = (side) => median(times[side].map((t) => t.wallMs));
  const ratio = tti('quorvel') / tti('bare');
  console.log(`window start to interactive, ${RUNS} alternating runs each (median ms since exec):`);
  for (const side of ['quorvel', 'bare']) {
    const all = times[side].map((t) => t.ttiMs).join(' ');
    console.log(`  ${side.padEnd(8)} tti ${fixed(tti(side), 0)} ms (seen from outside ${fixed(wall(side), 0)} ms)  [${all}]`);
  }
  console.log(`  ratio ${fixed(ratio, 2)}x (outside ${fixed(wall('quorvel') / wall('bare'), 2)}x), target <= ${TARGET}x: ${ratio <= TARGET ? 'met' : 'MISSED'}`);
  process.exitCode = ratio <= TARGET ? 0 : 1;
} finally {
  await display.stop();
}
