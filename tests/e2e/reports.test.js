// The reports page against the real host: the totals, the product stock table and the dues on the
// demo data and on a document with deleted and odd products; a period of time, the estimated
// profit, the charts with their tables, the monthly CSV, the language switch, the print button
// and the printout on A4 with the charts as pictures; and the dashboard's chart of recent days.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { seed } from '../../client/domain/seed.js';
import { hostAndBrowser, pageOn, text } from './app.js';
import { request, waitFor } from '../http/harness.js';
import { havePrograms, squeeze, pdfText, pdfInfo } from './pdf.js';

let env;
const work = mkdtempSync(path.join(os.tmpdir(), 'plastic-report-'));
before(async () => {
  env = await hostAndBrowser();
});
after(async () => {
  await env.close();
  rmSync(work, { recursive: true, force: true });
});

const NOW = new Date('2026-09-24T08:00:00Z');
const RED = 'rgb(239, 68, 68)';
const SKY = 'rgb(56, 189, 248)';
const GOLD = 'rgb(251, 191, 36)';
const VIOLET = 'rgb(139, 92, 246)';

/** Every stat card: label, value, second line, value colour. */
const cards = (page) =>
  page.$$eval('#content .stat', (els) =>
    els.map((e) => [
      e.querySelector('.label').textContent,
      e.querySelector('.value').textContent,
      e.querySelector('.sub').textContent,
      getComputedStyle(e.querySelector('.value')).color,
    ]),
  );
const stockRows = (page) =>
  page.$$eval('#content .card .tablewrap tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
/** Each dues card: heading, then [name, amount] per line. */
const dues = (page) =>
  page.$$eval('#content .grid.g2 > .card', (els) =>
    els.map((e) => [
      e.querySelector('h3').textContent,
      ...[...e.querySelectorAll('.reportline')].map((l) => [l.children[0].textContent, l.children[1].textContent]),
    ]),
  );

/**
 * Each chart: heading, the number of its data points as its table shows them (opened through
 * its toggle, which is closed again), and whether its canvas holds that many points and has
 * been drawn on.
 */
async function chartsDrawn(page) {
  // The dashboard draws its chart once the page around it is painted.
  await page.waitForFunction(() => [...document.querySelectorAll('#content .chart-card canvas')].every((c) => 'drawn' in c.dataset));
  const out = [];
  for (const card of await page.$$('#content .chart-card')) {
    const heading = await card.$eval('h3', (h) => h.textContent);
    const toggle = await card.$('.chart-toggle');
    await toggle.click();
    assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
    const rows = await card.$$eval('.chart-table:not(.hidden) tbody tr', (trs) => trs.length);
    await toggle.click();
    assert.equal(await card.$$eval('.chart-table.hidden', (t) => t.length), 1, 'the toggle hides the table again');
    const drawn = await card.$eval('canvas', (c, n) => {
      const { data } = c.getContext('2d').getImageData(0, 0, c.width, c.height);
      let inked = 0;
      for (let i = 3; i < data.length; i += 4) if (data[i] > 0) inked++;
      return Number(c.dataset.points) === n && inked > 1000;
    }, rows);
    out.push([heading, rows, drawn]);
  }
  return out;
}

/** A number as the page shows it, read back: Bengali digits, group marks, a unit after it. */
const BN_DIGITS = '০১২৩৪৫৬৭৮৯';
const numberOf = (shown) => Number(shown.replace(/[০-৯]/g, (d) => BN_DIGITS.indexOf(d)).replace(/[^\d.-]/g, ''));

test('the demo data: totals, stock rows in order, every party with its due', async () => {
  const page = await pageOn(env, 'reports', { doc: seed(), now: NOW });
  assert.equal(await text(page, '#pageTitle'), 'রিপোর্ট');
  assert.equal(await page.$eval('#pageActions', (e) => e.innerHTML), '<button class="secondary" id="printReport">প্রিন্ট</button>');
  assert.deepEqual(await cards(page), [
    ['বিক্রয়', '৳ ৩১,৩০০', 'সকল বিক্রয়', GOLD],
    ['কাঁচামাল ক্রয়', '৳ ১,২৩,২০০', 'সকল ক্রয়', VIOLET],
    ['অন্যান্য খরচ', '৳ ৮,৭০০', 'কারখানা খরচ', RED],
    ['ক্যাশ ফলাফল', '৳ -১,০০,৬০০', 'Sales - Purchase - Expense', RED],
    ['মোট উৎপাদন', '১,৪০০ পিস', 'Good Qty', VIOLET],
    ['Reject', '৩২ পিস', 'Rejected Qty', RED],
    ['Waste/Recycled', '১১.৫ / ৮.৫ কেজি', 'Total / Recycled', GOLD],
    // 31,300 − 180 kg PP × ৳ 145 (the purchase of 20 September) − 8,700; HDPE was never bought.
    ['আনুমানিক লাভ', '৳ -৩,৫০০', 'গড় ক্রয়মূল্যে আনুমানিক', RED],
    // No VAT on the demo's sales and purchases.
    ['ভ্যাট', '৳ ০', 'সকল সময়', SKY],
  ]);
  assert.deepEqual(await page.$$eval('#content .profit-card .reportline', (ls) => ls.map((l) => l.innerText.replace(/\s+/g, ' '))), [
    'বিক্রয় ৳ ৩১,৩০০',
    'ব্যবহৃত কাঁচামালের খরচ ৳ -২৬,১০০',
    'অন্যান্য খরচ ৳ -৮,৭০০',
  ]);
  assert.equal(await text(page, '#content .report-period'), 'রিপোর্টের সময়: সব সময়');
  assert.equal(await page.$eval('#content [data-period="preset"]', (s) => s.value), 'all');
  assert.deepEqual(await page.$$eval('#content > .grid', (els) => els.map((e) => [e.className, e.children.length])), [
    ['grid g4', 4],
    ['grid g3', 3],
    ['grid g2', 2],
  ]);
  assert.equal(await text(page, '#content > .card > h3'), 'পণ্য স্টক রিপোর্ট');
  assert.deepEqual(await page.$$eval('#content .card th', (ths) => ths.map((t) => t.textContent)), [
    'কোড', 'পণ্য', 'Opening', 'উৎপাদন', 'বিক্রয়', 'বর্তমান', 'দর', 'স্টক মূল্য',
  ]);
  // Opening + production − sales = current, row by row.
  assert.deepEqual(await stockRows(page), [
    ['P-BKT-20', '২০ লিটার প্লাস্টিক বালতি', '১২০', '৪২০', '৮০', '৪৬০ পিস', '৳ ২৬০', '৳ ১,১৯,৬০০'],
    ['P-BTL-1L', '১ লিটার প্লাস্টিক বোতল', '৫০০', '৯৮০', '৩০০', '১,১৮০ পিস', '৳ ৩৫', '৳ ৪১,৩০০'],
    ['P-PIPE-1', '১ ইঞ্চি প্লাস্টিক পাইপ', '৮০', '০', '০', '৮০ পিস', '৳ ১৯০', '৳ ১৫,২০০'],
  ]);
  assert.deepEqual(await dues(page), [
    ['ক্রেতা বাকি', ['রহিম প্লাস্টিক হাউস', '৳ ৩,৮০০'], ['সিলেট হোমওয়্যার', '৳ ০']],
    ['সাপ্লায়ার বাকি', ['মেসার্স পলিমার ট্রেডার্স', '৳ ২১,৫০০'], ['কালার কেম সাপ্লাই', '৳ ০']],
  ]);

  // For all time the charts show the twelve months ending with the current one.
  assert.deepEqual(await chartsDrawn(page), [
    ['মাসিক বিক্রয়, ক্রয়, খরচ ও ক্যাশ ফলাফল', 12, true],
    ['মাসিক উৎপাদন ও রিজেক্ট হার', 12, true],
    ['মাসিক বর্জ্য ও রিসাইকেল', 12, true],
    ['শীর্ষ ১০ ক্রেতা (বিক্রয়)', 2, true],
    ['শীর্ষ ১০ পণ্য (বিক্রয়ের পরিমাণ)', 2, true],
  ]);

  // A narrower window draws the charts anew at the width of their boxes.
  const fits = () =>
    page.$$eval('#content .chart-box', (boxes) => boxes.every((b) => Math.abs(b.querySelector('canvas').clientWidth - b.clientWidth) <= 1));
  assert.ok(await fits());
  const wide = await page.$eval('#content [data-chart="money"] canvas', (c) => c.clientWidth);
  await page.setViewportSize({ width: 900, height: 780 });
  await page.waitForFunction(
    (before) => document.querySelector('#content [data-chart="money"] canvas').clientWidth < before,
    wide,
  );
  await page.waitForFunction(() =>
    [...document.querySelectorAll('#content .chart-box')].every((b) => Math.abs(b.querySelector('canvas').clientWidth - b.clientWidth) <= 1),
  );

  // The button prints the page as drawn, once every chart's print picture is ready.
  await page.evaluate(() => {
    window.__prints = [];
    window.print = () =>
      window.__prints.push([...document.querySelectorAll('img[data-chart-print]')].every((i) => i.complete && i.naturalWidth > 0));
  });
  await page.click('#printReport');
  await page.waitForFunction(() => window.__prints.length > 0);
  assert.deepEqual(await page.evaluate(() => window.__prints), [true]);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('deleted, unpriced, oversold and oddly named products; a positive result; no suppliers', async () => {
  const doc = seed();
  const odd = '<img src=x onerror="window.__hacked=1">';
  doc.products = [
    { id: 'PR-9', code: 'P-<&>', name: odd, unit: 'পিস', openingStock: 5, minStock: 0, salePrice: 10 },
    doc.products[0],
    { ...doc.products[2], salePrice: undefined },
  ]; // PR-2 is gone, its batch and sale stay
  doc.sales.unshift({ id: 'S-9', productId: 'PR-9', customerId: 'C-2', qty: 8, total: 200000, paid: 200000 });
  doc.suppliers = [];
  const page = await pageOn(env, 'reports', { doc, now: NOW });

  const all = await cards(page);
  // 31,300 + 200,000 − 123,200 − 8,700
  assert.deepEqual(all[0].slice(0, 2), ['বিক্রয়', '৳ ২,৩১,৩০০']);
  assert.deepEqual(all[3].slice(1), ['৳ ৯৯,৪০০', 'Sales - Purchase - Expense', SKY]);
  assert.equal(all[4][1], '১,৪০০ পিস', "the deleted product's batch counts");
  assert.deepEqual(await stockRows(page), [
    ['P-<&>', odd, '৫', '০', '৮', '-৩ পিস', '৳ ১০', '৳ -৩০'],
    ['P-BKT-20', '২০ লিটার প্লাস্টিক বালতি', '১২০', '৪২০', '৮০', '৪৬০ পিস', '৳ ২৬০', '৳ ১,১৯,৬০০'],
    ['P-PIPE-1', '১ ইঞ্চি প্লাস্টিক পাইপ', '৮০', '০', '০', '৮০ পিস', '৳ ০', '৳ ০'],
  ]);
  assert.equal(await page.$$eval('#content img:not([data-chart-print])', (imgs) => imgs.length), 0);
  // The odd name is among the best-selling products: its chart table shows it as text.
  await page.click('#content [data-chart="products"] .chart-toggle');
  const sold = await page.$$eval('#content [data-chart="products"] tbody tr', (trs) => trs.map((tr) => tr.cells[0].textContent));
  assert.ok(sold.includes(odd), 'the name as text');
  assert.equal(await page.$$eval('#content img:not([data-chart-print])', (imgs) => imgs.length), 0);
  assert.equal(await page.evaluate(() => window.__hacked), undefined);
  assert.deepEqual((await dues(page))[1], ['সাপ্লায়ার বাকি'], 'no suppliers: the heading alone');
  await page.context().close();
});

// The demo data with an earlier month and an undated sale: August holds a batch, a sale and an
// expense; the sale of the pipe has no date.
function periodDoc() {
  const doc = seed();
  doc.production.push({
    id: 'PB-8', batchNo: 'BT-260805-01', date: '2026-08-05', productId: 'PR-1', product: '২০ লিটার প্লাস্টিক বালতি',
    materialId: 'RM-1', material: 'PP Granules', rawUsed: 20, producedQty: 50, rejectQty: 5, wasteQty: 1,
  });
  doc.sales.push(
    { id: 'S-8', invoice: 'PL-0008', date: '2026-08-10', productId: 'PR-1', customerId: 'C-2', qty: 20, rate: 260, total: 5200, paid: 2000 },
    { id: 'S-0', invoice: 'PL-0000', date: '', productId: 'PR-3', customerId: 'C-1', qty: 5, rate: 190, total: 950, paid: 950 },
  );
  doc.expenses.push({ id: 'X-8', date: '2026-08-20', category: 'বিদ্যুৎ', title: 'বিল', amount: 1000 });
  return doc;
}
const LATER = new Date('2026-09-26T08:00:00Z');

const choose = (page, preset) => page.selectOption('#content [data-period="preset"]', preset);
const cardValues = async (page) => (await cards(page)).map((c) => c.slice(0, 3));

/** Every stock row adds up: Opening + production − sales = current. */
async function assertRowsAddUp(page) {
  for (const row of await stockRows(page)) {
    const [opening, made, sold, current] = row.slice(2, 6).map(numberOf);
    assert.equal(opening + made - sold, current, `the row of ${row[0]}`);
  }
}

test('a period: cards, stock at its start and end, dues at its end, charts by day or month', async () => {
  const page = await pageOn(env, 'reports', { doc: periodDoc(), now: LATER });
  const whole = [await cardValues(page), await stockRows(page), await dues(page)];
  await assertRowsAddUp(page);

  await choose(page, 'thisMonth');
  assert.equal(await text(page, '#content .report-period'), 'রিপোর্টের সময়: এই মাস (০১ সেপ, ২০২৬ – ৩০ সেপ, ২০২৬)');
  assert.deepEqual(await page.$$eval('#content [data-period]', (els) => els.map((e) => e.value)), ['thisMonth', '2026-09-01', '2026-09-30']);
  assert.deepEqual(await cardValues(page), [
    ['বিক্রয়', '৳ ৩১,৩০০', 'এই মাস'],
    ['কাঁচামাল ক্রয়', '৳ ১,২৩,২০০', 'এই মাস'],
    ['অন্যান্য খরচ', '৳ ৮,৭০০', 'এই মাস'],
    ['ক্যাশ ফলাফল', '৳ -১,০০,৬০০', 'Sales - Purchase - Expense · এই মাস'],
    ['মোট উৎপাদন', '১,৪০০ পিস', 'Good Qty · এই মাস'],
    ['Reject', '৩২ পিস', 'Rejected Qty · এই মাস'],
    ['Waste/Recycled', '১১.৫ / ৮.৫ কেজি', 'Total / Recycled · এই মাস'],
    ['আনুমানিক লাভ', '৳ -৩,৫০০', 'গড় ক্রয়মূল্যে আনুমানিক'],
    ['ভ্যাট', '৳ ০', 'এই মাস'],
  ]);
  // August's batch and sale and the undated sale of the pipe stand in the opening stock.
  assert.deepEqual(await stockRows(page), [
    ['P-BKT-20', '২০ লিটার প্লাস্টিক বালতি', '১৫০', '৪২০', '৮০', '৪৯০ পিস', '৳ ২৬০', '৳ ১,২৭,৪০০'],
    ['P-BTL-1L', '১ লিটার প্লাস্টিক বোতল', '৫০০', '৯৮০', '৩০০', '১,১৮০ পিস', '৳ ৩৫', '৳ ৪১,৩০০'],
    ['P-PIPE-1', '১ ইঞ্চি প্লাস্টিক পাইপ', '৭৫', '০', '০', '৭৫ পিস', '৳ ১৯০', '৳ ১৪,২৫০'],
  ]);
  assert.deepEqual(await dues(page), [
    ['ক্রেতা বাকি', ['রহিম প্লাস্টিক হাউস', '৳ ৩,৮০০'], ['সিলেট হোমওয়্যার', '৳ ৩,২০০']],
    ['সাপ্লায়ার বাকি', ['মেসার্স পলিমার ট্রেডার্স', '৳ ২১,৫০০'], ['কালার কেম সাপ্লাই', '৳ ০']],
  ]);
  // A month is charted by day: thirty points, the 24th holding the month's sales.
  const perChart = (await chartsDrawn(page)).map(([, n, drawn]) => [n, drawn]);
  assert.deepEqual(perChart, [[30, true], [30, true], [30, true], [2, true], [2, true]]);
  await page.click('#content [data-chart="money"] .chart-toggle');
  const days = await page.$$eval('#content [data-chart="money"] tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  assert.deepEqual(days[23], ['২৪ সেপ', '৳ ৩১,৩০০', '৳ ০', '৳ ৮,৭০০', '৳ ২২,৬০০']);
  assert.deepEqual(days[19], ['২০ সেপ', '৳ ০', '৳ ১,০১,৫০০', '৳ ০', '৳ -১,০১,৫০০']);
  assert.deepEqual(days[0], ['১ সেপ', '৳ ০', '৳ ০', '৳ ০', '৳ ০'], 'a day without records is 0');

  await choose(page, 'lastMonth');
  const august = await cardValues(page);
  assert.deepEqual(august.map((c) => c[1]), ['৳ ৫,২০০', '৳ ০', '৳ ১,০০০', '৳ ৪,২০০', '৫০ পিস', '৫ পিস', '০ / ০ কেজি', '৳ ১,৩০০', '৳ ০']);
  assert.equal(august[0][2], 'গত মাস');
  assert.deepEqual((await stockRows(page)).map((r) => r.slice(2, 6)), [
    ['১২০', '৫০', '২০', '১৫০ পিস'],
    ['৫০০', '০', '০', '৫০০ পিস'],
    ['৭৫', '০', '০', '৭৫ পিস'],
  ]);
  assert.deepEqual((await dues(page))[0], ['ক্রেতা বাকি', ['রহিম প্লাস্টিক হাউস', '৳ ০'], ['সিলেট হোমওয়্যার', '৳ ৩,২০০']]);
  await assertRowsAddUp(page);

  // Dates typed by hand make the period custom; under two months still go by day.
  await page.fill('#content [data-period="from"]', '2026-08-01');
  await page.fill('#content [data-period="to"]', '2026-09-23');
  assert.equal(await page.$eval('#content [data-period="preset"]', (s) => s.value), 'custom');
  assert.equal((await cards(page))[0][1], '৳ ৫,২০০');
  assert.equal(await page.$eval('#content [data-chart="money"] canvas', (c) => c.dataset.points), '54');
  await assertRowsAddUp(page);

  await choose(page, 'thisYear');
  assert.equal(await page.$eval('#content [data-chart="money"] canvas', (c) => c.dataset.points), '12');
  assert.equal(await text(page, '#content [data-chart="money"] h3'), 'মাসিক বিক্রয়, ক্রয়, খরচ ও ক্যাশ ফলাফল');

  // Back to all time: the report as it was.
  await choose(page, 'all');
  assert.deepEqual([await cardValues(page), await stockRows(page), await dues(page)], whole);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

/** The name and bytes of the file the CSV button downloads. */
async function csvDownload(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#reportCsv')]);
  return { name: download.suggestedFilename(), bytes: await readFile(await download.path()) };
}

test('the monthly CSV: one row per month of the period, numbers plain, UTF-8 with BOM', async () => {
  const page = await pageOn(env, 'reports', { doc: periodDoc(), now: LATER });
  const header = '"মাস","বিক্রয়","ক্রয়","খরচ","ক্যাশ ফলাফল","আনুমানিক লাভ","উৎপাদন","রিজেক্ট","বর্জ্য","রিসাইকেল"';
  // August's batch used 20 kg of PP before any dated purchase of it: at the average rate, 145.
  const august = '"2026-08",5200,0,1000,4200,1300,50,5,0,0';
  const september = '"2026-09",31300,123200,8700,-100600,-3500,1400,32,11.5,8.5';
  const all = await csvDownload(page);
  assert.equal(all.name, 'plastic-factory-monthly-all.csv');
  assert.deepEqual(all.bytes, Buffer.from(`\uFEFF${header}\n${august}\n${september}`, 'utf8'));
  assert.deepEqual([...all.bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);

  await choose(page, 'lastMonth');
  const last = await csvDownload(page);
  assert.equal(last.name, 'plastic-factory-monthly-2026-08-01_2026-08-31.csv');
  assert.equal(last.bytes.toString('utf8'), `\uFEFF${header}\n${august}`);
  await page.context().close();
});

test('the labels follow the language switch; numbers keep their format; the period stays', async () => {
  const page = await pageOn(env, 'reports', { doc: periodDoc(), now: LATER });
  await choose(page, 'thisMonth');
  await page.click('#enBtn');
  assert.equal(await text(page, '#pageTitle'), 'Reports');
  assert.equal(await text(page, '#content .report-period'), 'Report period: This month (০১ সেপ, ২০২৬ – ৩০ সেপ, ২০২৬)');
  assert.deepEqual((await cardValues(page)).slice(0, 2), [
    ['Sales', '৳ ৩১,৩০০', 'This month'],
    ['Raw purchases', '৳ ১,২৩,২০০', 'This month'],
  ]);
  assert.deepEqual(await page.$$eval('#content [data-period-control] label > span', (s) => s.map((e) => e.textContent)), ['Period', 'From', 'To']);
  assert.equal(await page.$eval('#content [data-period="preset"] option:checked', (o) => o.textContent), 'This month');
  assert.deepEqual(await page.$$eval('#content .chart-card h3', (hs) => hs.map((h) => h.textContent)), [
    'Daily sales, purchases, expenses and cash result',
    'Daily production and reject rate',
    'Daily waste and recycled',
    'Top 10 customers by sales',
    'Top 10 products by quantity sold',
  ]);
  assert.deepEqual(await page.$$eval('#content .chart-toggle', (bs) => [...new Set(bs.map((b) => b.textContent))]), ['Table']);
  await page.click('#content [data-chart="money"] .chart-toggle');
  assert.deepEqual(await page.$$eval('#content [data-chart="money"] th', (ths) => ths.map((t) => t.textContent)), [
    'Day', 'Sales', 'Purchases', 'Expenses', 'Cash result',
  ]);
  assert.equal(await page.$eval('#content > .card > h3', (h) => h.textContent), 'Product stock report');
  assert.equal(await text(page, '#printReport'), 'Print');

  await page.click('#bnBtn');
  assert.deepEqual(await page.$$eval('#content .chart-toggle', (bs) => [...new Set(bs.map((b) => b.textContent))]), ['টেবিল']);
  assert.equal((await cards(page))[0][0], 'বিক্রয়');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test("the dashboard's chart: sales and production of the last 30 days, by day", async () => {
  const page = await pageOn(env, 'dashboard', { doc: periodDoc(), now: LATER });
  assert.deepEqual(await chartsDrawn(page), [['বিক্রয় ও উৎপাদন — গত ৩০ দিন', 30, true]]);
  await page.click('#content [data-chart="recent"] .chart-toggle');
  const rows = await page.$$eval('#content [data-chart="recent"] tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  assert.deepEqual([rows[0][0], rows[29][0]], ['২৮ আগ', '২৬ সেপ']);
  assert.deepEqual(rows[27], ['২৪ সেপ', '৳ ৩১,৩০০', '১,৪০০']);
  // 10 August lies outside the thirty days; every day in them without a record shows 0.
  assert.deepEqual(rows.filter((r) => r[1] !== '৳ ০' || r[2] !== '০').map((r) => r[0]), ['২৪ সেপ']);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('the charting library is a script of its own, loaded when the first chart is drawn', async () => {
  // The start-up script holds none of Chart.js (its code or its notice); the library's does.
  const signs = ['is not a registered', 'Chart.js v'];
  const [app, library] = await Promise.all(['/plastic-app.js', '/plastic-charts.js'].map((p) => request(env.host, 'GET', p)));
  assert.equal(library.status, 200);
  for (const sign of signs) {
    assert.ok(!app.body.includes(sign), `the start-up script leaves out "${sign}"`);
    assert.ok(library.body.includes(sign), `the library's script has "${sign}"`);
  }

  // The library's script is held back: the dashboard is drawn without it, its chart waits.
  const held = [];
  let asked = 0;
  const page = await pageOn(env, 'dashboard', {
    doc: periodDoc(),
    now: LATER,
    setup: (ctx) =>
      ctx.route('**/plastic-charts.js', (route) => {
        asked += 1;
        held.push(route);
      }),
  });
  await page.waitForFunction(() => document.querySelector('script[src="plastic-charts.js"]'));
  assert.equal(await page.$$eval('#content .stat', (s) => s.length), 8);
  assert.equal(await page.evaluate(() => 'plasticCharts' in window), false);
  assert.equal(await page.$eval('#content [data-chart="recent"] canvas', (c) => 'drawn' in c.dataset), false);
  // Its table can be opened meanwhile.
  await page.click('#content [data-chart="recent"] .chart-toggle');
  assert.equal(await page.$$eval('#content [data-chart="recent"] tbody tr', (trs) => trs.length), 30);
  await page.click('#content [data-chart="recent"] .chart-toggle');
  assert.ok(await waitFor(() => held.length > 0));
  for (const route of held.splice(0)) await route.continue();
  assert.deepEqual((await chartsDrawn(page)).map(([, points, drawn]) => [points, drawn]), [[30, true]]);

  // The reports page draws every chart with the library already loaded: one request in all.
  await page.evaluate(() => window.openPage('reports'));
  const drawn = await chartsDrawn(page);
  assert.equal(drawn.length, 5);
  assert.ok(drawn.every(([, points, done]) => points > 0 && done));
  assert.equal(asked, 1);
  assert.equal(await page.$$eval('script[src="plastic-charts.js"]', (s) => s.length), 1);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

const havePoppler = havePrograms('pdftotext', 'pdftoppm', 'pdfinfo', 'pdfimages');

/** The pixels of a binary PPM (P6, 8-bit) file. */
function ppmPixels(buf) {
  const header = buf.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  assert.ok(header, 'a binary PPM');
  const [, w, h] = header.map(Number);
  return { w, h, data: buf.subarray(header[0].length) };
}

test('the printout: A4 portrait, the period at the top, the report, every chart as a picture on white', { skip: !havePoppler && 'poppler-utils is not installed' }, async () => {
  const page = await pageOn(env, 'reports', { doc: periodDoc(), now: LATER });
  // No idle moment comes to make the print pictures: the print that starts makes them itself.
  await page.waitForFunction(() => [...document.querySelectorAll('img[data-chart-print]')].every((i) => i.getAttribute('src')));
  await page.evaluate(() => {
    window.requestIdleCallback = () => 0;
  });
  await choose(page, 'thisMonth');
  assert.equal(await page.$$eval('img[data-chart-print][src]', (imgs) => imgs.length), 0);
  const pdf = path.join(work, 'report.pdf');
  await page.pdf({ path: pdf, preferCSSPageSize: true, printBackground: true });

  const info = pdfInfo(pdf);
  assert.match(info, /Page size:\s+59[45]\.\d+ x 841\.\d+ pts \(A4\)/);
  const pages = Number(info.match(/Pages:\s+(\d+)/)[1]);
  assert.ok(pages >= 2 && pages <= 4, `${pages} pages`);

  const printed = pdfText(pdf);
  assert.ok(printed.startsWith(squeeze('রিপোর্টের সময়: এই মাস (০১ সেপ, ২০২৬ – ৩০ সেপ, ২০২৬)')), 'the period first');
  for (const shown of ['৳ -১,০০,৬০০', 'আনুমানিক লাভ', '৳ -৩,৫০০', 'Sales - Purchase - Expense · এই মাস', 'P-BKT-20', '৪৯০ পিস', '৳ ২১,৫০০']) {
    assert.ok(printed.includes(squeeze(shown)), `the printout shows ${shown}`);
  }
  for (const frame of ['Tovin Plastic Factory', 'Local Data Only', 'QUICK ACTION', 'V1.0.0', 'English', 'PC Local Database', 'CSV', 'টেবিল', 'থেকে']) {
    assert.ok(!printed.includes(squeeze(frame)), `the printout leaves out ${frame}`);
  }

  // Five pictures at print resolution, each whole on one page with its heading.
  const headings = ['দৈনিক বিক্রয়, ক্রয়, খরচ ও ক্যাশ ফলাফল', 'দৈনিক উৎপাদন ও রিজেক্ট হার', 'দৈনিক বর্জ্য ও রিসাইকেল', 'শীর্ষ ১০ ক্রেতা (বিক্রয়)', 'শীর্ষ ১০ পণ্য (বিক্রয়ের পরিমাণ)'];
  const images = execFileSync('pdfimages', ['-list', pdf], { encoding: 'utf8' })
    .split('\n')
    .slice(2)
    .filter(Boolean)
    .map((l) => l.trim().split(/\s+/))
    .map((f) => ({ page: Number(f[0]), width: Number(f[3]), object: f[10] }));
  assert.equal(images.length, headings.length);
  assert.equal(new Set(images.map((i) => i.object)).size, headings.length, 'no picture split over two pages');
  images.forEach((image, i) => {
    assert.equal(image.width, 2040, 'three pixels per CSS pixel');
    assert.ok(pdfText(pdf, image.page).includes(squeeze(headings[i])), `${headings[i]} on the page of its picture`);
  });

  // Rendered, every page is paper: white margins, and mostly white.
  for (let n = 1; n <= pages; n++) {
    execFileSync('pdftoppm', ['-r', '30', '-f', n, '-l', n, pdf, path.join(work, 'page')].map(String));
    const file = readdirSync(work).find((f) => f.startsWith('page-') && Number(f.match(/(\d+)\.ppm$/)[1]) === n);
    const { w, h, data } = ppmPixels(readFileSync(path.join(work, file)));
    let white = 0;
    for (let i = 0; i < w * h * 3; i += 3) if (data[i] > 240 && data[i + 1] > 240 && data[i + 2] > 240) white++;
    assert.ok(white / (w * h) > 0.75, `page ${n} mostly white (${((100 * white) / (w * h)).toFixed(1)} %)`);
    assert.deepEqual([...data.subarray(0, 3)], [255, 255, 255], `page ${n}: a white corner`);
  }

  // The A4 rule leaves with the page: another page prints on the browser's own paper size.
  await page.evaluate(() => window.openPage('sales'));
  const other = path.join(work, 'sales.pdf');
  await page.pdf({ path: other, preferCSSPageSize: true });
  assert.doesNotMatch(pdfInfo(other), /\(A4\)/);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});
