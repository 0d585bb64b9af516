#!/usr/bin/env node
// Compression of a 60 s 1080p test video (ffmpeg's testsrc and a tone, made
// once in a temporary folder) with video::Tools::Compress into a 1280x720 box
// at quality 23, next to bare ffmpeg given the same arguments (the program
// hands ffmpeg the input as a descriptor; bare ffmpeg gets its path), its
// progress lines read from a pipe as the program reads them. The two
// alternate.
//
//   node bench/video-compress.mjs [--rounds N] [--seconds N]
//
// Exit status 1 when the program takes more than 1.03x.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { fixed, median, runBench, serviceBenchBin } from './lib/service-bench.mjs';

const TARGET = 1.03;
const { values } = parseArgs({ options: { rounds: { type: 'string', default: '3' }, seconds: { type: 'string', default: '60' } } });

const bin = serviceBenchBin();
const dir = mkdtempSync(join(tmpdir(), 'quorvel-bench-compress-'));
try {
  const input = join(dir, 'testsrc-1080p.mp4');
  const d = values.seconds;
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `testsrc=size=1920x1080:rate=30:duration=${d}`,
    '-f', 'lavfi', '-i', `sine=frequency=440:duration=${d}`, '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p',
    '-c:a', 'aac', '-shortest', input]);
  const out = runBench(bin, ['compress', values.rounds, input, dir]);
  const program = median(out.program_s);
  const bare = median(out.bare_s);
  const ratio = program / bare;
  const list = (xs) => xs.map((x) => fixed(x, 2)).join(' ');
  console.log(`compression of a ${d} s 1080p video, ${values.rounds} alternating rounds (median s):`);
  console.log(`  program ${fixed(program, 2)} s  [${list(out.program_s)}]`);
  console.log(`  ffmpeg  ${fixed(bare, 2)} s  [${list(out.bare_s)}]`);
  console.log(`  ratio ${fixed(ratio, 3)}x, target <= ${TARGET}x: ${ratio <= TARGET ? 'met' : 'MISSED'}`);
  process.exitCode = ratio <= TARGET ? 0 : 1;
} finally {
  rmSync(dir, { recursive: true, force: true });
}
