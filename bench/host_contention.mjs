#!/usr/bin/env node
// What saves of one document cost the rest of the service: the time of GET /api/account (a small
// document nobody writes) and of the heartbeat, each on a kept-alive connection of its own, first
// on a quiet host, then while 4 clients save ~5 MiB state documents back to back. Prints medians
// and 90th percentiles; never fails on speed (it does fail when the host answers wrongly).
//
//   PLASTIC_HOST_EXE=path/to/TovinPlasticFactory node bench/host_contention.mjs
//
// BENCH_SAMPLES (default 300) sets how many times each probe is timed per phase; BENCH_WRITERS
// (default 4) how many clients save at once.

import os from 'node:os';
import { generateDataset } from './generate-dataset.mjs';
import { harness } from './host_harness.mjs';

const { startHost, request, Connection, sleep } = harness;

const samples = Number.parseInt(process.env.BENCH_SAMPLES ?? '300', 10);
const writers = Number.parseInt(process.env.BENCH_WRITERS ?? '4', 10);

// The value below which the fraction `q` of `xs` lies (nearest rank).
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];

// A kept-alive connection that times one request after another.
async function prober(host, method, target, expected) {
  const conn = new Connection(host.port);
  await conn.ready;
  const raw = `${method} ${target} HTTP/1.1\r\nHost: ${host.hostHeader}\r\n\r\n`;
  return {
    async time() {
      const start = process.hrtime.bigint();
      conn.write(raw);
      const r = await conn.next({ timeoutMs: 60000 });
      const ms = Number(process.hrtime.bigint() - start) / 1e6;
      if (r?.status !== 200 || r.body.toString() !== expected)
        throw new Error(`${method} ${target} answered ${r?.status} ${r?.body.toString().slice(0, 100)}`);
      return ms;
    },
    close: () => conn.destroy(),
  };
}

// Times the account read and the heartbeat in turn, `samples` times each, a few ms apart.
async function probe(account, heartbeat) {
  const reads = [], beats = [];
  for (let i = 0; i < samples; i++) {
    reads.push(await account.time());
    beats.push(await heartbeat.time());
    await sleep(5);
  }
  return { reads, beats };
}

// A client that saves its own document again and again until told to stop.
async function saver(host, body, running) {
  const conn = new Connection(host.port);
  await conn.ready;
  const head = `POST /api/state HTTP/1.1\r\nHost: ${host.hostHeader}\r\nCookie: ${host.cookie}\r\nContent-Type: application/json\r\nContent-Length: ${body.length}\r\n\r\n`;
  let saves = 0;
  while (running.on) {
    conn.write(head);
    conn.write(body);
    const r = await conn.next({ timeoutMs: 120000 });
    if (r?.status !== 200) throw new Error(`POST /api/state answered ${r?.status} ${r?.body.toString()}`);
    saves++;
  }
  conn.destroy();
  return saves;
}

const host = await startHost();
try {
  // Distinct documents of ~5 MiB in the client's shape, one per saving client.
  const bodies = Array.from({ length: writers }, (_, i) =>
    Buffer.from(JSON.stringify(generateDataset({ seed: 1000 + i, scale: 0.2 }))),
  );
  const accountDoc = '{"name":"করিম","mobile":"01712345678","salt":"S","hash":"H"}';
  if ((await request(host, 'POST', '/api/account', { body: accountDoc })).status !== 200) throw new Error('account not stored');
  const account = await prober(host, 'GET', '/api/account', accountDoc);
  const heartbeat = await prober(host, 'GET', '/api/heartbeat', 'ok');

  await probe(account, heartbeat); // warm-up
  const quiet = await probe(account, heartbeat);

  const running = { on: true };
  const savers = bodies.map((b) => saver(host, b, running));
  await sleep(1000); // every saver under way
  const started = Date.now();
  const busy = await probe(account, heartbeat);
  running.on = false;
  const saves = (await Promise.all(savers)).reduce((a, b) => a + b, 0);
  const seconds = (Date.now() - started) / 1000;
  account.close();
  heartbeat.close();

  const f = (x) => x.toFixed(2).padStart(8);
  const row = (name, xs) => `  ${name.padEnd(32)}${f(quantile(xs, 0.5))}${f(quantile(xs, 0.9))}${f(Math.max(...xs))}`;
  console.log(`host contention bench: ${new Date().toISOString().slice(0, 16)}Z, ${os.cpus().length} cores, ` +
    `load ${os.loadavg().map((x) => x.toFixed(2)).join(' ')}`);
  console.log(`host: ${process.env.PLASTIC_HOST_EXE}`);
  console.log(`${writers} savers, documents of ${(bodies[0].length / 2 ** 20).toFixed(2)} MiB; ` +
    `${saves} saves in ${seconds.toFixed(1)} s while probing (${(saves / seconds).toFixed(1)} saves/s)`);
  console.log(`${samples} samples each, ms:              median     p90     max`);
  console.log(row('quiet: GET /api/account', quiet.reads));
  console.log(row('quiet: GET /api/heartbeat', quiet.beats));
  console.log(row('saving: GET /api/account', busy.reads));
  console.log(row('saving: GET /api/heartbeat', busy.beats));
} finally {
  await host.stop();
}
