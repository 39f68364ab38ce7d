#!/usr/bin/env node
// Live changes on a five-year data set: N pages of the real client (Debian's Chromium over a bare
// DevTools pipe, each signed in as a user of its own) show the dashboard while another user's
// change lists go to the host one by one; for each page and change, the time from the list being
// sent to its message reaching the page and to the page drawn again and painted. Prints figures;
// never fails on speed (it does fail when a page does not follow every change).
//
//   PLASTIC_HOST_EXE=path/to/TovinPlasticFactory node bench/live_clients.mjs [--clients N]
//       [--changes N] [--scale X] [--page KEY] [--sockets N]
//
// --clients  pages that follow the changes (default 10)
// --sockets  further clients connected by their event socket alone (default 0): the others of a
//            factory whose own PCs draw their pages, so that one page here stands for one PC
// --changes  change lists sent, one a second (default 20)
// --scale    size of the dated collections against the full data set (default 1)
// --page     the page the clients show (default dashboard)
//
// Without PLASTIC_HOST_EXE the host of the native preset build (build/native) is used.

import os from 'node:os';
import path from 'node:path';
import { mkdirSync, mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { generateDataset, recordCounts } from './generate-dataset.mjs';
import WebSocket from 'ws';
import { harness } from './host_harness.mjs';

const { startHost, addUser, sessionFor, request } = harness;
const { launchPipeBrowser } = await import('./cdp-pipe.mjs');

const { values: opts } = parseArgs({
  options: {
    clients: { type: 'string', default: '10' },
    changes: { type: 'string', default: '20' },
    scale: { type: 'string', default: '1' },
    page: { type: 'string', default: 'dashboard' },
    sockets: { type: 'string', default: '0' },
  },
});
const CLIENTS = Math.max(1, Number.parseInt(opts.clients, 10) || 10);
const CHANGES = Math.max(1, Number.parseInt(opts.changes, 10) || 20);
const SCALE = Number(opts.scale) > 0 ? Number(opts.scale) : 1;
const SOCKETS = Math.max(0, Number.parseInt(opts.sockets, 10) || 0);
const GOAL_MS = 300;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((xs.length * p) / 100))];
const ms = (x) => x.toFixed(1);
const sleep = (t) => new Promise((r) => setTimeout(r, t));

// In each page before its script: every message of the event socket is noted with its arrival
// (wall-clock ms), and the first change of the content after it with the frame painted after that.
function liveProbe() {
  const marks = (window.__live = { messages: [], pending: null });
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (event) => {
        let version = null;
        try {
          version = JSON.parse(event.data).version;
        } catch {
          version = null;
        }
        const entry = { version, arrived: performance.timeOrigin + performance.now(), drawn: null, painted: null };
        marks.messages.push(entry);
        marks.pending = entry;
      });
    }
  };
  const observe = () => {
    const content = document.getElementById('content');
    if (!content) return void setTimeout(observe, 50);
    new MutationObserver(() => {
      const entry = marks.pending;
      if (!entry || entry.drawn !== null) return;
      entry.drawn = performance.timeOrigin + performance.now();
      marks.pending = null;
      requestAnimationFrame(() => requestAnimationFrame(() => (entry.painted = performance.timeOrigin + performance.now())));
    }).observe(content, { childList: true, subtree: true, characterData: true });
  };
  observe();
}

async function main() {
  const doc = generateDataset({ scale: SCALE });
  const body = JSON.stringify(doc);
  const localAppData = mkdtempSync(path.join(os.tmpdir(), 'plastic-bench-'));
  const dataDir = path.join(localAppData, 'Orvenix', 'PlasticFactory', 'data');
  mkdirSync(dataDir, { recursive: true });
  writeFileSync(path.join(dataDir, 'state.json'), body);
  const host = await startHost({ localAppData });
  const browsers = [];
  try {
    // The author: a user of its own, sending change lists straight to the host.
    const author = { name: 'লেখক', mobile: '01900000000', password: 'author-pass-1', role: 'accountant' };
    await addUser(host, author);
    const authorCookie = await sessionFor(host, author);
    console.log('Live changes on a five-year data set');
    console.log(`machine      ${os.cpus().length} cores, ${os.cpus()[0]?.model ?? '?'}; load average ${os.loadavg().map((x) => x.toFixed(2)).join(' ')}`);
    console.log(`document     ${(Buffer.byteLength(body) / 1048576).toFixed(2)} MiB JSON, ${recordCounts(doc).total} records (scale ${SCALE})`);
    console.log(`clients      ${CLIENTS} pages on "${opts.page}", each its own browser and user, and ${SOCKETS} sockets alone; ${CHANGES} change lists, one a second`);
    // The clients that are sockets alone, each its own user; they count what they hear.
    const heard = [];
    const sockets = [];
    for (let i = 0; i < SOCKETS; i++) {
      const user = { name: `দূর ${i + 1}`, mobile: `0181${String(10000000 + i).slice(1)}`, password: 'socket-pass-1', role: 'accountant' };
      await addUser(host, user);
      const cookie = await sessionFor(host, user);
      const ws = new WebSocket(`ws://127.0.0.1:${host.port}/api/events`, { origin: `http://127.0.0.1:${host.port}`, headers: { Cookie: cookie } });
      heard.push(0);
      ws.on('message', () => (heard[i] += 1));
      await new Promise((resolve, reject) => {
        ws.once('open', resolve);
        ws.once('error', reject);
      });
      sockets.push(ws);
    }

    // Only the author writes: each answer gives the base of the next list.
    const state = await fetch(`http://127.0.0.1:${host.port}/api/state`, { headers: { Cookie: authorCookie } });
    let version = Number(state.headers.get('x-state-version') ?? NaN);
    await state.body?.cancel();
    if (!state.ok || !Number.isFinite(version)) throw new Error(`no version: ${state.status}`);
    const pages = [];
    for (let i = 0; i < CLIENTS; i++) {
      const user = { name: `পাঠক ${i + 1}`, mobile: `0171${String(10000000 + i).slice(1)}`, password: 'reader-pass-1', role: 'accountant' };
      await addUser(host, user);
      const [name, value] = (await sessionFor(host, user)).split('=');
      const browser = await launchPipeBrowser();
      browsers.push(browser);
      await browser.setCookies([{ name, value, domain: '127.0.0.1', path: '/', httpOnly: true, sameSite: 'Strict' }]);
      const page = await browser.newPage({ initScripts: [liveProbe] });
      await page.goto(`http://127.0.0.1:${host.port}/`);
      await page.waitFor(() => document.querySelector('#content .stat') !== null && document.getElementById('authGate').classList.contains('hidden'));
      if (opts.page !== 'dashboard') await page.evaluate((k) => window.openPage(k), opts.page);
      pages.push(page);
    }
    // Every socket is open and has caught up.
    await sleep(1500);

    const sent = new Map();
    for (let n = 0; n < CHANGES; n++) {
      const record = { id: `X-live-${n}`, date: '2026-12-18', category: 'বিদ্যুৎ', title: `লাইভ ${n}`, amount: 100 + n, note: '' };
      const t0 = performance.timeOrigin + performance.now();
      const r = await request(host, 'POST', '/api/state/changes', {
        cookie: authorCookie,
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ base: version, changes: [{ op: 'put', collection: 'expenses', record }] }),
      });
      if (r.status !== 200) throw new Error(`the change list was refused: ${r.status} ${r.body}`);
      version = JSON.parse(r.body.toString()).version;
      sent.set(version, t0);
      await sleep(1000);
    }
    await sleep(1500);

    const arrived = [];
    const painted = [];
    for (const [i, page] of pages.entries()) {
      const marks = await page.evaluate(() => window.__live.messages);
      for (const [version, t0] of sent) {
        const m = marks.find((x) => x.version === version);
        if (!m) throw new Error(`client ${i + 1} got no message of version ${version}`);
        arrived.push(m.arrived - t0);
        if (m.painted !== null) painted.push(m.painted - t0);
      }
      if (page.errors.length) throw new Error(`client ${i + 1}: ${page.errors.join('; ')}`);
    }
    for (const ws of sockets) ws.close();
    if (heard.some((n) => n < CHANGES)) throw new Error(`a socket heard too little: ${heard.join(', ')}`);
    console.log(`message received  median ${ms(median(arrived))} ms, p90 ${ms(pct(arrived, 90))}, max ${ms(Math.max(...arrived))} (${arrived.length} = clients × changes)`);
    console.log(`page drawn        median ${ms(median(painted))} ms, p90 ${ms(pct(painted, 90))}, max ${ms(Math.max(...painted))} (${painted.length} redraws painted; goal median ≤ ${GOAL_MS} ms)`);
  } finally {
    for (const b of browsers) await b.close();
    await host.stop();
    rmSync(localAppData, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
