#!/usr/bin/env node
// Page timings of the real client on a five-year factory data set (bench/generate-dataset.mjs),
// in Debian's Chromium against the real host: start-up to the dashboard, a dashboard redraw, the
// switch to every page of the navigation, the reports page over a period with its charts, and the
// ledger views (statement, stock card, age of dues) opened from their list pages, and the save
// cycle of a form. Every time is taken inside the page with `performance.now()`, never as a round
// trip of the driver. The browser is driven over a bare DevTools pipe (bench/cdp-pipe.mjs) with the
// network domain never enabled, so that no inspector copies the document's bytes. Prints figures;
// never fails on speed (it does fail when the page does not come up or the app reports an error).
//
//   PLASTIC_HOST_EXE=path/to/TovinPlasticFactory node bench/client_pages.mjs [--runs N]
//       [--redraws N] [--switches N] [--saves N] [--scale X] [--profile] [--baseline FILE]
//       [--ledgers N] [--invoices N]
//
// Then, on a fresh load each run, the filter bar of the sales page: a keystroke in its search box
// and a change of its period, each until the narrowed list's first screen is painted.
//
// --runs      page loads measured (default 7), after one warm-up load that is shown apart
// --redraws   dashboard redraws timed per load (default 20)
// --switches  rounds over all page keys and report periods per load (default 3; 0 leaves them out)
// --saves     new expenses saved through their form per load (default 5)
// --scale     size of the dated collections against the full data set (default 1)
// --profile   also samples the start-up with the CDP profiler and prints where its time goes
// --baseline  the client script (plastic-app.js) of an earlier build: the dashboard and the switch
//             to every page are then timed with it and with this build's script in turn, on the
//             same host and data set
// --ledgers   openings of each ledger view timed per load (default 5; 0 leaves them out)
// --invoices  openings and saves of a 20-line invoice per load (default 5; 0 leaves them out): the
//             data set gets one such invoice at the front of its sales
//
// Without PLASTIC_HOST_EXE the host of the native preset build (build/native) is used.

import os from 'node:os';
import path from 'node:path';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { generateDataset, recordCounts } from './generate-dataset.mjs';
import { harness } from './host_harness.mjs';

const { startHost } = harness;
const { launchPipeBrowser } = await import('./cdp-pipe.mjs');

const { values: opts } = parseArgs({
  options: {
    runs: { type: 'string', default: '7' },
    redraws: { type: 'string', default: '20' },
    switches: { type: 'string', default: '3' },
    saves: { type: 'string', default: '5' },
    scale: { type: 'string', default: '1' },
    profile: { type: 'boolean', default: false },
    baseline: { type: 'string' },
    ledgers: { type: 'string', default: '5' },
    invoices: { type: 'string', default: '5' },
  },
});
const RUNS = Math.max(1, Number.parseInt(opts.runs, 10) || 7);
const REDRAWS = Math.max(1, Number.parseInt(opts.redraws, 10) || 20);
const SWITCHES = Math.max(0, Number.parseInt(opts.switches, 10) || 0);
const SAVES = Math.max(0, Number.parseInt(opts.saves, 10) || 0);
const SCALE = Number(opts.scale) > 0 ? Number(opts.scale) : 1;
const LEDGERS = Math.max(0, Number.parseInt(opts.ledgers, 10) || 0);
const INVOICES = Math.max(0, Number.parseInt(opts.invoices, 10) || 0);
/** The lines of the invoice that is opened and saved. */
const INVOICE_LINES = 20;

const GOALS = { startup: 1000, redraw: 100, switch: 100, report: 250, statement: 100, stockCard: 100, ageing: 150, save: 150, keystroke: 100, period: 100, invoiceOpen: 100, invoiceSave: 150 };

/** The periods the reports page is timed with: preset keys of the period control. */
const REPORT_PRESETS = ['all', 'thisYear'];

// ---------------------------------------------------------------------------------------------
// Figures.

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const ms = (x) => (x === undefined || x === null || Number.isNaN(x) ? '—' : x.toFixed(1));
const stats = (xs) => ({ median: median(xs), min: Math.min(...xs), max: Math.max(...xs) });
const verdict = (value, goal) => (value <= goal ? 'met' : `MISSED by ${ms(value - goal)} ms`);

function printTable(headers, rows) {
  const widths = headers.map((h, i) => Math.max(h.length, ...rows.map((r) => String(r[i]).length)));
  const cell = (c, i) => (i === 0 ? String(c).padEnd(widths[i]) : String(c).padStart(widths[i]));
  const line = (cells) => cells.map(cell).join('  ');
  console.log(line(headers));
  console.log(widths.map((w) => '-'.repeat(w)).join('  '));
  for (const r of rows) console.log(line(r));
}

// ---------------------------------------------------------------------------------------------
// In the page.

// Installed before the app's script: notes when the dashboard's figure cards first stand in
// #content, and when the frame after that has been painted.
function startupProbe() {
  const marks = (window.__bench = { dashboard: null, painted: null });
  const seen = () => document.querySelector('#content .stat') !== null;
  const observer = new MutationObserver(() => {
    if (marks.dashboard !== null || !seen()) return;
    marks.dashboard = performance.now();
    observer.disconnect();
    requestAnimationFrame(() => requestAnimationFrame(() => (marks.painted = performance.now())));
  });
  observer.observe(document, { childList: true, subtree: true });
}

// The start-up marks with the browser's own timings of the page, its script and the document.
function startupTimes() {
  const nav = performance.getEntriesByType('navigation')[0];
  const resource = (part) => performance.getEntriesByType('resource').find((e) => e.name.includes(part));
  const script = resource('plastic-app.js');
  const state = resource('/api/state');
  const paints = Object.fromEntries(performance.getEntriesByType('paint').map((e) => [e.name, e.startTime]));
  return {
    dashboard: window.__bench.dashboard,
    painted: window.__bench.painted,
    htmlEnd: nav?.responseEnd,
    domContentLoaded: nav?.domContentLoadedEventEnd,
    scriptEnd: script?.responseEnd,
    stateStart: state?.startTime,
    stateEnd: state?.responseEnd,
    stateBytes: state?.encodedBodySize || state?.transferSize,
    firstContentfulPaint: paints['first-contentful-paint'],
    heapMB: performance.memory ? performance.memory.usedJSHeapSize / 1048576 : undefined,
    measures: performance.getEntriesByType('measure').map((e) => [e.name, e.duration]),
  };
}

// `renderPage()` on the dashboard, `n` times; each draw is synchronous and timed alone. The page
// first rests a second, as a person looks before they click, so the draws do not pay for the
// garbage of the load; a frame passes between draws so that no draw pays for the one before.
async function timeRedraws(n) {
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  await new Promise((r) => setTimeout(r, 1000));
  window.openPage('dashboard');
  await frame();
  performance.clearMeasures();
  const times = [];
  for (let i = 0; i < n; i++) {
    const t0 = performance.now();
    window.renderPage();
    times.push(performance.now() - t0);
    await frame();
  }
  return { times, measures: performance.getEntriesByType('measure').map((e) => [e.name, e.duration]) };
}

// `openPage(key)` for every key of the navigation, `rounds` times over: the synchronous part,
// the style and layout it leaves for the browser (forced right after), and the time until the
// frame after it has been painted (two animation frames). A record page draws its first rows at
// once and the rest as the reader scrolls, or all of them before a print: on record pages also
// the time a print asks for, from the `beforeprint` event until the table holds every record of
// its collection (`sizes`, by page key) and has been laid out and painted.
async function timeSwitches({ rounds, sizes, prints = true }) {
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const sleep = (t) => new Promise((r) => setTimeout(r, t));
  const content = () => document.getElementById('content');
  const keys = [...document.querySelectorAll('#sidebar [data-page]')].map((el) => el.dataset.page);
  const out = Object.fromEntries(
    keys.map((k) => [k, { sync: [], layout: [], painted: [], rows: [], full: [], fullSync: [], fullLayout: [] }]),
  );
  const rowsNow = () => document.querySelector('#content [data-records] tbody')?.rows.length;
  for (let round = 0; round < rounds; round++) {
    for (const key of keys) {
      await frame();
      const t0 = performance.now();
      window.openPage(key);
      const t1 = performance.now();
      void content().getBoundingClientRect().height;
      const t2 = performance.now();
      await frame();
      await frame();
      const t3 = performance.now();
      out[key].sync.push(t1 - t0);
      out[key].layout.push(t2 - t1);
      out[key].painted.push(t3 - t0);
      if (rowsNow() !== undefined) out[key].rows.push(rowsNow());
    }
  }
  // A print completes the table; tearing a full table down again belongs to no switch above, so
  // the prints come after them, each followed by an untimed move to a small page.
  for (const key of prints ? keys : []) {
    window.openPage(key);
    await frame();
    await frame();
    if (rowsNow() === undefined || sizes[key] === undefined) continue;
    const t0 = performance.now();
    window.dispatchEvent(new Event('beforeprint'));
    const t1 = performance.now();
    void content().getBoundingClientRect().height;
    const t2 = performance.now();
    await frame();
    await frame();
    out[key].full.push(rowsNow() >= sizes[key] ? performance.now() - t0 : Infinity);
    out[key].fullSync.push(t1 - t0);
    out[key].fullLayout.push(t2 - t1);
    window.dispatchEvent(new Event('afterprint'));
    window.openPage('settings');
    await frame();
    await frame();
    await sleep(300);
  }
  window.openPage('dashboard');
  return { keys, times: out };
}

// The reports page with a period, `rounds` times per preset: the switch to the page with that
// period already chosen, from `openPage('reports')` until the frame after it has been painted
// with every chart (the call, the layout it forces, the time to the second animation frame),
// the number of chart canvases then on the page, and the time until every chart's print picture
// is made (they are made in idle moments after the paint). Also the choice of the preset on the
// page itself, from the other preset, until painted.
async function timeReports({ presets, rounds }) {
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const sleep = (t) => new Promise((r) => setTimeout(r, t));
  const content = () => document.getElementById('content');
  const choose = (key) => {
    const select = content().querySelector('[data-period="preset"]');
    select.value = key;
    select.dispatchEvent(new Event('change'));
  };
  const picturesMade = () => [...content().querySelectorAll('img[data-chart-print]')].every((i) => i.getAttribute('src'));
  const out = Object.fromEntries(
    presets.map((k) => [k, { sync: [], layout: [], painted: [], charts: [], pictures: [], choose: [] }]),
  );
  for (let round = 0; round < rounds; round++) {
    for (const [i, key] of presets.entries()) {
      const t = out[key];
      window.openPage('reports');
      choose(presets[(i + 1) % presets.length]);
      await frame();
      await frame();
      await sleep(300);
      const c0 = performance.now();
      choose(key);
      await frame();
      await frame();
      t.choose.push(performance.now() - c0);
      window.openPage('settings');
      await frame();
      await frame();
      await sleep(300);
      const t0 = performance.now();
      window.openPage('reports');
      const t1 = performance.now();
      void content().getBoundingClientRect().height;
      const t2 = performance.now();
      await frame();
      await frame();
      const t3 = performance.now();
      t.sync.push(t1 - t0);
      t.layout.push(t2 - t1);
      t.painted.push(t3 - t0);
      t.charts.push(content().querySelectorAll('canvas').length);
      while (!picturesMade() && performance.now() - t0 < 10000) await sleep(5);
      t.pictures.push(picturesMade() ? performance.now() - t0 : Infinity);
    }
  }
  choose('all');
  window.openPage('dashboard');
  return out;
}

// The dashboard, `rounds` times: `renderPage()` on it (synchronous), the switch to it from the
// settings page until the frame with its cards has been painted (a task queued from the first
// animation frame after the call, which runs once that frame is painted), and, where the page
// has charts, until they are drawn and the frame after them painted.
async function timeDashboard(rounds) {
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const sleep = (t) => new Promise((r) => setTimeout(r, t));
  const drawn = () => [...document.querySelectorAll('#content .chart-card canvas')].every((c) => 'drawn' in c.dataset);
  await sleep(1000);
  const out = { redraw: [], painted: [], charts: [] };
  for (let i = 0; i < rounds; i++) {
    window.openPage('settings');
    await frame();
    await frame();
    await sleep(200);
    await frame();
    // Asked for before the switch, so that it comes before anything the page itself defers.
    const painted = new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const t0 = performance.now();
    window.openPage('dashboard');
    await painted;
    out.painted.push(performance.now() - t0);
    if (document.querySelector('#content .chart-card canvas')) {
      while (!drawn()) await sleep(1);
      await frame();
      await frame();
      out.charts.push(performance.now() - t0);
    }
    await sleep(200);
    const t1 = performance.now();
    window.renderPage();
    out.redraw.push(performance.now() - t1);
  }
  return out;
}

// A page loaded until its dashboard is painted, with the given client script in place of this
// build's (none: this build's).
async function loadSide(browser, url, initScripts, script) {
  const page = await browser.newPage({ initScripts });
  if (script) await page.fulfill('*/plastic-app.js', script, 'text/javascript; charset=utf-8');
  await page.goto(url);
  await page.waitFor(() => window.__bench?.painted !== null && window.__bench?.painted !== undefined);
  return page;
}

// The dashboard with the client script of an earlier build (`baseline`) and with this build's,
// load by load in turn, on the same host and data set: start-up to the painted dashboard, its
// redraw and the switch to it. The other served files are this build's.
async function dashboardBeforeAfter(browser, url, initScripts, baseline, { runs, rounds }) {
  const script = readFileSync(baseline);
  const sides = {
    before: { startup: [], redraw: [], painted: [], charts: [] },
    after: { startup: [], redraw: [], painted: [], charts: [] },
  };
  for (let run = 0; run <= runs; run++) {
    for (const side of run % 2 ? ['after', 'before'] : ['before', 'after']) {
      const page = await loadSide(browser, url, initScripts, side === 'before' ? script : null);
      const painted = await page.evaluate(() => window.__bench.painted);
      const t = await page.evaluate(timeDashboard, rounds);
      await page.close();
      if (run === 0) continue; // a warm-up of each
      sides[side].startup.push(painted);
      sides[side].redraw.push(median(t.redraw));
      sides[side].painted.push(median(t.painted));
      if (t.charts.length) sides[side].charts.push(median(t.charts));
    }
  }
  console.log(`\nDashboard before and after (median over ${runs} loads of each, ${rounds} rounds per load)`);
  console.log(`before = the client script ${path.basename(baseline)} given as --baseline; after = this build's`);
  const at = (side, key) => (sides[side][key].length ? median(sides[side][key]) : undefined);
  const row = (label, key) => {
    const [b, a] = [at('before', key), at('after', key)];
    return [label, ms(b), ms(a), b && a ? `${(100 * (a / b - 1)).toFixed(1)} %` : ''];
  };
  printTable(['', 'before', 'after', 'change'], [
    row('start-up to the painted dashboard', 'startup'),
    row('redraw, renderPage()', 'redraw'),
    row('switch to the dashboard, its cards painted', 'painted'),
    row('switch to the dashboard, its charts painted', 'charts'),
  ]);
}

// The switch to every page with the client script of an earlier build (`baseline`) and with this
// build's, load by load in turn, on the same host and data set (the prints left out): whether the
// filter bar, or anything else since that build, slows the page switch.
async function switchesBeforeAfter(browser, url, initScripts, baseline, { runs, rounds, sizes }) {
  const script = readFileSync(baseline);
  const sides = { before: {}, after: {} };
  for (let run = 0; run <= runs; run++) {
    for (const side of run % 2 ? ['after', 'before'] : ['before', 'after']) {
      const page = await loadSide(browser, url, initScripts, side === 'before' ? script : null);
      const s = await page.evaluate(timeSwitches, { rounds, sizes, prints: false });
      await page.close();
      if (run === 0) continue; // a warm-up of each
      for (const key of s.keys) {
        sides[side][key] ??= { sync: [], painted: [] };
        sides[side][key].sync.push(...s.times[key].sync);
        sides[side][key].painted.push(...s.times[key].painted);
      }
    }
  }
  console.log(`\nPage switch before and after (median over ${runs} loads of each × ${rounds} rounds; ms)`);
  console.log(`before = the client script ${path.basename(baseline)} given as --baseline; after = this build's`);
  const change = (b, a) => `${(100 * (a / b - 1)).toFixed(1)} %`;
  const rows = Object.keys(sides.after).map((key) => {
    const [b, a] = [sides.before[key], sides.after[key]];
    if (!b) return [key, '', '', '', ms(median(a.sync)), ms(median(a.painted)), ''];
    const [bs, as, bp, ap] = [median(b.sync), median(a.sync), median(b.painted), median(a.painted)];
    return [key, ms(bs), ms(bp), '', ms(as), ms(ap), change(bp, ap)];
  });
  const all = (side, part) => median(Object.values(sides[side]).flatMap((t) => t[part]));
  rows.push(['all pages', ms(all('before', 'sync')), ms(all('before', 'painted')), '', ms(all('after', 'sync')), ms(all('after', 'painted')), change(all('before', 'painted'), all('after', 'painted'))]);
  printTable(['page', 'before sync', 'painted', '', 'after sync', 'painted', 'change'], rows);
}

// The ledger views, each opened `rounds` times from its list page: the statement of the customer
// with the most sales, the stock card of the busiest material, the age of dues of all customers.
// Per opening: the synchronous call, the time until the frame after it has been painted, and what
// a print waits for (the beforeprint event until every line is in the table, laid out and painted).
async function timeLedgers({ rounds, customerId, materialId }) {
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const content = () => document.getElementById('content');
  const rowsNow = () => document.querySelector('#content [data-records] tbody')?.rows.length ?? 0;
  const views = [
    ['statement', 'customers', () => window.openLedger('customer', customerId)],
    ['stockCard', 'materials', () => window.openLedger('material', materialId)],
    ['ageing', 'customers', () => window.openAgeing('customer')],
  ];
  const out = {};
  for (const [name, page, open] of views) {
    const times = (out[name] = { sync: [], painted: [], full: [], rows: 0, lines: 0 });
    for (let round = 0; round < rounds; round++) {
      window.openPage(page);
      await frame();
      await frame();
      const t0 = performance.now();
      open();
      const t1 = performance.now();
      await frame();
      await frame();
      times.painted.push(performance.now() - t0);
      times.sync.push(t1 - t0);
      times.rows = rowsNow();
      const p0 = performance.now();
      window.dispatchEvent(new Event('beforeprint'));
      void content().getBoundingClientRect().height;
      await frame();
      await frame();
      times.full.push(performance.now() - p0);
      times.lines = rowsNow();
      window.dispatchEvent(new Event('afterprint'));
    }
  }
  window.openPage('dashboard');
  return out;
}

// The save cycle of a form, `n` times: a new expense through its dialog, from the click on the
// save button until the toast that confirms it (or reports the failure) is on screen and painted.
// The dialog is opened and filled before the clock starts; the page rests between saves.
async function timeSaves(n) {
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const sleep = (t) => new Promise((r) => setTimeout(r, t));
  const toastEl = document.getElementById('toast');
  window.openPage('expenses');
  await frame();
  await frame();
  const out = [];
  for (let i = 0; i < n; i++) {
    await sleep(500);
    document.getElementById('addExpense').click();
    const form = document.getElementById('modalForm');
    form.elements.title.value = `বেঞ্চ খরচ ${i + 1}`;
    form.elements.amount.value = String(100 + i);
    await frame();
    toastEl.classList.add('hidden');
    const shown = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (toastEl.classList.contains('hidden')) return;
        observer.disconnect();
        resolve(toastEl.classList.contains('toast-error') ? 'failed' : 'ok');
      });
      observer.observe(toastEl, { attributes: true, childList: true, characterData: true, subtree: true });
    });
    const t0 = performance.now();
    form.querySelector('.modalfoot .primary').click();
    const outcome = await shown;
    const t1 = performance.now();
    await frame();
    await frame();
    out.push({ outcome, toast: t1 - t0, painted: performance.now() - t0 });
    if (outcome !== 'ok') document.getElementById('modalCancel').click();
  }
  window.openPage('dashboard');
  return out;
}

// The whole-invoice form of the sales page, `n` times: the edit of a line of a 20-line invoice,
// from the click on its edit button until the form with every line and its figures is on screen
// and painted (open); then the save of the whole invoice, from the click on save until the toast
// that confirms it is painted (save). The page rests between rounds.
async function timeInvoice({ n, lineId }) {
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const sleep = (t) => new Promise((r) => setTimeout(r, t));
  const toastEl = document.getElementById('toast');
  const modalEl = document.getElementById('modal');
  window.openPage('sales');
  await frame();
  await frame();
  const out = [];
  for (let i = 0; i < n; i++) {
    await sleep(500);
    const edit = document.querySelector(`#content [data-edit="${CSS.escape(lineId)}"]`);
    if (!edit) throw new Error('the invoice line is not in the list');
    const t0 = performance.now();
    edit.click();
    const lines = document.querySelectorAll('#modalBody tr[data-line]').length;
    void document.getElementById('modalBody').getBoundingClientRect().height;
    const t1 = performance.now();
    await frame();
    await frame();
    const opened = performance.now() - t0;
    if (modalEl.classList.contains('hidden')) throw new Error('the invoice form did not open');
    document.querySelector('#modalBody .field [name="paid"]').value = String(1000 + i);
    await frame();
    toastEl.classList.add('hidden');
    const shown = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (toastEl.classList.contains('hidden')) return;
        observer.disconnect();
        resolve(toastEl.classList.contains('toast-error') ? 'failed' : 'ok');
      });
      observer.observe(toastEl, { attributes: true, childList: true, characterData: true, subtree: true });
    });
    const s0 = performance.now();
    document.querySelector('#modalForm .modalfoot .primary').click();
    const outcome = await shown;
    const s1 = performance.now();
    await frame();
    await frame();
    out.push({ lines, openSync: t1 - t0, open: opened, outcome, toast: s1 - s0, save: performance.now() - s0 });
    if (outcome !== 'ok') document.getElementById('modalCancel').click();
  }
  window.openPage('dashboard');
  return out;
}

/** Puts an invoice of `count` lines of the data set's first products at the front of its sales,
 *  as the invoice form stores one (a discount on some lines, 15 % VAT), dated as the newest sale,
 *  for its first customer; the id of its first line. */
function addInvoice(doc, count) {
  const customer = doc.customers[0];
  const date = doc.sales[0]?.date ?? '2026-12-15';
  const round = (x) => Math.round(x * 100) / 100;
  const lines = doc.products.slice(0, count).map((p, i) => {
    const qty = 2 + (i % 5);
    const rate = p.salePrice;
    const discount = i % 3 === 0 ? 10 : 0;
    const vat = round(((qty * rate - discount) * 15) / 100);
    const total = round(qty * rate - discount + vat);
    return {
      id: `S-bench-${i + 1}`, invoice: 'PL-BENCH', date, time: '10:30', customerId: customer.id, customer: customer.name,
      productId: p.id, product: p.name, qty, unit: p.unit, rate, discount, vatRate: 15, vat, total, paid: 0,
      destination: 'ঢাকা', vehicle: 'ট্রাক', note: '',
    };
  });
  doc.sales.unshift(...lines);
  return lines[0].id;
}

// The customer with the most sales and the material with the most purchases and batches.
function busiest(doc) {
  const most = (counts) => [...counts].sort((a, b) => b[1] - a[1])[0] ?? [undefined, 0];
  const count = (lists) => {
    const counts = new Map();
    for (const [list, ref] of lists) for (const r of list) counts.set(r[ref], (counts.get(r[ref]) ?? 0) + 1);
    return counts;
  };
  const [customerId, sales] = most(count([[doc.sales, 'customerId']]));
  const [materialId, moves] = most(count([[doc.purchases, 'materialId'], [doc.production, 'materialId']]));
  return { customerId, sales, materialId, moves };
}

// The filter bar of the sales page. A probe notes when the list under the bar is drawn again (its
// status line is rewritten with every draw) and when the frame after that has been painted, each
// from the moment the change began: the browser's `beforeinput` event of a keystroke in the search
// box, or the dispatch of the period select's `change`. Gives false on a client without the bar.
function filterProbe() {
  const box = document.querySelector('#content [data-search]');
  const status = document.querySelector('#content [data-status]');
  if (!box || !status) return false;
  const probe = (window.__filters = { t0: null, marks: [] });
  box.addEventListener('beforeinput', (e) => (probe.t0 = e.timeStamp), true);
  new MutationObserver(() => {
    const t0 = probe.t0;
    const drawn = performance.now() - t0;
    requestAnimationFrame(() => requestAnimationFrame(() => probe.marks.push({ drawn, painted: performance.now() - t0 })));
  }).observe(status, { childList: true, characterData: true, subtree: true });
  return true;
}

// Each preset of the period select in turn, `rounds` times over, a rest between changes.
async function timePeriods(rounds) {
  const sleep = (t) => new Promise((r) => setTimeout(r, t));
  const select = document.querySelector('#content [data-period="preset"]');
  const probe = window.__filters;
  const presets = ['thisMonth', 'lastMonth', 'thisYear', 'lastYear', 'last7', 'today', 'all'];
  const from = probe.marks.length;
  for (let round = 0; round < rounds; round++) {
    for (const preset of presets) {
      await sleep(250);
      select.value = preset;
      probe.t0 = performance.now();
      select.dispatchEvent(new Event('change'));
      const n = probe.marks.length;
      while (probe.marks.length === n) await sleep(5);
    }
  }
  return probe.marks.slice(from);
}

// Keys as a person types them, through the DevTools input domain: a character (its key event
// carries the text), Backspace, and Ctrl+A.
const sleep = (t) => new Promise((r) => setTimeout(r, t));
const KEYS = { Backspace: ['Backspace', 8], a: ['KeyA', 65] };
async function typeKey(page, ch) {
  await page.send('Input.dispatchKeyEvent', { type: 'keyDown', key: ch, text: ch, unmodifiedText: ch });
  await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: ch });
}
async function pressKey(page, key, { ctrl = false } = {}) {
  const [code, windowsVirtualKeyCode] = KEYS[key];
  const base = { key, code, windowsVirtualKeyCode, modifiers: ctrl ? 2 : 0 };
  await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...base, ...(ctrl && key === 'a' ? { commands: ['selectAll'] } : {}) });
  await page.send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
}

/**
 * On a fresh load: the sales page opened, then keystrokes in its search box. The first comes at
 * once, before the page's idle time has prepared the search texts of its rows; the others after
 * a pause of `pause` ms each, as a person reads the list between keys (each draws at once); then
 * a word typed quickly (40 ms a key), whose last key waits for the pause the bar waits for before
 * it draws. Then the period presets, `rounds` times over. Null on a client without the bar.
 */
async function timeFilters(page, { pause = 300, rounds = 2 } = {}) {
  await page.evaluate(() => window.openPage('sales'));
  if (!(await page.evaluate(filterProbe))) return null;
  const marks = () => page.evaluate(() => window.__filters.marks.length);
  const key = async (press) => {
    const n = await marks();
    await press();
    await page.waitFor((m) => window.__filters.marks.length > m, n, { timeout: 60000 });
  };
  const clear = async () => {
    await pressKey(page, 'a', { ctrl: true });
    await key(() => pressKey(page, 'Backspace'));
  };
  await page.evaluate(() => document.querySelector('#content [data-search]').focus());
  await key(() => typeKey(page, 'র'));
  const cold = (await page.evaluate(() => window.__filters.marks))[0];
  await pressKey(page, 'Backspace');
  await sleep(1500);
  const start = await marks();
  for (const word of ['রহিম', 'PL-2', '২০২৬ বালতি']) {
    for (const ch of word) {
      await sleep(pause);
      await key(() => typeKey(page, ch));
    }
    await sleep(pause);
    await clear();
  }
  const keystrokes = (await page.evaluate(() => window.__filters.marks)).slice(start);
  await sleep(pause);
  const quick = await marks();
  for (const ch of 'বালতি') {
    await typeKey(page, ch);
    await sleep(40);
  }
  // The last draw comes once typing has paused; the frame after it is painted some time later.
  await sleep(1000);
  const run = (await page.evaluate(() => window.__filters.marks)).slice(quick);
  await sleep(pause);
  await clear();
  const periods = await page.evaluate(timePeriods, rounds);
  return { cold, keystrokes, quick: run[run.length - 1], quickDraws: run.length, periods };
}

// ---------------------------------------------------------------------------------------------

async function loadOnce(browser, url, initScripts) {
  const page = await browser.newPage({ initScripts });
  await page.goto(url);
  await page.waitFor(() => window.__bench?.painted !== null && window.__bench?.painted !== undefined);
  if (page.errors.length) throw new Error(`the app failed on the data set:\n${page.errors.join('\n')}`);
  return page;
}

async function profileStartup(browser, url, initScripts) {
  const page = await browser.newPage({ initScripts });
  await page.send('Profiler.enable');
  await page.send('Profiler.setSamplingInterval', { interval: 100 });
  await page.send('Profiler.start');
  await page.goto(url);
  await page.waitFor(() => window.__bench?.painted !== null && window.__bench?.painted !== undefined);
  const { profile } = await page.send('Profiler.stop');
  await page.close();
  // Self time per function, from the sample counts and their time deltas.
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  for (let i = 0; i < profile.samples.length; i++) {
    const node = byId.get(profile.samples[i]);
    const f = node.callFrame;
    const where = f.url ? ` ${path.basename(f.url)}:${f.lineNumber + 1}` : '';
    const name = `${f.functionName || '(anonymous)'}${where}`;
    self.set(name, (self.get(name) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
  }
  // The sampler sees JavaScript only: "(program)" is the browser's own work on the main thread
  // (receiving and decoding the document's bytes, parsing the page, style, layout, paint).
  const NATIVE = new Set(['(program)', '(garbage collector)', '(idle)', '(root)']);
  const js = [...self.entries()].filter(([n]) => !NATIVE.has(n)).sort((a, b) => b[1] - a[1]);
  const total = (name) => self.get(name) ?? 0;
  console.log('\nStart-up profile (CDP sampling profiler, one load, self time in ms)');
  printTable(['where', 'ms'], [
    ['browser work outside JavaScript, "(program)"', ms(total('(program)'))],
    ['garbage collection', ms(total('(garbage collector)'))],
    ['JavaScript, all functions', ms(js.reduce((a, [, t]) => a + t, 0))],
    ['idle', ms(total('(idle)'))],
  ]);
  console.log('top JavaScript functions');
  printTable(['function', 'ms'], js.slice(0, 12).map(([n, t]) => [n, ms(t)]));
}

function printFilters(filters, sales) {
  if (!filters.length) {
    console.log('\nFilter bar: this client has none on the sales page');
    return;
  }
  const all = (part) => filters.flatMap((f) => f[part]);
  const row = (label, marks, goal) => {
    const painted = stats(marks.map((m) => m.painted));
    const drawn = median(marks.map((m) => m.drawn));
    const judged = goal === undefined ? ['', ''] : [`≤ ${goal}`, verdict(painted.median, goal)];
    return [label, String(marks.length), ms(drawn), ms(painted.median), ms(painted.min), ms(painted.max), ...judged];
  };
  console.log(`\nFilter bar of the sales page (${sales} sales), on a fresh load per run (ms)`);
  console.log('from a keystroke\'s beforeinput event (or the period select\'s change) until the list is');
  console.log('drawn again (drawn) and until the second animation frame after it (painted: the first screen');
  console.log('of the narrowed list on screen)');
  printTable(['', 'n', 'drawn', 'painted', 'min', 'max', 'goal', ''], [
    row('first keystroke, search texts not yet prepared', filters.map((f) => f.cold)),
    row('keystroke after a pause', all('keystrokes'), GOALS.keystroke),
    row('last key of a word typed at 40 ms a key', filters.map((f) => f.quick)),
    row('period change', all('periods'), GOALS.period),
  ]);
  console.log(`a word typed at 40 ms a key drew the list ${median(filters.map((f) => f.quickDraws))} times (median)`);
}

async function main() {
  const started = performance.now();
  const doc = generateDataset({ scale: SCALE });
  const invoiceLine = INVOICES ? addInvoice(doc, INVOICE_LINES) : undefined;
  const body = JSON.stringify(doc);
  const counts = recordCounts(doc);
  const bytes = Buffer.byteLength(body);
  const generated = performance.now() - started;

  // The document is put in the data folder before the host starts, as a factory's own file would
  // be: a document over any size limit of a save still loads.
  const localAppData = mkdtempSync(path.join(os.tmpdir(), 'plastic-bench-'));
  const dataDir = path.join(localAppData, 'Orvenix', 'PlasticFactory', 'data');
  mkdirSync(dataDir, { recursive: true });
  writeFileSync(path.join(dataDir, 'state.json'), body);
  const host = await startHost({ localAppData });
  let browser;
  try {
    browser = await launchPipeBrowser();
    // Every page opens signed in as the owner that the harness made.
    const [name, value] = host.cookie.split('=');
    await browser.setCookies([{ name, value, domain: '127.0.0.1', path: '/', httpOnly: true, sameSite: 'Strict' }]);
    const initScripts = [startupProbe];
    const url = `http://127.0.0.1:${host.port}/`;

    console.log('Client pages on a five-year data set');
    const cpus = os.cpus();
    const perCollection = Object.entries(counts).filter(([k]) => k !== 'total');
    const load = () => os.loadavg().map((x) => x.toFixed(2)).join(' ');
    const memory = (os.totalmem() / 2 ** 30).toFixed(0);
    console.log(`machine      ${cpus.length} cores, ${cpus[0]?.model ?? '?'}, ${memory} GiB`);
    console.log(`browser      ${await browser.version()} (headless, bare DevTools pipe, network inspection off), Node ${process.version}`);
    console.log(`document     ${(bytes / 1048576).toFixed(2)} MiB JSON, ${counts.total} records`);
    console.log(`             ${perCollection.map(([k, n]) => `${k} ${n}`).join(', ')}`);
    console.log(`             generated in ${ms(generated)} ms`);
    console.log(`load average ${load()} (1, 5, 15 min) at the start; other work on the machine inflates every figure`);
    console.log(`runs         ${RUNS} loads after one warm-up; per load ${REDRAWS} redraws, ${SWITCHES} rounds of page switches, ${LEDGERS} ledger openings, ${SAVES} saves, ${INVOICES} invoice openings and saves`);

    const startups = [];
    const redraws = [];
    const startupMeasures = new Map();
    const redrawMeasures = new Map();
    // Phases the client marks itself with performance.measure(): the sum per name in one load
    // (per draw for the redraws), gathered over loads.
    const gather = (into, entries, per = 1) => {
      const sums = new Map();
      for (const [name, d] of entries) sums.set(name, (sums.get(name) ?? 0) + d / per);
      for (const [name, d] of sums) into.set(name, [...(into.get(name) ?? []), d]);
    };
    const switches = {};
    const reports = {};
    const saves = [];
    const invoices = [];
    let keys = [];
    const ledgerTarget = busiest(doc);
    const ledgers = {};
    const filters = [];
    for (let run = 0; run <= RUNS; run++) {
      const page = await loadOnce(browser, url, initScripts);
      const t = await page.evaluate(startupTimes);
      const r = await page.evaluate(timeRedraws, REDRAWS);
      const s = SWITCHES ? await page.evaluate(timeSwitches, { rounds: SWITCHES, sizes: counts }) : { keys: [] };
      const rep = SWITCHES ? await page.evaluate(timeReports, { presets: REPORT_PRESETS, rounds: SWITCHES }) : {};
      const l = LEDGERS ? await page.evaluate(timeLedgers, { rounds: LEDGERS, ...ledgerTarget }) : {};
      const v = SAVES ? await page.evaluate(timeSaves, SAVES) : [];
      const inv = INVOICES ? await page.evaluate(timeInvoice, { n: INVOICES, lineId: invoiceLine }) : [];
      if (page.errors.length) throw new Error(`the app failed:\n${page.errors.join('\n')}`);
      await page.close();
      // The filter bar on a load of its own, so that its first keystroke finds nothing prepared.
      const fresh = await loadOnce(browser, url, initScripts);
      const f = await timeFilters(fresh);
      await fresh.close();
      if (run === 0) {
        console.log(`warm-up      start-up ${ms(t.dashboard)} ms to the dashboard, ${ms(t.painted)} ms painted`);
        continue;
      }
      startups.push(t);
      if (f) filters.push(f);
      redraws.push(median(r.times));
      saves.push(...v);
      invoices.push(...inv);
      gather(startupMeasures, t.measures);
      gather(redrawMeasures, r.measures, REDRAWS);
      keys = s.keys;
      for (const k of keys) {
        switches[k] ??= { sync: [], layout: [], painted: [], rows: [], full: [], fullSync: [], fullLayout: [] };
        for (const part of Object.keys(switches[k])) switches[k][part].push(...s.times[k][part]);
      }
      for (const [k, parts] of Object.entries(rep)) {
        reports[k] ??= {};
        for (const [part, values] of Object.entries(parts)) reports[k][part] = [...(reports[k][part] ?? []), ...values];
      }
      for (const [name, t] of Object.entries(l)) {
        ledgers[name] ??= { sync: [], painted: [], full: [], rows: t.rows, lines: t.lines };
        for (const part of ['sync', 'painted', 'full']) ledgers[name][part].push(...t[part]);
      }
    }

    const pick = (name) => startups.map((t) => t[name]).filter((x) => typeof x === 'number');
    const phase = (label, values, goal) => {
      const s = stats(values);
      const judged = goal === undefined ? ['', ''] : [`≤ ${goal}`, verdict(s.median, goal)];
      return [label, ms(s.median), ms(s.min), ms(s.max), ...judged];
    };
    const between = (a, b) => startups.map((t) => t[b] - t[a]).filter((x) => !Number.isNaN(x));

    console.log('\nStart-up (ms from navigation start, page clock; median over loads)');
    printTable(['moment', 'median', 'min', 'max', 'goal', ''], [
      phase('page HTML received', pick('htmlEnd')),
      phase('app script received', pick('scriptEnd')),
      phase('DOMContentLoaded', pick('domContentLoaded')),
      phase('first contentful paint', pick('firstContentfulPaint')),
      phase('GET /api/state sent', pick('stateStart')),
      phase('GET /api/state received', pick('stateEnd')),
      phase('dashboard cards in #content', pick('dashboard'), GOALS.startup),
      phase('dashboard painted', pick('painted')),
    ]);
    console.log('\nStart-up phases (ms)');
    printTable(['phase', 'median', 'min', 'max'], [
      phase('document transfer (request → response end)', between('stateStart', 'stateEnd')),
      phase('parse, repair and first draw (response end → cards)', between('stateEnd', 'dashboard')),
      phase('style, layout and paint (cards → painted frame)', between('dashboard', 'painted')),
    ].map((r) => r.slice(0, 4)));
    if (startupMeasures.size) {
      console.log('\nStart-up phases the client measures itself (performance.measure, ms per load)');
      printTable(['measure', 'median', 'min', 'max'], [...startupMeasures].map(([n, v]) => phase(n, v).slice(0, 4)));
    }
    const heap = pick('heapMB');
    if (heap.length) console.log(`JS heap after start-up: ${ms(median(heap))} MiB`);

    console.log(`\nDashboard redraw: window.renderPage(), synchronous (median of ${REDRAWS} draws per load)`);
    printTable(['', 'median', 'min', 'max', 'goal', ''], [phase('redraw', redraws, GOALS.redraw)]);
    if (redrawMeasures.size) {
      console.log('of which, as the client measures it (mean per draw, median over loads)');
      printTable(['measure', 'median', 'min', 'max'], [...redrawMeasures].map(([n, v]) => phase(n, v).slice(0, 4)));
    }

    if (saves.length) {
      const ok = saves.filter((x) => x.outcome === 'ok');
      const failed = saves.length - ok.length;
      console.log(`\nSave cycle: a new expense through its form, click on save → toast (median of ${saves.length} saves)`);
      if (failed) console.log(`${failed} of ${saves.length} saves FAILED (the red toast); their times are listed apart`);
      const list = (xs) => xs.map((x) => ms(x.painted)).join(', ');
      const rowsOf = (xs, label) => [
        phase(`${label}toast shown`, xs.map((x) => x.toast)),
        phase(`${label}toast painted`, xs.map((x) => x.painted), label ? undefined : GOALS.save),
      ];
      printTable(['', 'median', 'min', 'max', 'goal', ''], [
        ...(ok.length ? rowsOf(ok, '') : []),
        ...(failed ? rowsOf(saves.filter((x) => x.outcome !== 'ok'), 'failed: ') : []),
      ]);
      console.log(`every save, ms to the painted toast: ${list(saves)}`);
    }

    if (invoices.length) {
      const ok = invoices.filter((x) => x.outcome === 'ok');
      console.log(`\nInvoice form: a ${invoices[0].lines}-line invoice opened from its line's edit button and saved whole (median of ${invoices.length})`);
      console.log('open = click on edit → the form with every line and its figures painted; save = click on save →');
      console.log('the toast painted (one list of changes to the host, the list drawn again)');
      if (ok.length < invoices.length) console.log(`${invoices.length - ok.length} of ${invoices.length} saves FAILED (the red toast)`);
      printTable(['', 'median', 'min', 'max', 'goal', ''], [
        phase('open, synchronous part', invoices.map((x) => x.openSync)),
        phase('open, painted', invoices.map((x) => x.open), GOALS.invoiceOpen),
        phase('save, toast shown', ok.map((x) => x.toast)),
        phase('save, toast painted', ok.map((x) => x.save), GOALS.invoiceSave),
      ]);
    }

    if (keys.length) {
      console.log(`\nPage switch: window.openPage(key) (median over ${RUNS} loads × ${SWITCHES} rounds)`);
      console.log('sync = the call itself; layout = style and layout forced right after; to paint = from the');
      console.log('call until the second animation frame after it (the frame clock adds up to ~17 ms a frame);');
      console.log('rows = rows drawn with the first screen. A print draws the rest: print = from the beforeprint');
      console.log('event until the table holds every record, laid out and painted (what a print waits for), of');
      console.log('which rows = drawing the rows, layout = the style and layout they force (one print per load)');
      const rows = keys.map((k) => {
        const { sync, layout, painted, full, rows: drawn, fullSync, fullLayout } = switches[k];
        const paint = median(painted);
        const filled = full.length ? median(full) : undefined;
        return [
          k,
          ms(median(sync)),
          ms(median(layout)),
          ms(paint),
          `≤ ${GOALS.switch}`,
          verdict(paint, GOALS.switch),
          drawn.length ? `${median(drawn)} of ${counts[k] ?? '?'}` : '—',
          filled === undefined ? '—' : filled === Infinity ? 'incomplete' : ms(filled),
          fullSync.length ? ms(median(fullSync)) : '—',
          fullLayout.length ? ms(median(fullLayout)) : '—',
        ];
      });
      printTable(['key', 'sync', 'layout', 'to paint', 'goal', '', 'rows', 'print', 'rows', 'layout'], rows);
    }
    printFilters(filters, counts.sales);

    if (Object.keys(reports).length) {
      console.log(`\nReports page over a period (median over ${RUNS} loads × ${SWITCHES} rounds)`);
      console.log('open = openPage("reports") with the period chosen before, until the second animation frame');
      console.log('(sync = the call, layout = forced right after); charts = canvases drawn by then; pictures =');
      console.log('from the call until every chart\'s print picture is made; choose = choosing the preset on the page');
      printTable(
        ['period', 'sync', 'layout', 'open', 'goal', '', 'charts', 'pictures', 'choose'],
        Object.entries(reports).map(([k, t]) => [
          k,
          ms(median(t.sync)),
          ms(median(t.layout)),
          ms(median(t.painted)),
          `≤ ${GOALS.report}`,
          verdict(median(t.painted), GOALS.report),
          String(Math.min(...t.charts)),
          ms(median(t.pictures)),
          ms(median(t.choose)),
        ]),
      );
    }

    if (Object.keys(ledgers).length) {
      console.log(`\nLedger views (median over ${RUNS} loads × ${LEDGERS} openings from the list page)`);
      console.log(`statement: the customer with the most sales (${ledgerTarget.sales} sales); stock card: the`);
      console.log(`busiest material (${ledgerTarget.moves} purchases and batches); age of dues: all customers.`);
      console.log('to paint = from the call until the second animation frame after it; rows = lines drawn with');
      console.log('the first screen, of all lines; print = beforeprint until every line is laid out and painted');
      printTable(['view', 'sync', 'to paint', 'goal', '', 'rows', 'print'], Object.entries(ledgers).map(([name, t]) => {
        const paint = median(t.painted);
        return [
          name,
          ms(median(t.sync)),
          ms(paint),
          `≤ ${GOALS[name]}`,
          verdict(paint, GOALS[name]),
          `${t.rows} of ${t.lines}`,
          ms(median(t.full)),
        ];
      }));
    }

    console.log(`\nload average ${load()} at the end`);
    if (opts.baseline) {
      await dashboardBeforeAfter(browser, url, initScripts, opts.baseline, { runs: RUNS, rounds: REDRAWS });
      if (SWITCHES) await switchesBeforeAfter(browser, url, initScripts, opts.baseline, { runs: RUNS, rounds: SWITCHES, sizes: counts });
    }
    if (opts.profile) await profileStartup(browser, url, initScripts);
  } finally {
    if (browser) await browser.close();
    await host.stop();
    rmSync(localAppData, { recursive: true, force: true });
  }
}

await main();
