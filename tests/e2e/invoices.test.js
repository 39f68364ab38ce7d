// Invoices of several lines against the real host: the whole-invoice sales form saved and edited
// as one list of changes, the stock and dues that follow, the printed invoice with the amount in
// words, the VAT tax invoice (two copies, read back from its PDF), the delivery challan, sales
// returns with their credit note, the VAT card and books of the reports, and a document of today
// that loads and prints as it did.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { seed } from '../../client/domain/seed.js';
import { hostAndBrowserPerFile, pageOn, fillForm, saveForm, tableRows, storedState, text, formLabels, STATE_WRITES } from './app.js';
import { request } from '../http/harness.js';
import { havePrograms, squeeze, pdfDrawnText, pdfPages, pdfPageSize } from './pdf.js';

const env = hostAndBrowserPerFile();
const work = mkdtempSync(path.join(os.tmpdir(), 'plastic-invoices-'));
after(() => rmSync(work, { recursive: true, force: true }));

const NOW = new Date('2026-09-24T08:00:00Z');
const ZONE = 'Asia/Dhaka';
const BUCKET = '২০ লিটার প্লাস্টিক বালতি';
const BOTTLE = '১ লিটার প্লাস্টিক বোতল';
const PIPE = '১ ইঞ্চি প্লাস্টিক পাইপ';
const RAHIM = 'রহিম প্লাস্টিক হাউস';
const SYLHET = 'সিলেট হোমওয়্যার';
const FACTORY_BIN = '001234567-0202';
const RAHIM_BIN = '000123456-0101';
const SIGNATORY = 'মোঃ আব্দুল করিম, ব্যবস্থাপনা পরিচালক';

const open = (page) => page.waitForFunction(() => !document.getElementById('modal').classList.contains('hidden'));
const row = (i) => `#modalBody tr[data-line]:nth-child(${i})`;
const toastShows = (page, message) => page.waitForFunction((m) => document.getElementById('toast').textContent === m, message);

/** Fills line `i` of the open invoice form ({productId, qty, rate, discount, vatRate}). */
async function fillLine(page, i, values) {
  for (const [name, value] of Object.entries(values)) {
    const sel = `${row(i)} [name="${name}"]`;
    if (name === 'productId' || name === 'materialId') await page.selectOption(sel, value);
    else await page.fill(sel, String(value));
  }
}

/** The lines of the open form: [product, qty, rate, discount, VAT %, the line's total]. */
const formLines = (page) =>
  page.$$eval('#modalBody tr[data-line]', (trs) =>
    trs.map((tr) => [...tr.querySelectorAll('[name]')].map((c) => c.value).concat(tr.querySelector('[data-line-total]').textContent)),
  );

/** The totals block of the open form, label and amount. */
const formTotals = (page) =>
  page.$$eval('#modalBody [data-totals] .reportline', (ls) => ls.map((l) => [l.firstChild.textContent, l.lastChild.textContent]));

/** The stock card figure of a product on the products page, and a customer's due on theirs. */
async function stockOf(page, index) {
  await page.evaluate(() => window.openPage('products'));
  return page.$eval(`#content .stock-card:nth-child(${index}) .big`, (e) => e.textContent);
}
async function dueOf(page, id) {
  await page.evaluate(() => window.openPage('customers'));
  const rows = await tableRows(page);
  const names = await page.$$eval('#content [data-records] tbody tr', (trs) => trs.map((tr) => tr.querySelector('[data-edit]')?.dataset.edit));
  return rows[names.indexOf(id)][4];
}

/** The bodies of the saves the page sends to the host from now on. */
function savesOf(page) {
  const bodies = [];
  page.on('request', (r) => {
    if (r.method() === 'POST' && STATE_WRITES.test(r.url())) bodies.push({ url: new URL(r.url()).pathname, body: JSON.parse(r.postData()) });
  });
  return bodies;
}

const withoutId = (r) => Object.fromEntries(Object.entries(r).filter(([k]) => k !== 'id'));

test('a three-line invoice: saved as one list of changes, edited with a line removed and one added; stock and due follow', async () => {
  const doc = seed();
  doc.settings.vatRate = 15;
  const page = await pageOn(env, 'sales', { doc, now: NOW, timezoneId: ZONE });
  const saves = savesOf(page);
  await page.click('#addSale');
  await open(page);
  assert.equal(await text(page, '#modalTitle'), 'নতুন বিক্রয়');
  assert.deepEqual(await formLabels(page), ['তারিখ', 'সময়', 'ক্রেতা', 'চালান নং', 'গন্তব্য', 'যানবাহন', 'নোট', 'পরিশোধ']);
  assert.deepEqual(await page.$$eval('#modalBody .line-table thead th', (ths) => ths.map((t) => t.textContent)), ['পণ্য', 'পরিমাণ', 'দর', 'ছাড়', 'ভ্যাট %', 'মোট', '']);
  assert.deepEqual(
    Object.fromEntries(await page.$$eval('#modalBody .field [name]', (els) => els.map((e) => [e.name, e.value]))),
    { date: '2026-09-24', time: '14:00', customerId: 'C-1', invoice: 'PL-0003', destination: '', vehicle: '', note: '', paid: '0' },
  );
  // A new line: the first product, its price and the VAT rate of the settings.
  assert.deepEqual(await formLines(page), [['PR-1', '0', '260', '0', '15', '৳ ০']]);
  assert.equal(await page.isDisabled(`${row(1)} [data-remove-line]`), true, 'the only line stays');

  await fillForm(page, { customerId: 'C-2', destination: 'সিলেট সদর', vehicle: 'ট্রাক সিলেট-ট ১১-২২৩৩' });
  await fillLine(page, 1, { qty: 10, discount: 100 });
  await page.click('#modalBody [data-add-line]');
  await fillLine(page, 2, { productId: 'PR-2', qty: 200 });
  await page.click('#modalBody [data-add-line]');
  // The rate and VAT rate follow the product until typed.
  await fillLine(page, 3, { productId: 'PR-3' });
  assert.deepEqual((await formLines(page))[2].slice(0, 5), ['PR-3', '0', '190', '0', '15']);
  await fillLine(page, 3, { qty: 2.5, vatRate: 7.5 });
  await fillForm(page, { paid: 10000 });
  assert.deepEqual(await formLines(page), [
    ['PR-1', '10', '260', '100', '15', '৳ ২,৮৭৫'],
    ['PR-2', '200', '35', '0', '15', '৳ ৮,০৫০'],
    ['PR-3', '2.5', '190', '0', '7.5', '৳ ৫১০.৬৩'],
  ]);
  assert.deepEqual(await formTotals(page), [
    ['উপমোট', '৳ ১০,০৭৫'], ['ছাড়', '৳ ১০০'], ['ভ্যাট', '৳ ১,৪৬০.৬৩'], ['সর্বমোট', '৳ ১১,৪৩৫.৬৩'],
    ['ক্রেতার আগের বাকি', '৳ ০'], ['এই চালানের পর বাকি', '৳ ১,৪৩৫.৬৩'],
  ]);
  await saveForm(page);

  // One list of changes: the three new lines, put so that they stand first in line order.
  assert.equal(saves.length, 1);
  assert.equal(saves[0].url, '/api/state/changes');
  assert.deepEqual(saves[0].body.changes.map((c) => [c.op, c.record.product]), [['put', PIPE], ['put', BOTTLE], ['put', BUCKET]]);
  const stored = (await storedState(env)).sales;
  assert.equal(stored.length, 5);
  const head = { invoice: 'PL-0003', date: '2026-09-24', time: '14:00', customerId: 'C-2', customer: SYLHET };
  const place = { destination: 'সিলেট সদর', vehicle: 'ট্রাক সিলেট-ট ১১-২২৩৩', note: '' };
  assert.deepEqual(stored.slice(0, 3).map(withoutId), [
    { ...head, productId: 'PR-1', product: BUCKET, qty: 10, unit: 'পিস', rate: 260, discount: 100, vatRate: 15, vat: 375, total: 2875, paid: 2875, ...place },
    { ...head, productId: 'PR-2', product: BOTTLE, qty: 200, unit: 'পিস', rate: 35, discount: 0, vatRate: 15, vat: 1050, total: 8050, paid: 7125, ...place },
    { ...head, productId: 'PR-3', product: PIPE, qty: 2.5, unit: 'পিস', rate: 190, discount: 0, vatRate: 7.5, vat: 35.63, total: 510.63, paid: 0, ...place },
  ]);
  assert.deepEqual(stored.slice(3).map((s) => s.id), ['S-1', 'S-2']);
  // Every line is a row of the list.
  assert.deepEqual((await tableRows(page)).slice(0, 3).map((r) => r.slice(0, 9)), [
    ['PL-0003', '২৪ সেপ, ২০২৬', BUCKET, SYLHET, '১০ পিস', '৳ ২৬০', '৳ ২,৮৭৫', '৳ ২,৮৭৫', '৳ ০'],
    ['PL-0003', '২৪ সেপ, ২০২৬', BOTTLE, SYLHET, '২০০ পিস', '৳ ৩৫', '৳ ৮,০৫০', '৳ ৭,১২৫', '৳ ৯২৫'],
    ['PL-0003', '২৪ সেপ, ২০২৬', PIPE, SYLHET, '২.৫ পিস', '৳ ১৯০', '৳ ৫১০.৬৩', '৳ ০', '৳ ৫১০.৬৩'],
  ]);
  assert.deepEqual([await stockOf(page, 1), await stockOf(page, 2), await stockOf(page, 3)], ['৪৫০ পিস', '৯৮০ পিস', '৭৭.৫ পিস']);
  assert.equal(await dueOf(page, 'C-2'), '৳ ১,৪৩৫.৬৩');

  // Editing the second line opens the whole invoice; the bottles go, 50 other bottles come.
  await page.evaluate(() => window.openPage('sales'));
  const [bucket, bottle, pipe] = stored.slice(0, 3).map((s) => s.id);
  await page.click(`[data-edit="${bottle}"]`);
  await open(page);
  assert.equal(await text(page, '#modalTitle'), 'বিক্রয় সম্পাদনা');
  assert.equal((await formLines(page)).length, 3);
  assert.equal(await page.inputValue('#modalBody .field [name="paid"]'), '10000');
  await page.click(`${row(2)} [data-remove-line]`);
  await page.click('#modalBody [data-add-line]');
  await fillLine(page, 3, { productId: 'PR-2', qty: 50, vatRate: 0 });
  await fillForm(page, { paid: 5000 });
  assert.deepEqual((await formTotals(page)).slice(3), [['সর্বমোট', '৳ ৫,১৩৫.৬৩'], ['ক্রেতার আগের বাকি', '৳ ০'], ['এই চালানের পর বাকি', '৳ ১৩৫.৬৩']]);
  await saveForm(page);
  assert.equal(saves.length, 2);
  const changes = saves[1].body.changes;
  const named = { [bucket]: 'bucket', [pipe]: 'pipe', [bottle]: 'bottle' };
  assert.deepEqual(changes.map((c) => [c.op, c.op === 'remove' ? named[c.id] : (named[c.record.id] ?? c.record.product)]), [
    ['remove', 'bottle'], ['put', 'bucket'], ['put', 'pipe'], ['put', BOTTLE],
  ]);
  const edited = (await storedState(env)).sales;
  // The new line first, the kept lines in their places, the removed one gone.
  assert.deepEqual(edited.map((s) => s.id).slice(1), [bucket, pipe, 'S-1', 'S-2']);
  assert.deepEqual(edited.slice(0, 3).map((s) => [s.product, s.qty, s.total, s.paid]), [
    [BOTTLE, 50, 1750, 1614.37], [BUCKET, 10, 2875, 2875], [PIPE, 2.5, 510.63, 510.63],
  ]);
  assert.deepEqual([await stockOf(page, 1), await stockOf(page, 2), await stockOf(page, 3)], ['৪৫০ পিস', '১,১৩০ পিস', '৭৭.৫ পিস']);
  assert.equal(await dueOf(page, 'C-2'), '৳ ১৩৫.৬৩');

  // Deleting from a row asks once, naming the lines, and takes the whole invoice.
  await page.evaluate(() => window.openPage('sales'));
  let asked = '';
  page.confirmAnswer = true;
  page.once('dialog', (d) => (asked = d.message()));
  await page.click(`[data-del="${pipe}"]`);
  await toastShows(page, 'ডিলিট হয়েছে');
  for (const name of ['PL-0003', BUCKET, BOTTLE, PIPE]) assert.ok(asked.includes(name), `the question names ${name}: ${asked}`);
  assert.deepEqual((await storedState(env)).sales.map((s) => s.id), ['S-1', 'S-2']);
  assert.deepEqual(saves[2].body.changes.map((c) => c.op), ['remove', 'remove', 'remove']);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

/** The demo data with the factory's BIN, Rahim's BIN and a three-line invoice PL-0003 of Rahim's,
 *  as the form stores it, and a purchase bill with input VAT. */
function invoiceDoc() {
  const doc = seed();
  Object.assign(doc.settings, { bin: FACTORY_BIN, vatRate: 15, signatory: SIGNATORY });
  doc.customers[0].bin = RAHIM_BIN;
  const head = {
    invoice: 'PL-0003', date: '2026-09-20', time: '10:30', customerId: 'C-1', customer: RAHIM,
    destination: 'মৌলভীবাজার বাজার', vehicle: 'ট্রাক ঢাকা মেট্রো-ট ১১-২২৩৩', note: '',
  };
  doc.sales.unshift(
    { id: 'S-31', ...head, productId: 'PR-1', product: BUCKET, qty: 10, unit: 'পিস', rate: 260, discount: 100, vatRate: 15, vat: 375, total: 2875, paid: 2875 },
    { id: 'S-32', ...head, productId: 'PR-2', product: BOTTLE, qty: 200, unit: 'পিস', rate: 35, discount: 0, vatRate: 15, vat: 1050, total: 8050, paid: 5000 },
    { id: 'S-33', ...head, productId: 'PR-3', product: PIPE, qty: 2.5, unit: 'পিস', rate: 190, discount: 0, vatRate: 7.5, vat: 35.63, total: 510.63, paid: 0 },
  );
  doc.purchases.unshift(
    { id: 'PU-3', invoice: 'B-77', date: '2026-09-22', materialId: 'RM-1', material: 'PP Granules', supplierId: 'SP-1', supplier: 'মেসার্স পলিমার ট্রেডার্স',
      qty: 100, unit: 'কেজি', rate: 150, vatRate: 5, vat: 750, total: 15750, paid: 0, note: '' },
  );
  doc.suppliers[0].bin = '009988776-0303';
  return doc;
}

const stubPrint = (page) =>
  page.context().addInitScript(() => {
    window.printCalls = 0;
    window.print = () => window.printCalls++;
  });

/** The window a row button opens, once its print dialog has been asked for. */
async function popupOf(page, selector) {
  const [popup] = await Promise.all([page.waitForEvent('popup'), page.click(selector)]);
  await popup.waitForLoadState();
  await popup.waitForFunction(() => window.printCalls === 1);
  return popup;
}

test('the printed invoice: every line, the totals, the amount in words, the customer\'s phone, address and BIN', async () => {
  const page = await pageOn(env, 'sales', { doc: invoiceDoc(), now: NOW, timezoneId: ZONE });
  await stubPrint(page);
  // The VAT print shows on every sale row once the factory has a BIN; returns and edits aside.
  assert.deepEqual((await tableRows(page))[0][9], 'প্রিন্ট মূসক-৬.৩ চালান ফেরত এডিট ডিলিট');
  const popup = await popupOf(page, '[data-print="S-32"]');
  const content = await popup.evaluate(() => ({
    heading: document.querySelector('h3').textContent,
    info: [...document.querySelectorAll('.info div')].map((d) => d.textContent),
    lines: [...document.querySelectorAll('table.lines tbody tr')].map((tr) => [...tr.cells].map((c) => c.textContent)),
    totals: [...document.querySelectorAll('table.totals tr')].map((tr) => [...tr.cells].map((c) => c.textContent)),
    words: document.querySelector('.words').textContent,
    scripts: document.scripts.length,
  }));
  assert.deepEqual(content, {
    heading: 'বিক্রয় চালান PL-0003',
    info: ['তারিখ: ২০ সেপ, ২০২৬', 'সময়: ১০:৩০', `ক্রেতা: ${RAHIM}`, 'ফোন: 01700000001', 'ঠিকানা: মৌলভীবাজার', `বিআইএন: ${RAHIM_BIN}`],
    lines: [
      ['১', BUCKET, '১০ পিস', '৳ ২৬০', '৳ ১০০', '৳ ৩৭৫', '৳ ২,৮৭৫'],
      ['২', BOTTLE, '২০০ পিস', '৳ ৩৫', '৳ ০', '৳ ১,০৫০', '৳ ৮,০৫০'],
      ['৩', PIPE, '২.৫ পিস', '৳ ১৯০', '৳ ০', '৳ ৩৫.৬৩', '৳ ৫১০.৬৩'],
    ],
    totals: [
      ['উপমোট', '৳ ১০,০৭৫'], ['ছাড়', '৳ ১০০'], ['ভ্যাট', '৳ ১,৪৬০.৬৩'], ['সর্বমোট', '৳ ১১,৪৩৫.৬৩'], ['পরিশোধ', '৳ ৭,৮৭৫'], ['বাকি', '৳ ৩,৫৬০.৬৩'],
    ],
    words: 'কথায়: এগারো হাজার চার শত পঁয়ত্রিশ টাকা তেষট্টি পয়সা মাত্র',
    scripts: 0,
  });
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

const havePoppler = havePrograms('pdfinfo', 'pdftotext');

test('the tax invoice মূসক-৬.৩: A4, two copies each on its own page with the whole head, every column and the সর্বমোট row', { skip: !havePoppler && 'poppler-utils is not installed' }, async () => {
  const page = await pageOn(env, 'sales', { doc: invoiceDoc(), now: NOW, timezoneId: ZONE });
  await stubPrint(page);
  const popup = await popupOf(page, '[data-tax="S-31"]');
  await popup.emulateMedia({ media: 'print' });
  const pdf = path.join(work, 'mushak-6.3.pdf');
  await popup.pdf({ path: pdf, preferCSSPageSize: true });
  const [width, height] = pdfPageSize(pdf);
  assert.ok(Math.abs(width - 595) < 2 && Math.abs(height - 842) < 2, `A4 portrait, not ${width} x ${height}`);
  assert.equal(pdfPages(pdf), 2);
  const heads = [
    'গণপ্রজাতন্ত্রী বাংলাদেশ সরকার', 'জাতীয় রাজস্ব বোর্ড', 'কর চালানপত্র', '[বিধি ৪০ এর উপ-বিধি (১) এর দফা (গ) ও দফা (চ) দ্রষ্টব্য]', 'মূসক-৬.৩',
    'নিবন্ধিত ব্যক্তির নাম', 'নিবন্ধিত ব্যক্তির বিআইএন', 'চালানপত্র ইস্যুর ঠিকানা', 'ক্রেতার নাম', 'ক্রেতার বিআইএন', 'ক্রেতার ঠিকানা',
    'সরবরাহের গন্তব্যস্থল', 'যানবাহনের প্রকৃতি ও নম্বর', 'চালানপত্র নম্বর', 'ইস্যুর তারিখ', 'ইস্যুর সময়',
    'প্রতিষ্ঠান কর্তৃপক্ষের দায়িত্বপ্রাপ্ত ব্যক্তির নাম ও পদবী', 'স্বাক্ষর', 'সীল',
  ];
  const columns = [
    'ক্রমিক', 'পণ্য বা সেবার বর্ণনা', 'সরবরাহের একক', 'পরিমাণ', 'একক মূল্য (টাকায়)', 'মোট মূল্য (টাকায়)', 'সম্পূরক শুল্কের হার',
    'সম্পূরক শুল্কের পরিমাণ', 'মূল্য সংযোজন করের হার', 'মূল্য সংযোজন কর এর পরিমাণ', 'সকল প্রকার শুল্ক ও করসহ মূল্য',
  ];
  const values = [
    'Tovin Plastic Factory', FACTORY_BIN, 'বিসিক শিল্প নগরী, সিলেট', RAHIM, RAHIM_BIN, 'মৌলভীবাজার', 'মৌলভীবাজার বাজার', 'ট্রাক ঢাকা মেট্রো-ট ১১-২২৩৩',
    'PL-0003', '২০ সেপ, ২০২৬', '১০:৩০', SIGNATORY, BUCKET, BOTTLE, PIPE,
    // the bucket line: 10 at 260, 2,500 after its discount, no supplementary duty, 15 %, VAT 375, 2,875 in all
    '১০২৬০২,৫০০——১৫%৩৭৫২,৮৭৫',
    // সর্বমোট: value after discount, VAT, all in
    'সর্বমোট৯,৯৭৫——১,৪৬০.৬৩১১,৪৩৫.৬৩',
  ];
  for (const [n, copy] of [[1, 'প্রথম কপি'], [2, 'দ্বিতীয় কপি']]) {
    const t = pdfDrawnText(pdf, n);
    assert.ok(t.includes(squeeze(copy)), `page ${n} is the ${copy}`);
    for (const shown of [...heads, ...columns, ...values]) assert.ok(t.includes(squeeze(shown)), `page ${n} shows ${shown}`);
    for (let i = 1; i <= 11; i++) assert.ok(t.includes(`(${new Intl.NumberFormat('bn-BD').format(i)})`), `page ${n} numbers column ${i}`);
  }
  assert.ok(!pdfDrawnText(pdf, 1).includes(squeeze('দ্বিতীয় কপি')), 'the copies do not share a page');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('the VAT print is offered only once the factory has a BIN; the challan carries no price', async () => {
  const doc = invoiceDoc();
  doc.settings.bin = '';
  const page = await pageOn(env, 'sales', { doc, now: NOW, timezoneId: ZONE });
  await stubPrint(page);
  assert.equal(await page.$('[data-tax]'), null);
  assert.deepEqual((await tableRows(page))[0][9], 'প্রিন্ট চালান ফেরত এডিট ডিলিট');
  const popup = await popupOf(page, '[data-challan="S-33"]');
  const challan = await popup.evaluate(() => ({
    heading: document.querySelector('h3').textContent,
    info: [...document.querySelectorAll('.info div')].map((d) => d.textContent),
    head: [...document.querySelectorAll('table.lines thead th')].map((c) => c.textContent),
    lines: [...document.querySelectorAll('table.lines tbody tr')].map((tr) => [...tr.cells].map((c) => c.textContent)),
    received: document.querySelector('.received').textContent,
    signs: [...document.querySelectorAll('.sign div')].map((d) => d.textContent),
    text: document.body.innerText,
  }));
  assert.equal(challan.heading, 'ডেলিভারি চালান');
  assert.deepEqual(challan.info, [
    'চালান নং: PL-0003', 'তারিখ: ২০ সেপ, ২০২৬', 'সময়: ১০:৩০', `ক্রেতা: ${RAHIM}`, 'ফোন: 01700000001', 'ঠিকানা: মৌলভীবাজার',
    'গন্তব্য: মৌলভীবাজার বাজার', 'যানবাহন: ট্রাক ঢাকা মেট্রো-ট ১১-২২৩৩',
  ]);
  assert.deepEqual(challan.head, ['ক্রমিক', 'পণ্য', 'একক', 'পরিমাণ']);
  assert.deepEqual(challan.lines, [['১', BUCKET, 'পিস', '১০'], ['২', BOTTLE, 'পিস', '২০০'], ['৩', PIPE, 'পিস', '২.৫'], ['মোট', '২১২.৫ পিস']]);
  assert.equal(challan.received, 'উপরোক্ত মালামাল ভালো অবস্থায় বুঝিয়া পাইলাম');
  assert.deepEqual(challan.signs, ['গ্রহীতার স্বাক্ষর', 'প্রেরকের স্বাক্ষর']);
  // No price anywhere: no taka sign, no rate, no total of money.
  for (const price of ['৳', '২৬০', '৩৫', '১৯০', '২,৮৭৫', '১১,৪৩৫', 'দর', 'মূল্য', 'টাকা']) assert.ok(!challan.text.includes(price), `no ${price} on the challan`);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('returns: a partial one refunded, one set against the due, one refused above what is returnable; the credit note', async () => {
  const page = await pageOn(env, 'sales', { doc: invoiceDoc(), now: NOW, timezoneId: ZONE });
  await stubPrint(page);
  assert.equal(await dueOf(page, 'C-1'), '৳ ৭,৩৬০.৬৩');
  await page.evaluate(() => window.openPage('sales'));

  await page.click('[data-return="S-33"]');
  await open(page);
  assert.equal(await text(page, '#modalTitle'), 'বিক্রয় ফেরত');
  assert.deepEqual(await page.$$eval('#modalBody .line-table tbody tr', (trs) => trs.map((tr) => [...tr.cells].slice(0, 4).map((c) => c.textContent))), [
    [BUCKET, '১০ পিস', '১০ পিস', '৳ ২৬০'], [BOTTLE, '২০০ পিস', '২০০ পিস', '৳ ৩৫'], [PIPE, '২.৫ পিস', '২.৫ পিস', '৳ ১৯০'],
  ]);
  assert.deepEqual(await page.$$eval('#modalBody [name="money"] option', (os) => os.map((o) => [o.value, o.textContent])), [['refund', 'নগদ ফেরত'], ['due', 'বাকি থেকে বাদ']]);
  assert.equal(await page.inputValue('#modalBody [name="invoice"]'), 'CR-0001');
  await fillForm(page, { 'returnQty-0': 4, 'returnQty-1': 50, reason: 'ফাটা বালতি ও বোতল', money: 'refund' });
  assert.equal(await text(page, '#modalBody [data-return-total]'), 'ফেরতের মোট: ৳ ৩,১৬২.৫');
  await saveForm(page);
  let sales = (await storedState(env)).sales;
  const back = { invoice: 'CR-0001', date: '2026-09-24', time: '14:00', customerId: 'C-1', customer: RAHIM, destination: '', vehicle: '', note: 'ফাটা বালতি ও বোতল', kind: 'return', returnOf: 'PL-0003' };
  assert.deepEqual(sales.slice(0, 2).map(withoutId), [
    // 4 of 10 buckets take 40 of the 100 discount: 1,040 − 40 = 1,000, VAT 150
    { ...back, productId: 'PR-1', product: BUCKET, unit: 'পিস', qty: -4, rate: 260, discount: -40, vatRate: 15, vat: -150, total: -1150, paid: -1150 },
    { ...back, productId: 'PR-2', product: BOTTLE, unit: 'পিস', qty: -50, rate: 35, discount: 0, vatRate: 15, vat: -262.5, total: -2012.5, paid: -2012.5 },
  ]);
  // Refunded now: the due stays, the stock comes back.
  assert.equal(await dueOf(page, 'C-1'), '৳ ৭,৩৬০.৬৩');
  assert.deepEqual([await stockOf(page, 1), await stockOf(page, 2)], ['৪৫৪ পিস', '১,০৩০ পিস']);

  // The rest of the buckets, set against the due; more bottles than are left is refused.
  await page.evaluate(() => window.openPage('sales'));
  await page.click('[data-return="S-31"]');
  await open(page);
  assert.deepEqual(await page.$$eval('#modalBody .line-table tbody tr', (trs) => trs.map((tr) => tr.cells[2].textContent)), ['৬ পিস', '১৫০ পিস', '২.৫ পিস']);
  assert.equal(await page.inputValue('#modalBody [name="invoice"]'), 'CR-0002');
  await fillForm(page, { 'returnQty-0': 6, 'returnQty-1': 151, reason: 'রং ভুল', money: 'due' });
  await page.click('#modalForm .modalfoot .primary');
  await page.waitForSelector('#modalBody .field.invalid');
  assert.deepEqual(await page.$$eval('#modalBody .field-error', (es) => es.map((e) => e.textContent)), ['ফেরতযোগ্য ১৫০-এর বেশি']);
  assert.equal((await storedState(env)).sales.length, sales.length, 'nothing is saved');
  await fillForm(page, { 'returnQty-1': 0 });
  await saveForm(page);
  sales = (await storedState(env)).sales;
  assert.deepEqual(withoutId(sales[0]), {
    ...back, invoice: 'CR-0002', note: 'রং ভুল',
    // the discount's rest: 100 − 40
    productId: 'PR-1', product: BUCKET, unit: 'পিস', qty: -6, rate: 260, discount: -60, vatRate: 15, vat: -225, total: -1725, paid: 0,
  });
  assert.equal(await dueOf(page, 'C-1'), '৳ ৫,৬৩৫.৬৩');
  assert.equal(await stockOf(page, 1), '৪৬০ পিস');

  // The list tags returns; nothing of the buckets is returnable any more.
  await page.evaluate(() => window.openPage('sales'));
  const rows = await tableRows(page);
  assert.deepEqual(rows[0].slice(0, 3), ['CR-0002 ফেরত', '২৪ সেপ, ২০২৬', BUCKET]);
  assert.equal(rows[0][9], 'প্রিন্ট ডিলিট');
  await page.click('[data-return="S-32"]');
  await open(page);
  assert.deepEqual(await page.$$eval('#modalBody .line-table tbody tr', (trs) => trs.map((tr) => tr.cells[2].textContent)), ['০ পিস', '১৫০ পিস', '২.৫ পিস']);
  await page.click('#modalCancel');

  // The credit note of the second return: the original invoice, its date, the reason, the VAT it takes back.
  const popup = await popupOf(page, `[data-print="${sales[0].id}"]`);
  const note = await popup.evaluate(() => document.body.innerText);
  for (const shown of ['ক্রেডিট নোট', 'মূসক-৬.৭', 'CR-0002', 'মূল চালান নং: PL-0003', 'মূল চালানের তারিখ: ২০ সেপ, ২০২৬', 'ফেরতের কারণ: রং ভুল', 'ভ্যাট হ্রাস', '৳ ২২৫', '৳ ১,৭২৫', RAHIM_BIN, 'কথায়: এক হাজার সাত শত পঁচিশ টাকা মাত্র']) {
    assert.ok(squeeze(note).includes(squeeze(shown)), `the credit note shows ${shown}`);
  }
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('the VAT card over a period, the estimated profit without output VAT, and the sales and purchase books', async () => {
  const doc = invoiceDoc();
  // A return in the period, and a sale with VAT before it.
  doc.sales.unshift({ id: 'S-40', invoice: 'CR-0001', date: '2026-09-23', time: '09:00', customerId: 'C-1', customer: RAHIM, productId: 'PR-1', product: BUCKET,
    qty: -4, unit: 'পিস', rate: 260, discount: -40, vatRate: 15, vat: -150, total: -1150, paid: -1150, destination: '', vehicle: '', note: '', kind: 'return', returnOf: 'PL-0003' });
  doc.sales.push({ id: 'S-0', invoice: 'PL-0000', date: '2026-08-15', customerId: 'C-2', customer: SYLHET, productId: 'PR-3', product: PIPE,
    qty: 1, unit: 'পিস', rate: 100, vatRate: 15, vat: 15, total: 115, paid: 115, note: '' });
  const page = await pageOn(env, 'reports', { doc, now: NOW, timezoneId: ZONE });
  await page.fill('#content [data-period="from"]', '2026-09-01');
  await page.fill('#content [data-period="to"]', '2026-09-30');
  await page.waitForFunction(() => document.querySelector('#content .vat-card'));
  const card = await page.$eval('#content .vat-card', (c) => ({
    label: c.querySelector('.label').textContent,
    value: c.querySelector('.value').textContent,
    parts: [...c.querySelectorAll('.reportline')].map((l) => [l.firstChild.textContent, l.lastChild.textContent]),
  }));
  // output: 375 + 1,050 + 35.63 − 150; input: 750
  assert.deepEqual(card, {
    label: 'ভ্যাট',
    value: '৳ ৫৬০.৬৩',
    parts: [['আউটপুট ভ্যাট (বিক্রয়)', '৳ ১,৩১০.৬৩'], ['ইনপুট ভ্যাট (ক্রয়)', '৳ ৭৫০'], ['প্রদেয় ভ্যাট', '৳ ৫৬০.৬৩']],
  });
  // Sales of the period as billed (20,800 + 10,500 + 11,435.63 − 1,150); the profit counts them without their VAT.
  const profitSales = await page.$eval('#content .profit-parts .reportline b', (b) => b.textContent);
  assert.equal(profitSales, '৳ ৪০,২৭৫');

  const [salesBook] = await Promise.all([page.waitForEvent('download'), page.click('#salesBook')]);
  assert.equal(salesBook.suggestedFilename(), 'sales-book-2026-09-01-2026-09-30.csv');
  const bytes = await readFile(await salesBook.path());
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  const lines = bytes.toString('utf8').slice(1).split('\n');
  assert.deepEqual(lines, [
    'তারিখ,চালান নং,ক্রেতা,ক্রেতার বিআইএন,পণ্য,পরিমাণ,একক,মূল্য (ভ্যাট ছাড়া),ভ্যাট,মোট',
    `"2026-09-20","PL-0003","${RAHIM}","${RAHIM_BIN}","${BUCKET}",10,"পিস",2500,375,2875`,
    `"2026-09-20","PL-0003","${RAHIM}","${RAHIM_BIN}","${BOTTLE}",200,"পিস",7000,1050,8050`,
    `"2026-09-20","PL-0003","${RAHIM}","${RAHIM_BIN}","${PIPE}",2.5,"পিস",475,35.63,510.63`,
    `"2026-09-23","CR-0001","${RAHIM}","${RAHIM_BIN}","${BUCKET}",-4,"পিস",-1000,-150,-1150`,
    // one date, one time: in the order they were entered (the older first)
    `"2026-09-24","PL-0002","${SYLHET}","","${BOTTLE}",300,"পিস",10500,0,10500`,
    `"2026-09-24","PL-0001","${RAHIM}","${RAHIM_BIN}","${BUCKET}",80,"পিস",20800,0,20800`,
  ].map((l) => l.replace(/^তারিখ.*$/, (h) => h.split(',').map((x) => `"${x}"`).join(','))));
  const [purchaseBook] = await Promise.all([page.waitForEvent('download'), page.click('#purchaseBook')]);
  assert.equal(purchaseBook.suggestedFilename(), 'purchase-book-2026-09-01-2026-09-30.csv');
  const purchaseLines = (await readFile(await purchaseBook.path())).toString('utf8').slice(1).split('\n');
  assert.equal(purchaseLines[0], '"তারিখ","চালান নং","সাপ্লায়ার","সাপ্লায়ারের বিআইএন","কাঁচামাল","পরিমাণ","একক","মূল্য (ভ্যাট ছাড়া)","ভ্যাট","মোট"');
  assert.equal(purchaseLines.length, 4);
  assert.equal(purchaseLines[3], '"2026-09-22","B-77","মেসার্স পলিমার ট্রেডার্স","009988776-0303","PP Granules",100,"কেজি",15000,750,15750');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('a document of today loads and prints unchanged: its sales are one-line invoices with the figures they had', async () => {
  const doc = seed();
  const before = JSON.stringify(doc);
  const page = await pageOn(env, 'sales', { doc, now: NOW, timezoneId: ZONE });
  await stubPrint(page);
  assert.deepEqual((await tableRows(page)).map((r) => r.slice(0, 9)), [
    ['PL-0001', '২৪ সেপ, ২০২৬', BUCKET, RAHIM, '৮০ পিস', '৳ ২৬০', '৳ ২০,৮০০', '৳ ১৫,০০০', '৳ ৫,৮০০'],
    ['PL-0002', '২৪ সেপ, ২০২৬', BOTTLE, SYLHET, '৩০০ পিস', '৳ ৩৫', '৳ ১০,৫০০', '৳ ১০,৫০০', '৳ ০'],
  ]);
  const popup = await popupOf(page, '[data-print="S-1"]');
  const printed = await popup.evaluate(() => ({
    lines: [...document.querySelectorAll('table.lines tbody tr')].map((tr) => [...tr.cells].map((c) => c.textContent)),
    totals: [...document.querySelectorAll('table.totals tr')].map((tr) => [...tr.cells].map((c) => c.textContent)),
    words: document.querySelector('.words').textContent,
    note: document.querySelector('.note').textContent,
  }));
  assert.deepEqual(printed, {
    lines: [['১', BUCKET, '৮০ পিস', '৳ ২৬০', '৳ ০', '৳ ০', '৳ ২০,৮০০']],
    totals: [['উপমোট', '৳ ২০,৮০০'], ['ছাড়', '৳ ০'], ['ভ্যাট', '৳ ০'], ['সর্বমোট', '৳ ২০,৮০০'], ['পরিশোধ', '৳ ১৫,০০০'], ['বাকি', '৳ ৫,৮০০']],
    words: 'কথায়: বিশ হাজার আট শত টাকা মাত্র',
    note: 'আমাদের কারখানা থেকে ক্রয়ের জন্য ধন্যবাদ।',
  });
  // Opening its invoice for editing shows the one line with no discount and no VAT.
  await page.click('[data-edit="S-2"]');
  await open(page);
  assert.deepEqual(await formLines(page), [['PR-2', '300', '35', '0', '0', '৳ ১০,৫০০']]);
  await page.click('#modalCancel');
  // Nothing was written: the stored document is byte for byte the one restored.
  const stored = await request(env.host, 'GET', '/api/state');
  assert.equal(stored.body.toString(), before);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});
