// The reports page against the real host: the totals, the product stock table and the dues on the
// demo data and on a document with deleted and odd products, the print button, and the printout.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { seed } from '../../client/state/seed.js';
import { hostAndBrowser, pageOn, text } from './app.js';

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
  ]);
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

  // The button prints the page as drawn.
  await page.evaluate(() => {
    window.__prints = 0;
    window.print = () => window.__prints++;
  });
  await page.click('#printReport');
  assert.equal(await page.evaluate(() => window.__prints), 1);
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
  assert.equal(await page.$$eval('#content img', (imgs) => imgs.length), 0);
  assert.equal(await page.evaluate(() => window.__hacked), undefined);
  assert.deepEqual((await dues(page))[1], ['সাপ্লায়ার বাকি'], 'no suppliers: the heading alone');
  await page.context().close();
});

const havePoppler = (() => {
  try {
    execFileSync('pdftotext', ['-v'], { stdio: 'ignore' });
    execFileSync('pdftoppm', ['-v'], { stdio: 'ignore' });
    execFileSync('pdfinfo', ['-v'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
})();

/** The pixels of a binary PPM (P6, 8-bit) file. */
function ppmPixels(buf) {
  const header = buf.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  assert.ok(header, 'a binary PPM');
  const [, w, h] = header.map(Number);
  return { w, h, data: buf.subarray(header[0].length) };
}

test('the printout holds the report alone, black on white', { skip: !havePoppler && 'poppler-utils is not installed' }, async () => {
  const page = await pageOn(env, 'reports', { doc: seed(), now: NOW });
  await page.emulateMedia({ media: 'print' });
  const pdf = path.join(work, 'report.pdf');
  await page.pdf({ path: pdf, format: 'A4', printBackground: true });
  await page.context().close();

  // Text extraction may break spaces around Bengali signs: compare without white space.
  const squeeze = (s) => s.replace(/\s+/g, '');
  const printed = squeeze(execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' }));
  for (const shown of ['৳ -১,০০,৬০০', '১১.৫ / ৮.৫', 'Sales - Purchase - Expense', 'P-BKT-20', 'P-PIPE-1', '৳ ১,১৯,৬০০', '৳ ২১,৫০০']) {
    assert.ok(printed.includes(squeeze(shown)), `the printout shows ${shown}`);
  }
  for (const frame of ['Tovin Plastic Factory', 'Local Data Only', 'QUICK ACTION', 'V1.0.0', 'English', 'PC Local Database']) {
    assert.ok(!printed.includes(squeeze(frame)), `the printout leaves out ${frame}`);
  }
  assert.equal(Number(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }).match(/Pages:\s+(\d+)/)[1]), 1);

  // Rendered, the page is white with grey or black marks only: no dark theme, no coloured figures.
  execFileSync('pdftoppm', ['-r', '40', '-f', '1', '-l', '1', pdf, path.join(work, 'page')]);
  const { w, h, data } = ppmPixels(readFileSync(path.join(work, 'page-1.ppm')));
  let white = 0;
  let coloured = 0;
  for (let i = 0; i < w * h * 3; i += 3) {
    const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
    if (Math.max(r, g, b) - Math.min(r, g, b) > 24) coloured++;
    if (r > 240 && g > 240 && b > 240) white++;
  }
  assert.equal(coloured, 0, 'no coloured pixel');
  assert.ok(white / (w * h) > 0.85, `mostly white (${((100 * white) / (w * h)).toFixed(1)} %)`);
});
