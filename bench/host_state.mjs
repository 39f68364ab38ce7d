#!/usr/bin/env node
// The state document on the host at several sizes of the five-year data set: change lists while
// compactions run, GET right after a change, and the host's resident memory with the document
// loaded and over 100 saves. Prints figures; never fails on them (it stops when an answer is
// wrong, since a figure from a broken run means nothing).
//
//   node bench/host_state.mjs path/to/TovinPlasticFactory [another/TovinPlasticFactory ...]
//
// With several hosts, each scale runs them one after the other, in turns that alternate which
// goes first (BENCH_ROUNDS rounds, default 2), so that both meet the same load of the machine.
// BENCH_SCALES (default "0.2 1 2 4") sets the sizes; BENCH_SAVES (100) the change lists per run.
// Compaction runs after every 20 lists (PLASTIC_COMPACT_AFTER), so that lists meet it often. The
// resident size is read once the background is done (the size steady for 1.5 s).

import { harness } from './host_harness.mjs';
import { generateDataset } from './generate-dataset.mjs';
import { gunzipSync } from 'node:zlib';
import net from 'node:net';

const { startHost, request, Connection, memoryOf, sleep } = harness;

const hosts = process.argv.slice(2);
if (hosts.length === 0) {
  console.error('usage: node bench/host_state.mjs path/to/TovinPlasticFactory [...]');
  process.exit(2);
}
const scales = (process.env.BENCH_SCALES ?? '0.2 1 2 4').split(/\s+/).filter(Boolean).map(Number);
const rounds = Number(process.env.BENCH_ROUNDS ?? '2');
const saves = Number(process.env.BENCH_SAVES ?? '100');
const MiB = 1024 * 1024;
const mib = (b) => (b / MiB).toFixed(1);
const ms = (x) => x.toFixed(1);

function quantile(values, q) {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
}
const median = (v) => quantile(v, 0.5);

/** GET /api/state on a connection of its own: the time until the first byte of the answer and
 *  until its end (the body gathered once, not copied on every piece). */
function timedGet(port, headers = {}) {
  return new Promise((resolve, reject) => {
    const sock = net.connect(port, '127.0.0.1', () => {
      let head = `GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n`;
      for (const [k, v] of Object.entries(headers)) head += `${k}: ${v}\r\n`;
      start = performance.now();
      sock.write(head + '\r\n');
    });
    let start = 0;
    let first = 0;
    const pieces = [];
    sock.on('data', (d) => {
      if (!first) first = performance.now() - start;
      pieces.push(d);
    });
    sock.on('error', reject);
    sock.on('end', () => {
      const whole = performance.now() - start;
      const r = harness.parseResponse(Buffer.concat(pieces));
      if (!r) reject(new Error('GET /api/state: no whole answer'));
      else resolve({ r, first, whole });
    });
  });
}

/** One request on a kept-alive connection; resolves with the answer and its time in ms. */
async function timed(conn, port, method, target, body, headers = {}) {
  let head = `${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n`;
  for (const [k, v] of Object.entries(headers)) head += `${k}: ${v}\r\n`;
  if (body !== undefined) head += `Content-Length: ${Buffer.byteLength(body)}\r\n`;
  const start = performance.now();
  conn.write(body === undefined ? head + '\r\n' : Buffer.concat([Buffer.from(head + '\r\n'), Buffer.from(body)]));
  const r = await conn.next({ timeoutMs: 120000 });
  return { r, time: performance.now() - start };
}

/** Waits until the background work is done: the resident size steady (within 1 %) for 1.5 s,
 *  30 s at the most. Gives that size. */
async function steadyResident(host) {
  const end = Date.now() + 30000;
  let last = memoryOf(host).resident;
  let steadySince = Date.now();
  while (Date.now() < end) {
    await sleep(250);
    const now = memoryOf(host).resident;
    if (Math.abs(now - last) > last * 0.01) steadySince = Date.now();
    last = now;
    if (Date.now() - steadySince >= 1500) break;
  }
  return last;
}

async function runOnce(exe, text, doc) {
  const host = await startHost({ exe, env: { PLASTIC_COMPACT_AFTER: '20' } });
  try {
    const idle = memoryOf(host).resident;
    const stored = await request(host, 'POST', '/api/state', { body: text });
    if (stored.status !== 200) throw new Error(`POST /api/state answered ${stored.status}`);
    let version = Number(stored.headers['x-state-version']);
    // The background joins the text, compresses it and builds the tree: then the document is
    // "loaded". One list makes sure the tree is there.
    const conn = new Connection(host.port);
    await conn.ready;
    const expense = (i) => ({ id: `E-bench-${i}`, date: '2026-12-15', category: 'বিদ্যুৎ', amount: 100 + i, note: 'বেঞ্চ' });
    const list = (i) => JSON.stringify({ base: version, changes: [{ op: 'put', collection: 'expenses', record: expense(i) }] });
    let answer = await timed(conn, host.port, 'POST', '/api/state/changes', list(-1));
    if (answer.r.status !== 200) throw new Error(`a change list answered ${answer.r.status}`);
    version = Number(answer.r.headers['x-state-version']);
    const loaded = await steadyResident(host);

    // Change lists back to back (10 ms apart), compactions among them.
    let peak = loaded;
    const sampler = setInterval(() => (peak = Math.max(peak, memoryOf(host).resident)), 20);
    const times = [];
    for (let i = 0; i < saves; i++) {
      answer = await timed(conn, host.port, 'POST', '/api/state/changes', list(i));
      if (answer.r.status !== 200) throw new Error(`a change list answered ${answer.r.status}`);
      version = Number(answer.r.headers['x-state-version']);
      times.push(answer.time);
      if (process.env.BENCH_VERBOSE && answer.time > 20) console.log(`      list ${i}: ${ms(answer.time)} ms`);
      await sleep(10);
    }
    const afterSaves = await steadyResident(host);

    // GET at once after a change: until the whole answer has arrived, gzip accepted.
    const gets = [];
    for (let i = 0; i < 5; i++) {
      answer = await timed(conn, host.port, 'POST', '/api/state/changes', list(saves + i));
      version = Number(answer.r.headers['x-state-version']);
      const got = await timedGet(host.port, { 'Accept-Encoding': 'gzip' });
      if (Number(got.r.headers['x-state-version']) < version) throw new Error('a GET after a change named an older version');
      const body = got.r.headers['content-encoding'] === 'gzip' ? gunzipSync(got.r.body) : got.r.body;
      if (!body.includes(`E-bench-${saves + i}`)) throw new Error('a GET after a change lacks it');
      gets.push(got);
      await sleep(500);
    }
    clearInterval(sampler);
    conn.destroy();
    return { idle, loaded, afterSaves, peak, times, gets };
  } finally {
    await host.stop();
  }
}

console.log(`host state bench: ${new Date().toISOString()}, load average at the start ${(await import('node:os')).loadavg().map((x) => x.toFixed(1)).join(' ')}`);
for (const scale of scales) {
  const doc = generateDataset({ scale });
  const text = JSON.stringify(doc);
  console.log(`\nscale ${scale}: ${mib(Buffer.byteLength(text))} MiB document, ${saves} change lists 10 ms apart, compaction after every 20`);
  const results = new Map(hosts.map((h) => [h, []]));
  for (let round = 0; round < rounds; round++) {
    const order = round % 2 ? [...hosts].reverse() : hosts;
    for (const exe of order) results.get(exe).push(await runOnce(exe, text, doc));
  }
  for (const exe of hosts) {
    const runs = results.get(exe);
    const all = runs.flatMap((r) => r.times);
    const size = Buffer.byteLength(text);
    console.log(`  ${exe}`);
    console.log(`    change list ms: median ${ms(median(all))}, p99 ${ms(quantile(all, 0.99))}, max ${ms(Math.max(...all))} (${all.length} lists)`);
    const gets = runs.flatMap((r) => r.gets);
    console.log(`    GET right after a change (gzip accepted), ms: first byte median ${ms(median(gets.map((g) => g.first)))}, ` +
      `whole answer median ${ms(median(gets.map((g) => g.whole)))}, ${gets.filter((g) => g.r.headers['content-encoding'] === 'gzip').length} of ${gets.length} compressed`);
    for (const r of runs)
      console.log(`    resident MiB: idle ${mib(r.idle)}, loaded ${mib(r.loaded)} (${(r.loaded / size).toFixed(2)}x the document), ` +
        `after ${saves} saves ${mib(r.afterSaves)} (${r.afterSaves >= r.loaded ? '+' : ''}${mib(r.afterSaves - r.loaded)}), peak ${mib(r.peak)}`);
  }
}
console.log(`\nload average at the end ${(await import('node:os')).loadavg().map((x) => x.toFixed(1)).join(' ')}`);
