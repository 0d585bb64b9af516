#!/usr/bin/env node
// 40 concurrent calls through one api Client whose access token the service
// no longer takes: a loopback proxy in the bench program answers 401 to that
// token and counts the refresh calls it passes on. Every call must be
// answered, with exactly one refresh.
//
//   node bench/service-refresh.mjs [--calls N] [--runs N]
import { parseArgs } from 'node:util';
import { demoService, runBench, serviceBenchBin } from './lib/service-bench.mjs';

const { values } = parseArgs({ options: { calls: { type: 'string', default: '40' }, runs: { type: 'string', default: '5' } } });

const bin = serviceBenchBin();
const service = await demoService('refresh');
try {
  let good = 0;
  console.log(`${values.calls} concurrent calls with an expired access token, ${values.runs} runs:`);
  for (let run = 1; run <= Number(values.runs); run++) {
    const out = runBench(bin, ['refresh', service.baseUrl, ...service.account, values.calls]);
    const ok = out.answered[0] === out.calls[0] && out.refreshes[0] === 1 && out.logged_out[0] === 0;
    if (ok) good++;
    const error = out.first_error ? `, first error "${out.first_error.join(' ')}"` : '';
    console.log(`  run ${run}: answered ${out.answered[0]}/${out.calls[0]}, 401s ${out.rejected[0]}, refreshes ${out.refreshes[0]}, ` +
      `signed out ${out.logged_out[0] ? 'yes' : 'no'}${error}: ${ok ? 'met' : 'MISSED'}`);
  }
  console.log(`  target all answered, one refresh: ${good === Number(values.runs) ? 'met' : 'MISSED'} in ${good}/${values.runs} runs`);
  process.exitCode = good === Number(values.runs) ? 0 : 1;
} finally {
  await service.done();
}
