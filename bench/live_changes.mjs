#!/usr/bin/env node
// Live changes under load: 20 writers each send 5 change lists a second for 60 s, every list on
// the version of the writer's own last answer (so most are on an older version than the host's
// and go through the collision check), while 10 windows listen on /api/events. All on the
// five-year data set. Prints what the windows heard (every version once and in order, the same
// messages everywhere, the document they rebuild from them equal to the host's), how long a
// change took from its POST to each window, and the host's resident memory before and after.
// Never fails on speed; stops with an error when a change is lost, doubled or answered wrongly.
//
//   PLASTIC_HOST_EXE=path/to/TovinPlasticFactory node bench/live_changes.mjs
//
// BENCH_WRITERS (20), BENCH_RATE (lists a second per writer, 5), BENCH_SECONDS (60) and
// BENCH_SOCKETS (10) change the load.

import WebSocket from 'ws';
import { generateDataset } from './generate-dataset.mjs';
import { harness } from './host_harness.mjs';

const { startHost, request, Connection, memoryOf, sleep, waitFor } = harness;

const writers = Number(process.env.BENCH_WRITERS ?? 20);
const rate = Number(process.env.BENCH_RATE ?? 5);
const seconds = Number(process.env.BENCH_SECONDS ?? 60);
const sockets = Number(process.env.BENCH_SOCKETS ?? 10);

const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];
const mib = (bytes) => (bytes / 1048576).toFixed(1);
const fail = (why) => {
  throw new Error(why);
};

// The client's own rules for a change list (upsert, remove by String(id), the settings).
function applyChanges(doc, changes) {
  for (const c of changes) {
    if (c.op === 'settings') doc.settings = c.settings;
    else if (c.op === 'put') {
      const list = doc[c.collection];
      const at = list.findIndex((r) => r && r.id === c.record.id);
      if (at >= 0) list[at] = c.record;
      else list.unshift(c.record);
    } else {
      doc[c.collection] = doc[c.collection].filter((r) => !(r && String(r.id) === String(c.id)));
    }
  }
}

function listen(host) {
  const ws = new WebSocket(`ws://${host.hostHeader}/api/events`, {
    origin: `http://${host.hostHeader}`,
    headers: { Cookie: host.cookie },
  });
  const socket = { ws, texts: [], versions: [], heardAt: new Map(), closed: null };
  ws.on('message', (data) => {
    const text = data.toString();
    const m = JSON.parse(text);
    socket.texts.push(text);
    socket.versions.push(m.version);
    socket.heardAt.set(m.version, performance.now());
  });
  ws.on('close', (code) => (socket.closed = code));
  return new Promise((resolve, reject) => {
    ws.once('open', () => resolve(socket));
    ws.once('error', reject);
  });
}

// One writer on a kept-alive connection: a new sale, then edits of it, each list on the version
// of its own last answer.
async function writer(host, w, start, base, sentAt, until) {
  const conn = new Connection(host.port);
  await conn.ready;
  const stats = { applied: [], refused: {} };
  let n = 0;
  let saleId = null;
  const gap = 1000 / rate;
  let next = performance.now();
  while (performance.now() < until) {
    n += 1;
    const record = saleId === null || n % 4 === 1
      ? { id: (saleId = `W${w}-S${n}`), invoice: `W${w}-${n}`, date: '2026-12-18', qty: n, rate: 12.5, total: 12.5 * n }
      : { id: saleId, invoice: `W${w}-${saleId.split('S')[1]}`, date: '2026-12-18', qty: n, rate: 12.5, total: 12.5 * n };
    const body = JSON.stringify({ base, changes: [{ op: 'put', collection: 'sales', record }] });
    const sent = performance.now();
    conn.write(`POST /api/state/changes HTTP/1.1\r\nHost: ${host.hostHeader}\r\nCookie: ${host.cookie}\r\n` +
      `Content-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`);
    const r = await conn.next({ timeoutMs: 60000 });
    if (!r) fail(`writer ${w}: the connection closed`);
    if (r.status === 200) {
      const v = JSON.parse(r.body.toString()).version;
      stats.applied.push(v);
      sentAt.set(v, sent);
      base = v;
    } else {
      const why = JSON.parse(r.body.toString()).error;
      stats.refused[why] = (stats.refused[why] ?? 0) + 1;
    }
    next += gap;
    const wait = next - performance.now();
    if (wait > 0) await sleep(wait);
  }
  conn.destroy();
  return stats;
}

const started = performance.now();
const doc = generateDataset({ scale: 1 });
const text = JSON.stringify(doc);
console.log(`data set: five years, ${doc.sales.length} sales, ${mib(Buffer.byteLength(text))} MiB`);
const host = await startHost();
try {
  const saved = await request(host, 'POST', '/api/state', { body: text });
  if (saved.status !== 200) fail(`the data set was not saved: ${saved.status}`);
  const start = Number(saved.headers['x-state-version']);
  // The first change list brings the tree in memory; the figures start after it.
  await sleep(2000);
  const listeners = [];
  for (let i = 0; i < sockets; i++) listeners.push(await listen(host));
  const before = memoryOf(host).resident;

  const sentAt = new Map();
  const until = performance.now() + seconds * 1000;
  const results = await Promise.all(
    Array.from({ length: writers }, (_, w) => writer(host, w, start, start, sentAt, until)));
  const applied = results.flatMap((r) => r.applied);
  const refused = {};
  for (const r of results) for (const [k, v] of Object.entries(r.refused)) refused[k] = (refused[k] ?? 0) + v;
  const last = start + applied.length;
  const heardAll = await waitFor(() => listeners.every((s) => s.versions.at(-1) >= last), 30000, 50);
  const after = memoryOf(host).resident;

  // Every version once and in order, on every socket, the same messages.
  if (new Set(applied).size !== applied.length) fail('a version was answered twice');
  if (!heardAll) fail('a window did not hear every version');
  const expected = Array.from({ length: applied.length }, (_, i) => start + 1 + i);
  for (const [i, s] of listeners.entries()) {
    if (s.closed !== null) fail(`window ${i} was closed (${s.closed})`);
    if (s.versions.join() !== expected.join()) fail(`window ${i} heard versions out of order, twice or not at all`);
    if (s.texts.join('\n') !== listeners[0].texts.join('\n')) fail(`window ${i} heard other messages`);
  }
  // The document a window rebuilds from what it heard is the host's.
  const rebuilt = JSON.parse(text);
  for (const t of listeners[0].texts) applyChanges(rebuilt, JSON.parse(t).changes);
  const hostDoc = (await request(host, 'GET', '/api/state')).body.toString();
  const same = JSON.stringify(rebuilt) === hostDoc;
  if (!same) fail('the document rebuilt from the messages differs from the host\'s');

  const delays = [];
  for (const s of listeners) for (const [v, at] of s.heardAt) if (sentAt.has(v)) delays.push(at - sentAt.get(v));
  await sleep(12000);  // the journal written out, the texts of old versions freed
  const settled = memoryOf(host).resident;

  console.log(`writers ${writers} × ${rate} lists/s for ${seconds} s, ${sockets} windows listening`);
  console.log(`lists applied        ${applied.length} (${(applied.length / seconds).toFixed(1)}/s), refused ${JSON.stringify(refused)}`);
  console.log(`versions heard       every window ${expected.length} of ${expected.length}, each once and in order; messages identical`);
  console.log(`document rebuilt     equal to the host's (${mib(hostDoc.length)} MiB)`);
  console.log(`POST → window        median ${quantile(delays, 0.5).toFixed(1)} ms, p90 ${quantile(delays, 0.9).toFixed(1)} ms, p99 ${quantile(delays, 0.99).toFixed(1)} ms, max ${Math.max(...delays).toFixed(1)} ms (${delays.length} messages)`);
  console.log(`host RSS             ${mib(before)} MiB before, ${mib(after)} MiB at the end (+${mib(after - before)}), ${mib(settled)} MiB 12 s later`);
  console.log(`took ${((performance.now() - started) / 1000).toFixed(0)} s`);
  for (const s of listeners) s.ws.close();
} finally {
  await host.stop();
}
