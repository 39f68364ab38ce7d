#!/usr/bin/env node
// What requests that never finish cost the host's memory: the resident size while one chunked
// request sends endless trailer lines or an endless chunk extension, and the virtual size with
// many uploads that announce a 32 MiB body and send nothing of it. Prints figures; never fails on
// them.
//
//   PLASTIC_HOST_EXE=path/to/TovinPlasticFactory node bench/host_memory.mjs
//
// BENCH_FLOOD_MIB (default 64) sets how much each chunked request sends at the most;
// BENCH_UPLOADS (default 300) how many uploads wait at once.

import os from 'node:os';
import { harness } from './host_harness.mjs';

const { startHost, Connection, flood, memoryOf, sleep } = harness;

const MiB = 1024 * 1024;
const floodMiB = Number.parseInt(process.env.BENCH_FLOOD_MIB ?? '64', 10);
const uploads = Number.parseInt(process.env.BENCH_UPLOADS ?? '300', 10);
const mib = (bytes) => (bytes / MiB).toFixed(1);

// Samples the resident size every 20 ms while `work` runs; gives its result and the peak.
async function peakResident(host, work) {
  let peak = memoryOf(host).resident;
  const timer = setInterval(() => {
    peak = Math.max(peak, memoryOf(host).resident);
  }, 20);
  try {
    const result = await work();
    return { result, peak: Math.max(peak, memoryOf(host).resident) };
  } finally {
    clearInterval(timer);
  }
}

const host = await startHost();
try {
  console.log(`host memory bench: ${new Date().toISOString().slice(0, 16)}Z, ${os.cpus().length} cores, ` +
    `load ${os.loadavg().map((x) => x.toFixed(2)).join(' ')}`);
  console.log(`host: ${process.env.PLASTIC_HOST_EXE}`);

  const head = `POST /api/heartbeat HTTP/1.1\r\nHost: ${host.hostHeader}\r\nTransfer-Encoding: chunked\r\n\r\n`;
  const attacks = [
    ['endless trailer lines', head + '1\r\na\r\n0\r\n', `X-T: ${'y'.repeat(1000)}\r\n`],
    ['an endless chunk extension', head + '1;e=', 'a'],
  ];
  console.log(`\nOne chunked request, at most ${floodMiB} MiB sent (resident size, MiB):`);
  console.log('  attack                          sent  answer  idle    peak   after  peak-idle');
  for (const [what, start, piece] of attacks) {
    await sleep(500);
    const idle = memoryOf(host).resident;
    const { result, peak } = await peakResident(host, () => flood(host.port, start, piece, floodMiB * MiB));
    await sleep(500);
    const afterwards = memoryOf(host).resident;
    console.log(`  ${what.padEnd(30)}${mib(result.sent).padStart(6)}  ${String(result.answer?.status ?? 'none').padStart(6)}` +
      `${mib(idle).padStart(6)}${mib(peak).padStart(8)}${mib(afterwards).padStart(8)}${mib(peak - idle).padStart(11)}`);
  }

  console.log(`\n${uploads} uploads announcing 32 MiB, nothing of the body sent (MiB):`);
  await sleep(500);
  const before = memoryOf(host);
  const conns = [];
  for (let i = 0; i < uploads; i++) {
    const c = new Connection(host.port);
    await c.ready;
    c.write(`POST /api/state HTTP/1.1\r\nHost: ${host.hostHeader}\r\nCookie: ${host.cookie}\r\nContent-Length: ${32 * MiB}\r\n\r\n`);
    conns.push(c);
  }
  await sleep(1000);
  const pending = memoryOf(host);
  for (const c of conns) c.destroy();
  console.log('                 virtual  resident');
  console.log(`  before        ${mib(before.virtual).padStart(8)}${mib(before.resident).padStart(10)}`);
  console.log(`  with uploads  ${mib(pending.virtual).padStart(8)}${mib(pending.resident).padStart(10)}`);
} finally {
  await host.stop();
}
