// Sales against the real host: the list, the form, the figures that follow, the invoice window,
// the CSV download and the quick action.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { seed } from '../../client/domain/seed.js';
import { hostAndBrowserPerFile, pageOn, formValues, formLabels, fillForm, saveForm, tableRows, storedState, text, STATE_WRITES } from './app.js';

const env = hostAndBrowserPerFile();

const NOW = new Date('2026-09-24T08:00:00Z');
const BUCKET = '২০ লিটার প্লাস্টিক বালতি';
const PIPE = '১ ইঞ্চি প্লাস্টিক পাইপ';
const RAHIM = 'রহিম প্লাস্টিক হাউস';
const SYLHET = 'সিলেট হোমওয়্যার';

const toastShows = (page, message) =>
  page.waitForFunction((m) => document.getElementById('toast').textContent === m, message);

const summaryLine = (page, label) =>
  page.$$eval('#rightSummary .row', (rows, l) => rows.find((r) => r.firstChild.textContent === l)?.lastChild.textContent, label);
const customersDue = (page) =>
  page.$$eval('#content .reportline', (ls) => ls.find((l) => l.firstChild.textContent === 'ক্রেতাদের বাকি')?.lastChild.textContent);

/** The open form's fields: control name, input type (or tag), full width. */
function formShape(page) {
  return page.$$eval('#modalBody .field', (els) =>
    els.map((f) => {
      const c = f.querySelector('[name]');
      return [c.name, c.tagName === 'INPUT' ? c.type : c.tagName.toLowerCase(), f.classList.contains('full')];
    }),
  );
}

const cssId = (id) => id.replace(/["\\]/g, '\\$&');

test('sales: list, new-sale defaults, add with fractions, the stock and due that follow', async () => {
  const page = await pageOn(env, 'sales', { doc: seed(), now: NOW });
  assert.deepEqual(await page.$$eval('#pageActions button', (bs) => bs.map((b) => [b.id, b.className, b.textContent])), [
    ['addSale', 'primary', '+ বিক্রয়'],
    ['csvSale', 'secondary', 'CSV'],
  ]);
  assert.deepEqual(await page.$$eval('#content thead th', (ths) => ths.map((th) => th.textContent)), [
    'চালান', 'তারিখ', 'পণ্য', 'ক্রেতা', 'পরিমাণ', 'দর', 'মোট', 'পরিশোধ', 'বাকি', 'অ্যাকশন',
  ]);
  assert.deepEqual(await tableRows(page), [
    ['PL-0001', '২৪ সেপ, ২০২৬', BUCKET, RAHIM, '৮০ পিস', '৳ ২৬০', '৳ ২০,৮০০', '৳ ১৫,০০০', '৳ ৫,৮০০', 'প্রিন্ট চালান ফেরত এডিট ডিলিট'],
    ['PL-0002', '২৪ সেপ, ২০২৬', '১ লিটার প্লাস্টিক বোতল', SYLHET, '৩০০ পিস', '৳ ৩৫', '৳ ১০,৫০০', '৳ ১০,৫০০', '৳ ০', 'প্রিন্ট চালান ফেরত এডিট ডিলিট'],
  ]);
  assert.equal(await page.$eval('#content tbody td:first-child b', (b) => b.textContent), 'PL-0001');
  assert.deepEqual(await page.$$eval('#content tbody tr:first-child button', (bs) => bs.map((b) => b.className)), ['secondary', 'secondary', 'secondary', 'secondary', 'danger']);
  assert.equal(await summaryLine(page, 'তৈরি পণ্য'), '১,৭২০');

  await page.click('#addSale');
  assert.equal(await text(page, '#modalTitle'), 'নতুন বিক্রয়');
  assert.deepEqual(await formLabels(page), ['তারিখ', 'সময়', 'ক্রেতা', 'চালান নং', 'গন্তব্য', 'যানবাহন', 'নোট', 'পরিশোধ']);
  assert.deepEqual(await formShape(page), [
    ['date', 'date', false], ['time', 'time', false], ['customerId', 'select', false], ['invoice', 'text', false],
    ['destination', 'text', false], ['vehicle', 'text', false], ['note', 'textarea', true], ['paid', 'number', false],
  ]);
  // The head, then the one line of a new invoice: the first product at its price.
  assert.deepEqual(await formValues(page), [
    ['date', '2026-09-24'], ['time', '08:00'], ['customerId', 'C-1'], ['invoice', 'PL-0003'], ['destination', ''], ['vehicle', ''], ['note', ''],
    ['productId', 'PR-1'], ['qty', '0'], ['rate', '260'], ['discount', '0'], ['vatRate', '0'], ['paid', '0'],
  ]);
  // Choosing another product puts its sale price in the rate.
  await fillForm(page, { productId: 'PR-3' });
  assert.equal(await page.inputValue('#modalBody [name="rate"]'), '190');
  await fillForm(page, { customerId: 'C-2', qty: '2.5', rate: '190', paid: '100', date: '2026-09-23' });
  await saveForm(page);
  assert.equal(await text(page, '#toast'), 'সংরক্ষণ হয়েছে');
  const sale = (await storedState(env)).sales[0];
  assert.match(sale.id, /^S-[0-9a-z]+-[0-9a-z]{5}$/);
  assert.deepEqual(
    Object.fromEntries(Object.entries(sale).filter(([k]) => k !== 'id')),
    {
      invoice: 'PL-0003', date: '2026-09-23', time: '08:00', customerId: 'C-2', customer: SYLHET, productId: 'PR-3', product: PIPE, qty: 2.5, unit: 'পিস', rate: 190,
      discount: 0, vatRate: 0, vat: 0, total: 475, paid: 100, destination: '', vehicle: '', note: '',
    },
  );
  assert.deepEqual((await tableRows(page))[0], ['PL-0003', '২৩ সেপ, ২০২৬', PIPE, SYLHET, '২.৫ পিস', '৳ ১৯০', '৳ ৪৭৫', '৳ ১০০', '৳ ৩৭৫', 'প্রিন্ট চালান ফেরত এডিট ডিলিট']);

  // The product's stock, the status panel and the customers' due include the sale.
  assert.equal(await summaryLine(page, 'তৈরি পণ্য'), '১,৭১৭.৫');
  assert.equal(await summaryLine(page, 'মোট বিক্রয়'), '৳ ৩১,৭৭৫');
  await page.evaluate(() => window.openPage('products'));
  assert.equal(await page.$eval('#content .stock-card:nth-child(3) .big', (e) => e.textContent), '৭৭.৫ পিস');
  await page.evaluate(() => window.openPage('dashboard'));
  assert.equal(await customersDue(page), '৳ ৪,১৭৫'); // 3 800 before, plus 375
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('sales: edits keep the place, refresh the name copies and keep references to deleted records; delete', async () => {
  const doc = seed();
  doc.sales.unshift({ ...doc.sales[0], id: 'S-3', invoice: 'PL-0003', productId: 'PR-gone', product: 'পুরনো পণ্য', customerId: 'C-gone', customer: 'পুরনো ক্রেতা' });
  const page = await pageOn(env, 'products', { doc, now: NOW });
  // A renamed product: the sale keeps the name it copied until it is saved again.
  await page.click('[data-edit="PR-1"]');
  await fillForm(page, { name: 'বালতি ২০ লি.' });
  await saveForm(page);
  await page.evaluate(() => window.openPage('sales'));
  assert.equal((await tableRows(page))[1][2], BUCKET);

  const cases = [
    // id, what the form shows, the stored references after saving it unchanged
    ['S-1', ['PL-0001', 'PR-1', 'C-1'], ['PR-1', 'বালতি ২০ লি.', 'C-1', RAHIM]],
    // a sale whose product and customer are gone keeps them and its own name copies
    ['S-3', ['PL-0003', 'PR-gone', 'C-gone'], ['PR-gone', 'পুরনো পণ্য', 'C-gone', 'পুরনো ক্রেতা']],
  ];
  for (const [id, shown, saved] of cases) {
    await page.click(`[data-edit="${id}"]`);
    assert.equal(await text(page, '#modalTitle'), 'বিক্রয় সম্পাদনা', id);
    const values = Object.fromEntries(await formValues(page));
    assert.deepEqual([values.invoice, values.productId, values.customerId], shown, id);
    await saveForm(page);
    const stored = await storedState(env);
    const at = stored.sales.findIndex((s) => s.id === id);
    assert.equal(at, doc.sales.findIndex((s) => s.id === id), `${id} keeps its place`);
    const s = stored.sales[at];
    assert.deepEqual([s.productId, s.product, s.customerId, s.customer], saved, id);
    assert.deepEqual([s.qty, s.rate, s.total, s.paid], [80, 260, 20800, 15000], id);
  }

  // A declined confirmation changes nothing; after an accepted one the next proposal passes over
  // the number the newest sale already carries.
  page.confirmAnswer = false;
  await page.click('[data-del="S-1"]');
  assert.equal((await storedState(env)).sales.length, 3);
  assert.equal((await tableRows(page)).length, 3);
  page.confirmAnswer = true;
  await page.click('[data-del="S-1"]');
  await toastShows(page, 'ডিলিট হয়েছে');
  assert.deepEqual((await storedState(env)).sales.map((s) => s.id), ['S-3', 'S-2']);
  assert.deepEqual((await tableRows(page)).map((r) => r[0]), ['PL-0003', 'PL-0002']);
  await page.click('#addSale');
  assert.equal(await page.inputValue('#modalBody [name="invoice"]'), 'PL-0004');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('sales: with no products and no customers the sale saves null references and moves nothing', async () => {
  const doc = { ...seed(), products: [], customers: [] };
  const page = await pageOn(env, 'sales', { doc, now: NOW });
  await page.click('#addSale');
  const shown = Object.fromEntries(await formValues(page));
  assert.deepEqual([shown.productId, shown.customerId, shown.qty, shown.rate], ['', '', '0', '0']);
  await fillForm(page, { qty: '5', rate: '10' });
  await saveForm(page);
  const s = (await storedState(env)).sales[0];
  assert.deepEqual([s.productId, s.product, s.customerId, s.customer, s.unit, s.total], [null, '', null, '', '', 50]);
  assert.equal(await summaryLine(page, 'তৈরি পণ্য'), '০');
  await page.context().close();
});

/** The invoice window opened by the print button of the row with that id, and its content. */
async function invoiceOf(page, id) {
  const [popup] = await Promise.all([page.waitForEvent('popup'), page.click(`[data-print="${cssId(id)}"]`)]);
  await popup.waitForLoadState();
  // The print dialog comes 350 ms after the document is written; the stub counts it.
  await popup.waitForFunction(() => window.printCalls === 1);
  const content = await popup.evaluate(() => ({
    title: document.title,
    logo: document.querySelector('.head img').getAttribute('src'),
    logoLoaded: document.querySelector('.head img').naturalWidth > 0,
    name: document.querySelector('.head h2').textContent,
    place: document.querySelector('.head p').innerHTML,
    heading: document.querySelector('h3').textContent,
    info: [...document.querySelectorAll('.info div')].map((d) => d.textContent),
    lines: [...document.querySelectorAll('table.lines tr')].map((tr) => [...tr.cells].map((c) => c.textContent)),
    totals: [...document.querySelectorAll('table.totals tr')].map((tr) => [...tr.cells].map((c) => c.textContent)),
    words: document.querySelector('.words').textContent,
    note: document.querySelector('.note').innerHTML,
    scripts: document.scripts.length,
    body: getComputedStyle(document.body).padding,
  }));
  return { popup, content };
}

const stubPrint = (page) =>
  page.context().addInitScript(() => {
    window.printCalls = 0;
    window.print = () => window.printCalls++;
  });

test('invoice window: head, the invoice\'s lines, totals, amount in words, note, one print; an odd id prints, edits and deletes', async () => {
  const doc = seed();
  const odd = `S-"><img src=x onerror=alert(1)>'`;
  doc.sales.unshift({ ...doc.sales[0], id: odd, invoice: 'PL-<3>', customer: 'রহিম "বড়" <ভাই>', paid: 21000 });
  const page = await pageOn(env, 'sales', { doc, now: NOW });
  await stubPrint(page);

  const { popup, content } = await invoiceOf(page, odd);
  assert.deepEqual(content, {
    title: 'PL-<3>',
    logo: 'brand-logo.webp',
    logoLoaded: true,
    name: 'Tovin Plastic Factory',
    place: 'বিসিক শিল্প নগরী, সিলেট<br>01711000000',
    heading: 'বিক্রয় চালান PL-<3>',
    info: ['তারিখ: ২৪ সেপ, ২০২৬', 'ক্রেতা: রহিম "বড়" <ভাই>', 'ফোন: 01700000001', 'ঠিকানা: মৌলভীবাজার', 'বিআইএন: —'],
    lines: [['ক্রমিক', 'পণ্য', 'পরিমাণ', 'দর', 'ছাড়', 'ভ্যাট', 'মোট'], ['১', BUCKET, '৮০ পিস', '৳ ২৬০', '৳ ০', '৳ ০', '৳ ২০,৮০০']],
    totals: [['উপমোট', '৳ ২০,৮০০'], ['ছাড়', '৳ ০'], ['ভ্যাট', '৳ ০'], ['সর্বমোট', '৳ ২০,৮০০'], ['পরিশোধ', '৳ ২১,০০০'], ['বাকি', '৳ -২০০']],
    words: 'কথায়: বিশ হাজার আট শত টাকা মাত্র',
    note: 'আমাদের কারখানা থেকে ক্রয়ের জন্য ধন্যবাদ।',
    scripts: 0,
    body: '30px',
  });
  assert.ok(!popup.isClosed(), 'the window stays open after printing');

  await page.click(`[data-edit="${cssId(odd)}"]`);
  await fillForm(page, { note: 'সম্পাদিত' });
  await saveForm(page);
  assert.equal((await storedState(env)).sales.find((s) => s.id === odd).note, 'সম্পাদিত');
  await page.click(`[data-del="${cssId(odd)}"]`);
  await toastShows(page, 'ডিলিট হয়েছে');
  assert.deepEqual((await storedState(env)).sales.map((s) => s.id), ['S-1', 'S-2']);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('invoice window: settings of the moment, a further window per print; nothing for a gone sale or a refused window', async () => {
  const page = await pageOn(env, 'sales', { doc: seed(), now: NOW });
  await stubPrint(page);
  const first = await invoiceOf(page, 'S-2');
  assert.equal(first.content.name, 'Tovin Plastic Factory');

  // New settings after the sale was made, by restoring a backup: the next invoice shows them.
  const doc = seed();
  const logo = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
  doc.settings = { ...doc.settings, businessName: 'রহমান & সন্স', address: '', phone: '০১৭', invoiceNote: '<b>ধন্যবাদ</b>', logo };
  await page.setInputFiles('#restoreInput', { name: 'backup.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(doc)) });
  await toastShows(page, 'রিস্টোর সম্পন্ন');
  const second = await invoiceOf(page, 'S-2');
  assert.ok(!first.popup.isClosed(), 'each print opens a further window');
  assert.deepEqual(
    [second.content.logo, second.content.logoLoaded, second.content.name, second.content.place, second.content.note],
    [logo, true, 'রহমান & সন্স', '<br>০১৭', '&lt;b&gt;ধন্যবাদ&lt;/b&gt;'],
  );

  // A window the browser refuses, and a sale no longer in the document (its delete was not
  // written, so its row is still drawn): nothing opens, nothing fails.
  await page.evaluate(() => {
    window.openCalls = 0;
    window.open = () => (window.openCalls++, null);
  });
  await page.click('[data-print="S-1"]');
  assert.equal(await page.evaluate(() => window.openCalls), 1);
  await page.route(STATE_WRITES, (route) => (route.request().method() === 'POST' ? route.fulfill({ status: 500 }) : route.continue()));
  await page.click('[data-del="S-1"]');
  await page.waitForFunction(() => document.getElementById('toast').classList.contains('toast-error'));
  await page.click('[data-print="S-1"]');
  assert.equal(await page.evaluate(() => window.openCalls), 1, 'a gone sale opens no window');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

/** The bytes and name of the file the CSV button downloads. */
async function csvDownload(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#csvSale')]);
  return { name: download.suggestedFilename(), bytes: await readFile(await download.path()) };
}

const HEADER = '"Invoice","Date","Product","Customer","Qty","Unit","Rate","Total","Paid","Due"';
const BOM = Buffer.from([0xef, 0xbb, 0xbf]);

test('sales CSV: the downloaded bytes, unrounded numbers, quotes doubled; the header alone without sales', async () => {
  const doc = seed();
  doc.customers[1].name = 'সিলেট "হোম", ওয়্যার\nলি.';
  // A stored total of 3 × 0.1 shows two decimals on the page and the whole number in the file.
  doc.sales.push({ ...doc.sales[1], id: 'S-9', invoice: 'PL-0009', customer: doc.customers[1].name, qty: 3, rate: 0.1, total: 3 * 0.1, paid: 0 });
  const page = await pageOn(env, 'sales', { doc, now: NOW });
  assert.deepEqual((await tableRows(page))[2].slice(4, 9), ['৩ পিস', '৳ ০.১', '৳ ০.৩', '৳ ০', '৳ ০.৩']);
  // A line saved by the form now totals to the poisha.
  await page.click('#addSale');
  await fillForm(page, { customerId: 'C-2', qty: '3', rate: '0.1', paid: '' });
  await saveForm(page);
  assert.deepEqual((await tableRows(page))[0].slice(4, 9), ['৩ পিস', '৳ ০.১', '৳ ০.৩', '৳ ০', '৳ ০.৩']);
  const { name, bytes } = await csvDownload(page);
  assert.equal(name, 'plastic-factory-sales.csv');
  const rows = [
    HEADER,
    `"PL-0004","2026-09-24","${BUCKET}","সিলেট ""হোম"", ওয়্যার\nলি.","3","পিস","0.1","0.3","0","0.3"`,
    `"PL-0001","2026-09-24","${BUCKET}","${RAHIM}","80","পিস","260","20800","15000","5800"`,
    `"PL-0002","2026-09-24","১ লিটার প্লাস্টিক বোতল","${SYLHET}","300","পিস","35","10500","10500","0"`,
    `"PL-0009","2026-09-24","১ লিটার প্লাস্টিক বোতল","সিলেট ""হোম"", ওয়্যার\nলি.","3","পিস","0.1","0.30000000000000004","0","0.30000000000000004"`,
  ];
  assert.deepEqual(bytes, Buffer.concat([BOM, Buffer.from(rows.join('\n'), 'utf8')]));
  await page.context().close();

  const empty = await pageOn(env, 'sales', { doc: { ...seed(), sales: [] }, now: NOW });
  assert.equal(await empty.$$eval('#content tbody tr', (trs) => trs.length), 0);
  assert.deepEqual((await csvDownload(empty)).bytes, Buffer.concat([BOM, Buffer.from(HEADER, 'utf8')]));
  assert.deepEqual(empty.appErrors, []);
  await empty.context().close();
});

test('the "+ বিক্রয়" quick action opens the new-sale form over the sales page', async () => {
  const page = await pageOn(env, 'dashboard', { doc: seed(), now: NOW });
  await page.click('[data-quick="sale"]');
  await page.waitForFunction(() => !document.getElementById('modal').classList.contains('hidden'));
  assert.equal(await text(page, '#pageTitle'), 'বিক্রয়');
  assert.equal((await tableRows(page)).length, 2);
  assert.equal(await text(page, '#modalTitle'), 'নতুন বিক্রয়');
  assert.equal(await page.inputValue('#modalBody [name="invoice"]'), 'PL-0003');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});
