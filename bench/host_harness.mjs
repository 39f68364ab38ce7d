// The black-box tests' harness (tests/http/harness.js) for the benchmarks, on the host named by
// PLASTIC_HOST_EXE or, without it, the host of the native preset's build (build/native).
import path from 'node:path';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
process.env.PLASTIC_HOST_EXE ??= path.join(here, '..', 'build', 'native', 'host', 'TovinPlasticFactory');
if (!existsSync(process.env.PLASTIC_HOST_EXE)) {
  console.error(`no host executable at ${process.env.PLASTIC_HOST_EXE}: build it, or set PLASTIC_HOST_EXE`);
  process.exit(2);
}

// The harness reads PLASTIC_HOST_EXE when it loads, so it comes in after the default is set.
export const harness = await import('../tests/http/harness.js');
