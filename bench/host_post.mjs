#!/usr/bin/env node
// Saving a large state document: end-to-end time of POST /api/state with a ~20 MB document,
// against writing the same bytes to a temporary file in the same folder, flushing it (open, write,
// fsync, close) and renaming it over the previous copy, and the time to GET the stored document
// back. Saves are timed both with and without the hourly snapshot of the replaced document; a
// forced snapshot (POST /api/snapshots) is timed too, and the snapshot sizes of this document and
// of the five-year data set (generate-dataset.mjs) are printed. Prints figures; never fails on
// speed (it does fail when the host answers wrongly).
//
//   node bench/host_post.mjs [path/to/TovinPlasticFactory]
//
// BENCH_RUNS (default 10) sets how many timed runs each median is taken over.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { defaultSettings } from '../client/domain/document.js';
import { generateDataset } from './generate-dataset.mjs';

const scriptDir = path.dirname(fileURLToPath(import.meta.url));
const hostExe = path.resolve(
  process.argv[2] ?? path.join(scriptDir, '..', 'build', 'native', 'host', 'TovinPlasticFactory'),
);
const runs = Number.parseInt(process.env.BENCH_RUNS ?? '10', 10);

// ---------------------------------------------------------------------------------------------
// The document: the client's shape (version, settings, thirteen collections) at the size of a
// factory that has used the app for years, with photos and a logo as base64 data URLs. A seeded
// generator makes every run post the same bytes.

function generator(seed) {
  let s = seed >>> 0 || 1;
  const next = () => {
    // xorshift32
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s;
  };
  return {
    int: (lo, hi) => lo + (next() % (hi - lo + 1)),
    pick: (list) => list[next() % list.length],
    bytes(n) {
      const b = Buffer.allocUnsafe(n);
      for (let i = 0; i < n; i += 4) b.writeUInt32LE(next(), Math.min(i, n - 4));
      return b;
    },
  };
}

// A data URL whose base64 text is about `chars` long; image bytes do not compress, nor do these.
function dataUrl(rng, type, chars) {
  return `data:${type};base64,${rng.bytes(Math.floor((chars * 3) / 4)).toString('base64')}`;
}

const FIRST = ['মোঃ', 'আব্দুল', 'রফিকুল', 'সুমন', 'জাহিদ', 'নাসির', 'কামরুল', 'শফিক', 'তানভীর',
  'রাশেদ', 'মাহমুদ', 'আরিফ', 'ফারুক', 'সেলিম', 'হাসান', 'নুসরাত', 'সাবরিনা', 'ফাতেমা'];
const LAST = ['ইসলাম', 'আহমেদ', 'হোসেন', 'করিম', 'রহমান', 'উদ্দিন', 'চৌধুরী', 'মিয়া', 'খান',
  'সরকার', 'তালুকদার', 'বেগম'];
const SHOPS = ['প্লাস্টিক হাউস', 'হোমওয়্যার', 'ট্রেডার্স', 'এন্টারপ্রাইজ', 'স্টোর', 'বিতান'];
const PLACES = ['সিলেট', 'মৌলভীবাজার', 'হবিগঞ্জ', 'সুনামগঞ্জ', 'ঢাকা', 'নারায়ণগঞ্জ', 'চট্টগ্রাম',
  'কুমিল্লা', 'বিসিক শিল্প নগরী, সিলেট'];
const GOODS = ['প্লাস্টিক বালতি', 'প্লাস্টিক বোতল', 'প্লাস্টিক পাইপ', 'প্লাস্টিক চেয়ার', 'মগ',
  'গামলা', 'জগ', 'টিফিন বক্স', 'ঝুড়ি', 'ড্রাম'];
const NOTES = ['', '', '', 'বাকি আদায়', 'জরুরি ডেলিভারি', 'গ্রাইন্ডিংয়ে পাঠানো', 'মাসিক চুক্তি'];

function buildDocument() {
  const rng = generator(20261215);
  const person = () => `${rng.pick(FIRST)} ${rng.pick(LAST)}`;
  const date = () => `202${rng.int(3, 6)}-${String(rng.int(1, 12)).padStart(2, '0')}-${String(
    rng.int(1, 28),
  ).padStart(2, '0')}`;
  const phone = () => `01${rng.int(3, 9)}${String(rng.int(0, 99999999)).padStart(8, '0')}`;
  const list = (n, make) => Array.from({ length: n }, (_, i) => make(i + 1));

  const materials = list(40, (i) => ({ id: `RM-${i}`, code: `RM-${i}`, name: `PP Granules ${i}`,
    category: 'Polypropylene', unit: 'কেজি', openingStock: rng.int(100, 5000), minStock: 250,
    color: 'Natural', note: rng.pick(NOTES) }));
  const suppliers = list(150, (i) => ({ id: `SP-${i}`, name: `মেসার্স ${person()} ${rng.pick(SHOPS)}`,
    phone: phone(), address: rng.pick(PLACES), type: 'PP/HDPE', note: rng.pick(NOTES) }));
  const customers = list(900, (i) => ({ id: `C-${i}`, name: `${person()} ${rng.pick(SHOPS)}`,
    phone: phone(), address: rng.pick(PLACES), note: rng.pick(NOTES) }));
  const products = list(60, (i) => ({ id: `PR-${i}`, code: `P-${i}`,
    name: `${rng.int(1, 50)} লিটার ${rng.pick(GOODS)}`, category: rng.pick(GOODS), unit: 'পিস',
    openingStock: rng.int(0, 900), minStock: 50, salePrice: rng.int(20, 900),
    photo: dataUrl(rng, 'image/webp', 120 * 1024), note: rng.pick(NOTES) }));
  const machines = list(12, (i) => ({ id: `MC-${i}`, code: `IM-${i}`,
    name: `Injection Molding Machine-${i}`, type: 'Injection', model: 'HXF-180',
    capacity: '180 Ton', status: 'চালু', lastService: date(), nextService: date(), note: '' }));
  const workers = list(120, (i) => ({ id: `W-${i}`, code: `EMP-${i}`, name: person(),
    role: 'মেশিন অপারেটর', phone: phone(), salary: rng.int(12000, 40000), joinDate: date(),
    shift: rng.pick(['দিন', 'রাত']), status: 'চালু', note: rng.pick(NOTES) }));
  const purchases = list(3000, (i) => {
    const m = rng.pick(materials), sp = rng.pick(suppliers), qty = rng.int(10, 900),
      rate = rng.int(90, 400);
    return { id: `PU-${i}`, invoice: `RP-${1000 + i}`, date: date(), materialId: m.id,
      material: m.name, supplierId: sp.id, supplier: sp.name, qty, unit: 'কেজি', rate,
      total: qty * rate, paid: rng.int(0, qty * rate), note: rng.pick(NOTES) };
  });
  const production = list(7500, (i) => {
    const p = rng.pick(products), mc = rng.pick(machines), m = rng.pick(materials);
    return { id: `PB-${i}`, batchNo: `BT-${i}`, date: date(), productId: p.id, product: p.name,
      machineId: mc.id, machine: mc.name, materialId: m.id, material: m.name,
      rawUsed: rng.int(10, 400), producedQty: rng.int(50, 2000), rejectQty: rng.int(0, 40),
      wasteQty: rng.int(0, 20) / 2, shift: rng.pick(['দিন', 'রাত']), operator: person(),
      note: rng.pick(NOTES) };
  });
  const quality = list(3000, (i) => {
    const p = rng.pick(products);
    return { id: `Q-${i}`, date: date(), batchNo: `BT-${rng.int(1, production.length)}`, productId: p.id,
      product: p.name, weight: rng.int(20, 900), thickness: `${rng.int(5, 40) / 10} mm`,
      color: 'Blue', result: rng.pick(['পাস', 'পাস', 'পাস', 'ফেল']), inspector: 'QC-01',
      note: rng.pick(NOTES) };
  });
  const waste = list(2500, (i) => ({ id: `WS-${i}`, date: date(), batchNo: `BT-${rng.int(1, production.length)}`,
    type: rng.pick(['Runner/Scrap', 'Reject']), material: rng.pick(['PP', 'HDPE']),
    qty: rng.int(1, 40), recycledQty: rng.int(0, 30), unit: 'কেজি', note: rng.pick(NOTES) }));
  const sales = list(13000, (i) => {
    const p = rng.pick(products), c = rng.pick(customers), qty = rng.int(1, 500),
      rate = p.salePrice;
    return { id: `S-${i}`, invoice: `PL-${String(i).padStart(5, '0')}`, date: date(),
      productId: p.id, product: p.name, customerId: c.id, customer: c.name, qty, unit: 'পিস',
      rate, total: qty * rate, paid: rng.int(0, qty * rate), note: rng.pick(NOTES) };
  });
  const payments = list(7000, (i) => {
    const c = rng.pick(customers);
    return { id: `PAY-${i}`, date: date(), type: 'customer', partyId: c.id, party: c.name,
      amount: rng.int(100, 90000), method: rng.pick(['ক্যাশ', 'বিকাশ', 'ব্যাংক']),
      note: rng.pick(NOTES) };
  });
  const expenses = list(5000, (i) => ({ id: `X-${i}`, date: date(),
    category: rng.pick(['বিদ্যুৎ', 'শ্রমিক', 'পরিবহন', 'মেরামত']), title: 'মেশিন বিদ্যুৎ বিল',
    amount: rng.int(100, 50000), note: rng.pick(NOTES) }));

  return {
    version: 1,
    settings: { ...defaultSettings(), logo: dataUrl(rng, 'image/png', 150 * 1024) },
    materials, suppliers, customers, purchases, products, machines, workers, production, quality,
    waste, sales, payments, expenses,
  };
}

// ---------------------------------------------------------------------------------------------
// Running the host.

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// The owner's session once signed in: every request carries it.
let session = null;

function request(agent, port, method, target, body) {
  return new Promise((resolve, reject) => {
    const headers = { Host: `127.0.0.1:${port}` };
    if (session) headers.Cookie = session;
    if (body) {
      headers['Content-Type'] = 'application/json';
      headers['Content-Length'] = body.length;
    }
    const req = http.request({ host: '127.0.0.1', port, method, path: target, headers, agent },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
        res.on('error', reject);
      });
    req.on('error', reject);
    req.end(body);
  });
}

async function waitReady(agent, port, child) {
  for (let i = 0; i < 100; i++) {
    if (child.exitCode !== null) throw new Error(`the host exited at start (${child.exitCode})`);
    try {
      const res = await request(agent, port, 'GET', '/api/heartbeat');
      if (res.status === 200) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('the host did not answer within 10 s');
}

const ms = (startNs) => Number(process.hrtime.bigint() - startNs) / 1e6;
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

function writeSynced(file, bytes) {
  const fd = fs.openSync(file, 'w', 0o600);
  try {
    for (let off = 0; off < bytes.length; ) off += fs.writeSync(fd, bytes, off, bytes.length - off);
    fs.fsyncSync(fd);
  } finally {
    fs.closeSync(fd);
  }
}

async function main() {
  if (!fs.existsSync(hostExe)) {
    console.error(`host executable not found: ${hostExe} (pass its path)`);
    process.exit(2);
  }
  let t = process.hrtime.bigint();
  const doc = buildDocument();
  const buildMs = ms(t);
  t = process.hrtime.bigint();
  const body = Buffer.from(JSON.stringify(doc));
  const stringifyMs = ms(t);

  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'host-post-bench-'));
  const dataDir = path.join(work, 'localappdata', 'Orvenix', 'PlasticFactory', 'data');
  fs.mkdirSync(path.join(work, 'bin'));
  // The host opens the browser through xdg-open at start; this one does nothing.
  fs.writeFileSync(path.join(work, 'bin', 'xdg-open'), '#!/bin/sh\nexit 0\n', { mode: 0o755 });

  const port = await freePort();
  // "--run" serves from this process: without it the host hands over to an installed copy of
  // itself, which this script would not own.
  const child = spawn(hostExe, ['--run'], {
    env: {
      PLASTIC_FACTORY_PORT: String(port),
      LOCALAPPDATA: path.join(work, 'localappdata'),
      PATH: `${path.join(work, 'bin')}:/usr/bin:/bin`,
    },
    stdio: 'ignore',
  });
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  try {
    await waitReady(agent, port, child);
    // The records answer a signed-in user: the first owner is made and signed in.
    const owner = await request(agent, port, 'POST', '/api/users', Buffer.from(JSON.stringify({ name: 'Owner', mobile: '01712345678', password: 'bench-owner-1' })));
    if (owner.status !== 201) throw new Error(`the host made no owner: ${owner.status} ${owner.body}`);
    session = String(owner.headers['set-cookie']).split(';')[0];

    const post = async () => {
      const start = process.hrtime.bigint();
      const res = await request(agent, port, 'POST', '/api/state', body);
      const took = ms(start);
      if (res.status !== 200 || res.body.toString() !== '{"ok":true}')
        throw new Error(`POST /api/state answered ${res.status} ${res.body.toString().slice(0, 200)}`);
      return took;
    };
    // What the host's own replace does, without HTTP and without any check: a temporary file
    // written and flushed, then renamed over the previous copy.
    const copyFile = path.join(dataDir, 'bench-copy.json');
    const fileWrite = () => {
      const start = process.hrtime.bigint();
      writeSynced(`${copyFile}.tmp`, body);
      fs.renameSync(`${copyFile}.tmp`, copyFile);
      return ms(start);
    };
    const get = async () => {
      const start = process.hrtime.bigint();
      const res = await request(agent, port, 'GET', '/api/state');
      const took = ms(start);
      if (res.status !== 200 || !res.body.equals(body))
        throw new Error(`GET /api/state answered ${res.status} with ${res.body.length} bytes, not the document`);
      return took;
    };

    // The hour rule takes a snapshot when the folder holds none less than an hour old: emptying
    // it before a save makes that save keep the document it replaces.
    const snapshotDir = path.join(dataDir, 'snapshots');
    const snapshotFiles = () => (fs.existsSync(snapshotDir) ? fs.readdirSync(snapshotDir) : []);
    const clearSnapshots = () => {
      for (const name of snapshotFiles()) fs.rmSync(path.join(snapshotDir, name));
    };
    // After a save that kept its document: the time until the background has compressed it.
    const compressed = async (start) => {
      for (;;) {
        const names = snapshotFiles();
        if (names.some((n) => n.endsWith('.json.gz')) && !names.some((n) => !n.endsWith('.json.gz')))
          return ms(start);
        await new Promise((r) => setTimeout(r, 5));
      }
    };
    const forced = async () => {
      const start = process.hrtime.bigint();
      const res = await request(agent, port, 'POST', '/api/snapshots', Buffer.alloc(0));
      const took = ms(start);
      const answer = JSON.parse(res.body.toString());
      if (res.status !== 200 || !answer.ok || !answer.name)
        throw new Error(`POST /api/snapshots answered ${res.status} ${res.body.toString()}`);
      const check = await request(agent, port, 'GET', `/api/snapshots/${answer.name}`);
      if (!check.body.equals(body)) throw new Error('the snapshot is not the document');
      return { took, bytes: fs.statSync(path.join(snapshotDir, answer.name)).size };
    };

    // One untimed round of each: the first save creates the file, later ones replace it.
    await post();
    await post();
    fileWrite();
    await get();

    // Saves with and without a snapshot alternate, so that both meet the same load.
    const posts = [], snapshotPosts = [], backgrounds = [], writes = [], gets = [], forcedRuns = [];
    for (let i = 0; i < runs; i++) {
      clearSnapshots();
      const start = process.hrtime.bigint();
      snapshotPosts.push(await post());
      backgrounds.push(await compressed(start));
      posts.push(await post());
      writes.push(fileWrite());
    }
    for (let i = 0; i < runs; i++) gets.push(await get());
    for (let i = 0; i < runs; i++) forcedRuns.push(await forced());

    // The five-year data set, stored and snapshotted once.
    t = process.hrtime.bigint();
    const fiveYears = Buffer.from(JSON.stringify(generateDataset()));
    const fiveYearsMs = ms(t);
    const stored = await request(agent, port, 'POST', '/api/state', fiveYears);
    if (stored.status !== 200) throw new Error(`POST of the five-year data set answered ${stored.status}`);
    t = process.hrtime.bigint();
    const fiveYearsSnapshot = JSON.parse(
      (await request(agent, port, 'POST', '/api/snapshots', Buffer.alloc(0))).body.toString(),
    );
    const fiveYearsSnapshotMs = ms(t);
    const fiveYearsBytes = fs.statSync(path.join(snapshotDir, fiveYearsSnapshot.name)).size;

    // Change lists on the five-year document: one new expense each (~200 bytes), until it is in
    // the journal on stable storage and applied. The first, untimed, waits for the tree.
    let version = Number(stored.headers['x-state-version']);
    const change = async (i) => {
      const list = [{ op: 'put', collection: 'expenses', record: { id: `X-bench-${i}`, date: '2026-12-15',
        category: 'বিদ্যুৎ', title: 'মেশিন বিদ্যুৎ বিল', amount: 1000 + i, note: '' } }];
      const start = process.hrtime.bigint();
      const res = await request(agent, port, 'POST', '/api/state/changes', Buffer.from(JSON.stringify({ base: version, changes: list })));
      const took = ms(start);
      // A host from before the journal has no such route: its figures are printed without them.
      if (res.status === 404 && i === 0) return undefined;
      if (res.status !== 200) throw new Error(`POST /api/state/changes answered ${res.status} ${res.body.toString()}`);
      version += 1;
      return took;
    };
    const changeRuns = [];
    if ((await change(0)) !== undefined) for (let i = 1; i <= 5 * runs; i++) changeRuns.push(await change(i));

    const p = median(posts), w = median(writes), g = median(gets);
    const ps = median(snapshotPosts), bg = median(backgrounds);
    const fz = median(forcedRuns.map((r) => r.took));
    const snapshotBytes = forcedRuns[0].bytes;
    const f = (x) => x.toFixed(1).padStart(8);
    console.log(`host post bench: ${new Date().toISOString().slice(0, 16)}Z, ${os.cpus().length} cores, ` +
      `load ${os.loadavg().map((x) => x.toFixed(2)).join(' ')}`);
    console.log(`host: ${hostExe}`);
    console.log(`document: ${(body.length / 1e6).toFixed(2)} MB ` +
      `(generated in ${buildMs.toFixed(0)} ms, JSON.stringify ${stringifyMs.toFixed(0)} ms, not timed below)`);
    console.log(`medians of ${runs} runs, ms:        median      min      max`);
    console.log(`  POST /api/state until {"ok":true}  ${f(p)} ${f(Math.min(...posts))} ${f(Math.max(...posts))}`);
    console.log(`  temp write + fsync + rename       ${f(w)} ${f(Math.min(...writes))} ${f(Math.max(...writes))}`);
    console.log(`  GET /api/state (whole body)       ${f(g)} ${f(Math.min(...gets))} ${f(Math.max(...gets))}`);
    console.log(`  ratio POST / (write+fsync+rename) ${(p / w).toFixed(2).padStart(8)}`);
    console.log(`  POST /api/state keeping a snapshot ${f(ps)} ${f(Math.min(...snapshotPosts))} ${f(Math.max(...snapshotPosts))}`);
    console.log(`    its save answer vs. without one  ${`${(((ps - p) / p) * 100).toFixed(1)} %`.padStart(8)}`);
    console.log(`    until compressed (background)   ${f(bg)} ${f(Math.min(...backgrounds))} ${f(Math.max(...backgrounds))}`);
    if (changeRuns.length)
      console.log(`  POST /api/state/changes, 5-year document ${f(median(changeRuns))} ${f(Math.min(...changeRuns))} ${f(Math.max(...changeRuns))}  (${changeRuns.length} lists)`);
    else console.log('  POST /api/state/changes: not served by this host');
    console.log(`  POST /api/snapshots (forced)      ${f(fz)} ${f(Math.min(...forcedRuns.map((r) => r.took)))} ${f(Math.max(...forcedRuns.map((r) => r.took)))}`);
    console.log(`snapshot of this document: ${(snapshotBytes / 1e6).toFixed(2)} MB ` +
      `(${((snapshotBytes / body.length) * 100).toFixed(1)} % of ${(body.length / 1e6).toFixed(2)} MB)`);
    console.log(`five-year data set: ${(fiveYears.length / 1e6).toFixed(2)} MB (generated in ` +
      `${fiveYearsMs.toFixed(0)} ms), snapshot ${(fiveYearsBytes / 1e6).toFixed(2)} MB ` +
      `(${((fiveYearsBytes / fiveYears.length) * 100).toFixed(1)} %), taken in ${fiveYearsSnapshotMs.toFixed(0)} ms`);
  } finally {
    agent.destroy();
    if (child.exitCode === null) {
      const exited = new Promise((r) => child.once('exit', r));
      child.kill('SIGTERM');
      await exited;
    }
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((err) => {
  console.error(err.message ?? err);
  process.exitCode = 1;
});
