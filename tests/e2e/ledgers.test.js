// Statements, the age of dues and stock cards against the real host: opened from their lists, the
// period, the language switch, the printout on A4 portrait, the CSV bytes and the copied reminder.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { seed } from '../../client/domain/seed.js';
import { hostAndBrowserPerFile, actionLabels, pageOn, tableRows, tableHeaders, rowById, text } from './app.js';
import { havePrograms, squeeze, pdfText, pdfPages, pdfPageSize } from './pdf.js';

const env = hostAndBrowserPerFile();
const work = mkdtempSync(path.join(os.tmpdir(), 'plastic-ledger-'));
after(() => rmSync(work, { recursive: true, force: true }));

const NOW = new Date('2026-12-15T08:00:00Z');
const RAHIM = 'রহিম প্লাস্টিক হাউস';
const BUCKET = '২০ লিটার প্লাস্টিক বালতি';

/** The action area's button labels. */
const heading = (page) => text(page, '#content .ledger-head h3');

/** Chooses a period in the ledger's control: a preset, or typed dates. */
async function choosePeriod(page, { preset, from, to }) {
  if (preset) await page.selectOption('#content [data-period="preset"]', preset);
  for (const [which, value] of [['from', from], ['to', to]]) {
    if (value !== undefined) await page.fill(`#content [data-period="${which}"]`, value);
  }
}

test('statement: opened from the list, lines and closing, a narrower period, the language switch, back', async () => {
  const page = await pageOn(env, 'customers', { doc: seed(), now: NOW });
  assert.deepEqual(await actionLabels(page), ['+ ক্রেতা', 'বাকির বয়স', 'CSV']);
  const due = (await rowById(page, 'C-1'))[4];
  await page.click('[data-ledger="C-1"]');
  assert.equal(await heading(page), `খতিয়ান — ${RAHIM}`);
  assert.equal(await text(page, '#pageTitle'), 'ক্রেতা', 'the navigation stays on the list page');
  assert.deepEqual(await actionLabels(page), ['← ফিরে যান', 'প্রিন্ট', 'CSV', 'রিমাইন্ডার কপি']);
  assert.deepEqual(await tableHeaders(page), ['তারিখ', 'বিবরণ', 'ডেবিট', 'ক্রেডিট', 'জের']);
  assert.deepEqual(await tableRows(page), [
    ['২৪ সেপ, ২০২৬', `বিক্রয় PL-0001 — ${BUCKET} ৮০ পিস`, '৳ ২০,৮০০', '৳ ১৫,০০০', '৳ ৫,৮০০'],
    ['২৫ সেপ, ২০২৬', 'পেমেন্ট (ক্যাশ)', '', '৳ ২,০০০', '৳ ৩,৮০০'],
    ['', 'সমাপনী জের', '৳ ২০,৮০০', '৳ ১৭,০০০', '৳ ৩,৮০০'],
  ]);
  assert.equal(due, '৳ ৩,৮০০');
  assert.equal(await text(page, '#content .ledger-summary'), `সমাপনী জের: ${due}`);
  assert.match(await text(page, '#content .ledger-info'), /01700000001[\s\S]*মৌলভীবাজার[\s\S]*সব সময়/);

  // From the day of the payment: the sale is brought forward.
  await choosePeriod(page, { from: '2026-09-25' });
  assert.deepEqual(await tableRows(page), [
    ['', 'পূর্বের জের', '', '', '৳ ৫,৮০০'],
    ['২৫ সেপ, ২০২৬', 'পেমেন্ট (ক্যাশ)', '', '৳ ২,০০০', '৳ ৩,৮০০'],
    ['', 'সমাপনী জের', '৳ ০', '৳ ২,০০০', '৳ ৩,৮০০'],
  ]);
  assert.equal(await page.inputValue('#content [data-period="preset"]'), 'custom');
  // This month (December): everything lies before it.
  await choosePeriod(page, { preset: 'thisMonth' });
  assert.deepEqual(await tableRows(page), [['', 'পূর্বের জের', '', '', '৳ ৩,৮০০'], ['', 'সমাপনী জের', '৳ ০', '৳ ০', '৳ ৩,৮০০']]);
  assert.match(await text(page, '#content .ledger-info'), /এই মাস \(০১ ডিসে, ২০২৬ – ৩১ ডিসে, ২০২৬\)/);

  // The language switch relabels the statement in place, period and all.
  await page.click('#enBtn');
  assert.equal(await heading(page), `Ledger — ${RAHIM}`);
  assert.deepEqual(await actionLabels(page), ['← Back', 'Print', 'CSV', 'Copy reminder']);
  assert.deepEqual(await tableHeaders(page), ['Date', 'Particulars', 'Debit', 'Credit', 'Balance']);
  assert.deepEqual((await tableRows(page)).map((r) => r[1]), ['Balance brought forward', 'Closing balance']);
  await page.click('#bnBtn');

  await page.click('#ledgerBack');
  assert.deepEqual(await tableHeaders(page), ['নাম', 'ফোন', 'ঠিকানা', 'নোট', 'বাকি', 'অ্যাকশন']);
  assert.deepEqual(await rowById(page, 'C-1'), [RAHIM, '01700000001', 'মৌলভীবাজার', '—', '৳ ৩,৮০০', 'খতিয়ান এডিট ডিলিট']);

  // A supplier's statement: its purchase; a party without records shows no lines and ৳ ০.
  await page.evaluate(() => window.openPage('suppliers'));
  await page.click('[data-ledger="SP-1"]');
  assert.deepEqual(await tableRows(page), [
    ['২০ সেপ, ২০২৬', 'ক্রয় RP-1001 — PP Granules ৭০০ কেজি', '৳ ১,০১,৫০০', '৳ ৮০,০০০', '৳ ২১,৫০০'],
    ['', 'সমাপনী জের', '৳ ১,০১,৫০০', '৳ ৮০,০০০', '৳ ২১,৫০০'],
  ]);
  await page.click('#ledgerBack');
  await page.click('[data-ledger="SP-2"]');
  assert.deepEqual(await tableRows(page), [
    ['২১ সেপ, ২০২৬', 'ক্রয় RP-1002 — Color Masterbatch ৭০ কেজি', '৳ ২১,৭০০', '৳ ২১,৭০০', '৳ ০'],
    ['', 'সমাপনী জের', '৳ ২১,৭০০', '৳ ২১,৭০০', '৳ ০'],
  ]);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('statement: CSV bytes and the copied reminder', async () => {
  const doc = seed();
  doc.customers[0].name = 'রহিম "বড়" হাউস';
  const page = await pageOn(env, 'customers', { doc, now: NOW });
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: env.url });
  await page.click('[data-ledger="C-1"]');

  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#ledgerCsv')]);
  assert.equal(download.suggestedFilename(), 'statement-C-1-2026-12-15.csv');
  const rows = [
    '"তারিখ","বিবরণ","ডেবিট","ক্রেডিট","জের"',
    `"2026-09-24","বিক্রয় PL-0001 — ${BUCKET} ৮০ পিস",20800,15000,5800`,
    '"2026-09-25","পেমেন্ট (ক্যাশ)",,2000,3800',
    ',"সমাপনী জের",20800,17000,3800',
  ];
  const bytes = await readFile(await download.path());
  assert.deepEqual(bytes, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(rows.join('\n'), 'utf8')]));

  await page.click('#ledgerReminder');
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'রিমাইন্ডার কপি হয়েছে');
  assert.equal(
    await page.evaluate(() => navigator.clipboard.readText()),
    'আসসালামু আলাইকুম, রহিম "বড়" হাউস। Tovin Plastic Factory-এর হিসাবে ১৫ ডিসে, ২০২৬ পর্যন্ত আপনার বকেয়া ৳ ৩,৮০০। ' +
      'অনুগ্রহ করে সুবিধামতো সময়ে পরিশোধ করুন। যোগাযোগ: 01711000000। ধন্যবাদ।',
  );
  // A period that ended earlier: the balance as of its end.
  await choosePeriod(page, { to: '2026-09-24' });
  await page.click('#ledgerReminder');
  await page.waitForFunction(() => navigator.clipboard.readText().then((t) => t.includes('২৪ সেপ, ২০২৬ পর্যন্ত আপনার বকেয়া ৳ ৫,৮০০')));
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

const havePoppler = havePrograms('pdfinfo', 'pdftotext');

test('statement printout: A4 portrait, business head, several pages with the column heads on each; other pages print as before', { skip: !havePoppler && 'poppler-utils is not installed' }, async () => {
  // A customer with 150 more sales than the demo's one, older first.
  const doc = seed();
  for (let i = 1; i <= 150; i++) {
    const day = `2026-0${1 + Math.floor((i - 1) / 25)}-${String(1 + ((i - 1) % 25)).padStart(2, '0')}`;
    doc.sales.push({ ...doc.sales[0], id: `S-old-${i}`, invoice: `PL-OLD-${i}`, date: day, total: 100, paid: 0 });
  }
  const page = await pageOn(env, 'customers', { doc, now: NOW });
  await page.click('[data-ledger="C-1"]');
  const drawn = await page.$$eval('#content [data-records] tbody tr', (trs) => trs.length);
  assert.ok(drawn < 153, `the first screen draws part of the lines (${drawn})`);
  // The print button completes the table before the browser's print.
  await page.evaluate(() => {
    window.print = () => (window.printedRows = document.querySelectorAll('#content [data-records] tbody tr').length);
  });
  await page.click('#ledgerPrint');
  assert.equal(await page.evaluate(() => window.printedRows), 153);

  await page.emulateMedia({ media: 'print' });
  const pdf = path.join(work, 'statement.pdf');
  await page.pdf({ path: pdf, preferCSSPageSize: true, printBackground: true });
  const [width, height] = pdfPageSize(pdf);
  assert.ok(Math.abs(width - 595) < 2 && Math.abs(height - 842) < 2, `A4 portrait, not ${width} x ${height}`);
  const pages = pdfPages(pdf);
  assert.ok(pages >= 3, `${pages} pages`);
  const first = pdfText(pdf, 1);
  for (const shown of ['Tovin Plastic Factory', 'বিসিক শিল্প নগরী, সিলেট', '01711000000', `খতিয়ান — ${RAHIM}`, '01700000001', 'মৌলভীবাজার', 'সব সময়', 'PL-OLD-1']) {
    assert.ok(first.includes(squeeze(shown)), `the first page shows ${shown}`);
  }
  for (const frame of ['QUICK ACTION', 'LocalDataOnly', 'ফিরে যান', 'রিমাইন্ডার']) {
    assert.ok(!first.includes(squeeze(frame)), `the printout leaves out ${frame}`);
  }
  for (let n = 1; n <= pages; n++) {
    const t = pdfText(pdf, n);
    for (const head of ['তারিখ', 'বিবরণ', 'ডেবিট', 'ক্রেডিট']) assert.ok(t.includes(head), `page ${n} repeats the head ${head}`);
  }
  const last = pdfText(pdf, pages);
  assert.ok(last.includes(squeeze('সমাপনী জের')) && last.includes(squeeze('৳ ১৮,৮০০')), 'the closing balance ends the last page');
  assert.ok(last.includes(squeeze('প্রিন্টের তারিখ: ১৫ ডিসে, ২০২৬')), 'the date printed');
  const bold = await page.$eval('#content tr.ledger-total td:last-child b', (b) => getComputedStyle(b).fontWeight);
  assert.ok(Number(bold) >= 700, 'the closing balance in bold');

  // The list page behind it keeps the size the print dialog asks for.
  await page.emulateMedia({ media: 'screen' });
  await page.click('#ledgerBack');
  const list = path.join(work, 'list.pdf');
  await page.pdf({ path: list, preferCSSPageSize: true, format: 'Letter' });
  const [lw, lh] = pdfPageSize(list);
  assert.ok(Math.abs(lw - 612) < 2 && Math.abs(lh - 792) < 2, `the list keeps the dialog's size, not ${lw} x ${lh}`);
  assert.ok(!pdfText(list, 1).includes('বিসিকশিল্পনগরী'), 'no business head on the list printout');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('age of dues on the demo data: customers and suppliers, a name opens the statement', async () => {
  const page = await pageOn(env, 'customers', { doc: seed(), now: NOW });
  await page.click('#ageOfDues');
  assert.equal(await heading(page), 'বাকির বয়স — ক্রেতা');
  assert.deepEqual(await tableHeaders(page), ['নাম', 'ফোন', 'বাকি', '০–৩০ দিন', '৩১–৬০ দিন', '৬১–৯০ দিন', '৯০+ দিন', 'শেষ পেমেন্ট']);
  // The sale of 24 September is 82 days old on 15 December; the customer with nothing due is left out.
  assert.deepEqual(await tableRows(page), [
    [RAHIM, '01700000001', '৳ ৩,৮০০', '৳ ০', '৳ ০', '৳ ৩,৮০০', '৳ ০', '২৫ সেপ, ২০২৬'],
    ['মোট', '', '৳ ৩,৮০০', '৳ ০', '৳ ০', '৳ ৩,৮০০', '৳ ০', ''],
  ]);
  await page.click('#content [data-statement="C-1"]');
  assert.equal(await heading(page), `খতিয়ান — ${RAHIM}`);

  await page.evaluate(() => window.openPage('suppliers'));
  await page.click('#enBtn');
  assert.deepEqual(await actionLabels(page), ['+ সাপ্লায়ার', 'Age of dues', 'CSV']);
  await page.click('#ageOfDues');
  assert.equal(await heading(page), 'Age of dues — Suppliers');
  assert.deepEqual(await tableHeaders(page), ['Name', 'Phone', 'Due', '0–30 days', '31–60 days', '61–90 days', '90+ days', 'Last payment']);
  // Paid at purchase is no payment record: no last payment.
  assert.deepEqual(await tableRows(page), [
    ['মেসার্স পলিমার ট্রেডার্স', '01800000001', '৳ ২১,৫০০', '৳ ০', '৳ ০', '৳ ২১,৫০০', '৳ ০', '—'],
    ['Total', '', '৳ ২১,৫০০', '৳ ০', '৳ ০', '৳ ২১,৫০০', '৳ ০', ''],
  ]);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#ledgerCsv')]);
  assert.equal(download.suggestedFilename(), 'dues-age-suppliers-2026-12-15.csv');
  assert.match(await readFile(await download.path(), 'utf8'), /^\uFEFF"Name","Phone","Due",/);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('stock cards of a material and a product, each closing on the stock its page shows', async () => {
  const doc = seed();
  doc.sales.push({ ...doc.sales[0], id: 'S-gone', invoice: 'PL-0000', date: '2026-09-23', customerId: 'C-GONE', customer: 'পুরনো ক্রেতা', qty: 5 });
  const page = await pageOn(env, 'materials', { doc, now: NOW });
  const stock = (await rowById(page, 'RM-1'))[4];
  assert.equal((await rowById(page, 'RM-1'))[7], 'স্টক কার্ড এডিট ডিলিট');
  await page.click('[data-card="RM-1"]');
  assert.equal(await heading(page), 'স্টক কার্ড — PP Granules');
  assert.deepEqual(await actionLabels(page), ['← ফিরে যান', 'প্রিন্ট', 'CSV']);
  assert.deepEqual(await tableHeaders(page), ['তারিখ', 'বিবরণ', 'আগম', 'নির্গম', 'মজুদ']);
  assert.deepEqual(await tableRows(page), [
    ['', 'প্রারম্ভিক স্টক', '', '', '১,০০০'],
    ['২০ সেপ, ২০২৬', 'ক্রয় RP-1001 — মেসার্স পলিমার ট্রেডার্স', '৭০০', '', '১,৭০০'],
    ['২৪ সেপ, ২০২৬', `ব্যাচ BT-260924-01 — ${BUCKET}`, '', '১৮০', '১,৫২০'],
    ['', 'সমাপনী মজুদ', '৭০০', '১৮০', '১,৫২০'],
  ]);
  assert.equal(await text(page, '#content .ledger-summary'), `সমাপনী মজুদ: ${stock}`);
  await choosePeriod(page, { from: '2026-09-21', to: '2026-09-30' });
  assert.deepEqual((await tableRows(page)).map((r) => [r[1], r[4]]), [
    ['পূর্বের জের', '১,৭০০'],
    [`ব্যাচ BT-260924-01 — ${BUCKET}`, '১,৫২০'],
    ['সমাপনী মজুদ', '১,৫২০'],
  ]);

  // A product's card from its card on the products page; a sale to a deleted customer counts.
  await page.evaluate(() => window.openPage('products'));
  const shown = await page.$eval('#content .stock-card .big', (e) => e.textContent);
  await page.click('[data-card="PR-1"]');
  assert.equal(await heading(page), `স্টক কার্ড — ${BUCKET}`);
  assert.deepEqual(await tableRows(page), [
    ['', 'প্রারম্ভিক স্টক', '', '', '১২০'],
    ['২৩ সেপ, ২০২৬', 'বিক্রয় PL-0000 — পুরনো ক্রেতা', '', '৫', '১১৫'],
    ['২৪ সেপ, ২০২৬', 'ব্যাচ BT-260924-01', '৪২০', '', '৫৩৫'],
    ['২৪ সেপ, ২০২৬', `বিক্রয় PL-0001 — ${RAHIM}`, '', '৮০', '৪৫৫'],
    ['', 'সমাপনী মজুদ', '৪২০', '৮৫', '৪৫৫'],
  ]);
  assert.equal(shown, '৪৫৫ পিস');
  assert.equal(await text(page, '#content .ledger-summary'), `সমাপনী মজুদ: ${shown}`);
  await page.click('#ledgerBack');
  assert.equal(await page.$$eval('#content .stock-card', (cs) => cs.length), 3);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});
