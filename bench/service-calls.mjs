#!/usr/bin/env node
// 1,000 sequential service calls through the api Client (signed in, against
// the local content service), next to the same requests (URL and headers)
// sent with bare libcurl on one kept-alive connection. Rounds of each side
// alternate after one of each to warm up; each side's figure is the median
// round.
//
//   node bench/service-calls.mjs [--rounds N] [--calls N]
//
// Exit status 1 when the client takes more than 1.2x.
import { parseArgs } from 'node:util';
import { demoService, fixed, median, runBench, serviceBenchBin } from './lib/service-bench.mjs';

const TARGET = 1.2;
const { values } = parseArgs({ options: { rounds: { type: 'string', default: '7' }, calls: { type: 'string', default: '1000' } } });

const bin = serviceBenchBin();
const service = await demoService('calls');
try {
  const out = runBench(bin, ['calls', service.baseUrl, ...service.account, values.rounds, values.calls]);
  const client = median(out.client_s);
  const raw = median(out.raw_s);
  const ratio = client / raw;
  console.log(`${values.calls} sequential calls (GET /brands/), ${values.rounds} alternating rounds (median s per round):`);
  console.log(`  client  ${fixed(client, 3)} s  [${out.client_s.map((s) => fixed(s, 3)).join(' ')}]`);
  console.log(`  libcurl ${fixed(raw, 3)} s  [${out.raw_s.map((s) => fixed(s, 3)).join(' ')}]`);
  console.log(`  ratio ${fixed(ratio, 2)}x, target <= ${TARGET}x: ${ratio <= TARGET ? 'met' : 'MISSED'}`);
  process.exitCode = ratio <= TARGET ? 0 : 1;
} finally {
  await service.done();
}
