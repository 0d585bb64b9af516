// What the service-side benchmarks share: the bench program (service-bench.cpp,
// compiled into the build folder against the program's own libraries), the
// local content service with the demo data, and reading what the program
// measured.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { buildDir, root, serviceBin } from './window.mjs';

export { fixed, median } from './window.mjs';

const mtime = (path) => {
  try {
    return statSync(path).mtimeMs;
  } catch {
    return -1;
  }
};

const LIBS = ['src/api/libquorvel_api.a', 'src/video/libquorvel_video.a', 'src/system/libquorvel_system.a', 'src/common/libquorvel_common.a'];

/** The bench program, rebuilt when it or the libraries it measures are newer. */
export function serviceBenchBin() {
  execFileSync('cmake', ['--build', buildDir, '--target', 'quorvel_api', 'quorvel_video'], { stdio: 'inherit' });
  const source = join(root, 'bench/service-bench.cpp');
  const bin = join(buildDir, 'bench/service-bench');
  const libs = LIBS.map((lib) => join(buildDir, lib));
  if (Math.max(mtime(source), ...libs.map(mtime)) > mtime(bin)) {
    mkdirSync(join(buildDir, 'bench'), { recursive: true });
    const httplib = execFileSync('pkg-config', ['--cflags', '--libs', 'cpp-httplib'], { encoding: 'utf8' }).trim().split(/\s+/);
    execFileSync('c++', ['-std=c++23', '-O2', '-g', '-I', join(root, 'src'), '-o', bin, source, ...libs,
      ...httplib, '-lcurl', '-lcrypto', '-pthread'], { stdio: 'inherit' });
  }
  return bin;
}

/** Runs one mode of the bench program; its `key value...` lines as an object of arrays. */
export function runBench(bin, args) {
  const run = spawnSync(bin, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'], maxBuffer: 1 << 20 });
  if (run.status !== 0) throw new Error(`service-bench ${args[0]} ended with ${run.status}`);
  const out = {};
  for (const line of run.stdout.trim().split('\n')) {
    const [key, ...values] = line.split(' ');
    out[key] = values.map((v) => (Number.isNaN(Number(v)) ? v : Number(v)));
  }
  return out;
}

/** The local content service with the demo data, in a folder of its own; `done()` stops it and removes the folder. */
export async function demoService(name) {
  process.env.QUORVEL_SERVICE_BIN ??= serviceBin;
  const { DEMO_USER, makeDemoSecrets, makeWorkspace, startService } = await import('../../tests/e2e/harness.mjs');
  const workspace = makeWorkspace(`bench-${name}`);
  const secrets = makeDemoSecrets();
  try {
    const service = await startService(workspace, secrets);
    return {
      baseUrl: service.baseUrl,
      account: [DEMO_USER, secrets.password],
      workspace,
      async done() {
        await service.stop();
        workspace.cleanup();
      },
    };
  } catch (error) {
    workspace.cleanup();
    throw error;
  }
}
