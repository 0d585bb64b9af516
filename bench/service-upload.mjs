#!/usr/bin/env node
// Upload of a 1 GiB file to the local content service's presigned URL with
// the api's UploadToPresigned, next to `curl -T` of the same file to a fresh
// presigned URL (same Content-Type, no Expect handshake); the two alternate.
// The bench program also records how far its resident memory rose above its
// size before each upload (VmHWM after a reset of the peak).
//
//   node bench/service-upload.mjs [--rounds N] [--mib N]
//
// Exit status 1 when throughput is below 0.9x curl's or memory grows by more
// than 32 MiB.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { demoService, fixed, median, runBench, serviceBenchBin } from './lib/service-bench.mjs';

const TARGET = 0.9;
const GROWTH_MIB = 32;
const { values } = parseArgs({ options: { rounds: { type: 'string', default: '3' }, mib: { type: 'string', default: '1024' } } });

const bin = serviceBenchBin();
const service = await demoService('upload');
try {
  const file = join(service.workspace.dir('upload'), 'bench-upload.mp4');
  execFileSync('sh', ['-c', `head -c ${Number(values.mib) << 20} /dev/urandom > "$1"`, 'sh', file]);
  const out = runBench(bin, ['upload', service.baseUrl, ...service.account, values.rounds, file]);
  const client = median(out.client_mib_s);
  const curl = median(out.curl_mib_s);
  const growth = Math.max(...out.rss_growth_mib);
  const ratio = client / curl;
  const list = (xs) => xs.map((x) => fixed(x, 0)).join(' ');
  console.log(`upload of ${values.mib} MiB, ${values.rounds} alternating rounds (median MiB/s):`);
  console.log(`  client ${fixed(client, 0)} MiB/s  [${list(out.client_mib_s)}], RSS growth at most ${fixed(growth, 1)} MiB  [${out.rss_growth_mib.map((x) => fixed(x, 1)).join(' ')}]`);
  console.log(`  curl -T ${fixed(curl, 0)} MiB/s  [${list(out.curl_mib_s)}]`);
  const met = ratio >= TARGET && growth <= GROWTH_MIB;
  console.log(`  throughput ratio ${fixed(ratio, 2)}x (target >= ${TARGET}x), RSS growth target <= ${GROWTH_MIB} MiB: ${met ? 'met' : 'MISSED'}`);
  process.exitCode = met ? 0 : 1;
} finally {
  await service.done();
}
