// The filter bar of the record lists against the real host, on the sales page: search, period,
// filters by reference, only-with-dues, sorting, the status line, the CSV file and the printout of
// a narrowed list, the memory across page switches, the clear button, the keys and English labels.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { seed } from '../../client/domain/seed.js';
import { hostAndBrowserPerFile, pageOn } from './app.js';
import { havePrograms, pdfText, squeeze } from './pdf.js';

const env = hostAndBrowserPerFile();
const work = mkdtempSync(path.join(os.tmpdir(), 'plastic-filters-'));
after(() => rmSync(work, { recursive: true, force: true }));

const NOW = new Date('2026-09-24T08:00:00Z');
const BUCKET = '২০ লিটার প্লাস্টিক বালতি';
const PIPE = '১ ইঞ্চি প্লাস্টিক পাইপ';
const GRANULES = 'রিসাইকেল দানা';
const RAHIM = 'রহিম প্লাস্টিক হাউস';
const SYLHET = 'সিলেট হোমওয়্যার';
const KEY = 'tovin_plastic_lists_v1';

const sale = (id, invoice, date, productId, product, customerId, customer, qty, unit, rate, paid, note = '') =>
  ({ id, invoice, date, productId, product, customerId, customer, qty, unit, rate, total: qty * rate, paid, note });

/**
 * The demo data with seven sales: one whose name copy names the bucket while its id is the pipe's,
 * one whose bucket was renamed since, one without a date and in kilograms, one on a leap day.
 * Totals 760, 2,500, 250, 2,600, 2,280, 20,800, 10,500; dues 760, 0, 200, 1,600, 0, 5,800, 0.
 */
function salesDoc() {
  const doc = seed();
  doc.products.push({ id: 'PR-4', code: 'P-GR-1', name: GRANULES, category: 'অন্যান্য', unit: 'কেজি', openingStock: 50, minStock: 5, salePrice: 100, photo: '', note: '' });
  doc.sales = [
    sale('S-7', 'PL-0007', '2026-09-10', 'PR-3', BUCKET, 'C-2', SYLHET, 4, 'পিস', 190, 0),
    sale('S-6', 'PL-0006', '2026-09-01', 'PR-1', 'পুরোনো বালতি', 'C-1', RAHIM, 10, 'পিস', 250, 2500),
    sale('S-5', 'PL-0005', '', 'PR-4', GRANULES, 'C-2', SYLHET, 2.5, 'কেজি', 100, 50),
    sale('S-4', 'PL-0004', '2026-08-31', 'PR-1', BUCKET, 'C-1', RAHIM, 10, 'পিস', 260, 1000),
    sale('S-3', 'PL-0012', '2024-02-29', 'PR-3', PIPE, 'C-2', SYLHET, 12, 'পিস', 190, 2280, 'নীল ঢাকনা'),
    ...doc.sales,
  ];
  return doc;
}
const ALL = ['PL-0007', 'PL-0006', 'PL-0005', 'PL-0004', 'PL-0012', 'PL-0001', 'PL-0002'];

const box = (page) => page.getByRole('searchbox', { name: 'খুঁজুন' });
const period = (page) => page.getByRole('combobox', { name: 'সময়' });
const barClear = (page) => page.locator('#content [data-filter-bar] [data-clear]');
/** The invoices of the rows drawn, in order. */
const shown = (page) => page.$$eval('#content [data-records] tbody tr', (trs) => trs.map((tr) => tr.cells[0].textContent));
const status = (page) => page.locator('#content [role="status"]').textContent();
const kept = (page) => page.evaluate((k) => JSON.parse(sessionStorage.getItem(k) || '{}'), KEY);

/** Types into the search box and waits until the list has followed (the line over a printout
 *  names the search of the last draw). */
async function search(page, q) {
  await box(page).fill(q);
  await page.waitForFunction((want) => {
    const line = document.querySelector('#content [data-words]').textContent;
    return want.trim() ? line.includes(`খুঁজুন: “${want.trim()}”`) : !line.includes('খুঁজুন:');
  }, q);
}

test('search: words in any cell or the note, digits of either script, several words', async () => {
  const page = await pageOn(env, 'sales', { doc: salesDoc(), now: NOW });
  assert.deepEqual(await shown(page), ALL);
  const cases = [
    ['নীল', ['PL-0012']], // the note, which the list does not show
    ['০০১২', ['PL-0012']],
    ['12', ['PL-0012']],
    ['pl-0004', ['PL-0004']],
    ['রহিম বালতি', ['PL-0006', 'PL-0004', 'PL-0001']],
    ['20,800', ['PL-0001']],
    ['২০৮০০', ['PL-0001']],
    ['PL-000 সিলেট', ['PL-0007', 'PL-0005', 'PL-0002']],
    ['২৯ ফেব', ['PL-0012']],
    ['2026-08-31', ['PL-0004']],
  ];
  for (const [q, invoices] of cases) {
    await search(page, q);
    assert.deepEqual(await shown(page), invoices, `"${q}"`);
  }
  // Esc in the box clears it.
  await box(page).press('Escape');
  assert.equal(await box(page).inputValue(), '');
  assert.deepEqual(await shown(page), ALL);

  // Nothing found: a line says so, with the clear button beside it.
  await search(page, 'কোনোকিছুনেই');
  assert.deepEqual(await shown(page), []);
  assert.match(await page.locator('#content [data-nothing]').textContent(), /^কিছু পাওয়া যায়নি/);
  assert.equal(await page.locator('#content .empty-list').count(), 0, 'not the line of a list without records');
  await page.click('#content [data-nothing] [data-clear]');
  assert.deepEqual(await shown(page), ALL);
  assert.equal(await box(page).inputValue(), '');
  assert.equal(await page.evaluate(() => document.activeElement.matches('[data-search]')), true);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('a long list searched before its texts are ready shows the top at once, then every match', async () => {
  // 4,000 sales, newest first; the sales that match lie at the very top and at the very bottom.
  const doc = seed();
  const many = [];
  for (let i = 0; i < 4000; i++) {
    const day = new Date(Date.UTC(2026, 8, 20) - i * 3600_000).toISOString().slice(0, 10);
    const customer = i === 0 || i === 3999 ? 'নীলগিরি স্টোর' : RAHIM;
    many.push(sale(`S-L${i}`, `PL-${String(9000 - i).padStart(5, '0')}`, day, 'PR-1', BUCKET, 'C-1', customer, 1, 'পিস', 250, 250));
  }
  doc.sales = many;
  const page = await pageOn(env, 'dashboard', { doc, now: NOW });
  // The page drawn and the word typed at once, before any of the page's idle time: the first draw
  // searched the top of the list only.
  const first = await page.evaluate(() => {
    window.openPage('sales');
    const status = document.querySelector('#content [role="status"]');
    const box = document.querySelector('#content [data-search]');
    box.value = 'নীলগিরি';
    box.dispatchEvent(new Event('input', { bubbles: true }));
    return { status: status.textContent, rows: [...document.querySelectorAll('#content [data-records] tbody tr')].map((tr) => tr.cells[0].textContent) };
  });
  assert.deepEqual(first, { status: 'খোঁজা হচ্ছে… এ পর্যন্ত ১টি পাওয়া গেছে', rows: ['PL-09000'] });
  await page.waitForFunction(() => /মধ্যে ২টি দেখানো হচ্ছে/.test(document.querySelector('#content [role="status"]').textContent));
  assert.deepEqual(await shown(page), ['PL-09000', 'PL-05001']);
  assert.match(await status(page), /^৪,০০০টি রেকর্ডের মধ্যে ২টি দেখানো হচ্ছে/);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('period, filters by reference and only-with-dues narrow the list; the status line counts and sums what is shown', async () => {
  const page = await pageOn(env, 'sales', { doc: salesDoc(), now: NOW });
  // Seven sales mixing pieces and kilograms: the quantity is left out of the sums.
  assert.equal(await status(page), '৭টি রেকর্ডের মধ্যে ৭টি দেখানো হচ্ছে · মোট ৳ ৩৯,৬৯০ · পরিশোধ ৳ ৩১,৩৩০ · বাকি ৳ ৮,৩৬০');
  assert.deepEqual(
    await period(page).locator('option').allTextContents(),
    ['সব সময়', 'আজ', 'গত ৭ দিন', 'এই মাস', 'গত মাস', 'এই বছর', 'গত বছর', 'নির্দিষ্ট'],
  );
  const from = page.getByLabel('থেকে');
  const to = page.getByLabel('পর্যন্ত');

  const presets = [
    // preset, from, to, invoices
    ['thisMonth', '2026-09-01', '2026-09-30', ['PL-0007', 'PL-0006', 'PL-0001', 'PL-0002']],
    ['today', '2026-09-24', '2026-09-24', ['PL-0001', 'PL-0002']],
    ['last7', '2026-09-18', '2026-09-24', ['PL-0001', 'PL-0002']],
    ['lastMonth', '2026-08-01', '2026-08-31', ['PL-0004']],
    ['thisYear', '2026-01-01', '2026-12-31', ['PL-0007', 'PL-0006', 'PL-0004', 'PL-0001', 'PL-0002']],
    ['all', '', '', ALL],
  ];
  for (const [preset, f, t, invoices] of presets) {
    await period(page).selectOption(preset);
    assert.deepEqual([await from.inputValue(), await to.inputValue()], [f, t], preset);
    assert.deepEqual(await shown(page), invoices, preset);
  }
  // Typing a date makes the period custom; both bounds count.
  await period(page).selectOption('thisMonth');
  await from.fill('2026-08-31');
  assert.equal(await period(page).inputValue(), 'custom');
  assert.deepEqual(await shown(page), ['PL-0007', 'PL-0006', 'PL-0004', 'PL-0001', 'PL-0002']);
  await to.fill('2026-09-01');
  assert.deepEqual(await shown(page), ['PL-0006', 'PL-0004']);
  await period(page).selectOption('all');

  // The product filter follows the id: the sale whose name copy says bucket but names the pipe
  // stays out, the one whose bucket was renamed stays in. All in pieces: the quantity is summed.
  const product = page.getByRole('combobox', { name: 'পণ্য' });
  await product.focus();
  assert.deepEqual(await product.locator('option').allTextContents(), ['সব', BUCKET, '১ লিটার প্লাস্টিক বোতল', PIPE, GRANULES]);
  await product.selectOption('PR-1');
  assert.deepEqual(await shown(page), ['PL-0006', 'PL-0004', 'PL-0001']);
  assert.equal(await status(page), '৭টি রেকর্ডের মধ্যে ৩টি দেখানো হচ্ছে · পরিমাণ ১০০ পিস · মোট ৳ ২৫,৯০০ · পরিশোধ ৳ ১৮,৫০০ · বাকি ৳ ৭,৪০০');
  await product.selectOption('');

  await page.getByRole('combobox', { name: 'ক্রেতা' }).selectOption('C-2');
  await page.getByRole('checkbox', { name: 'শুধু বাকি' }).check();
  assert.deepEqual(await shown(page), ['PL-0007', 'PL-0005']);
  assert.equal(await status(page), '৭টি রেকর্ডের মধ্যে ২টি দেখানো হচ্ছে · মোট ৳ ১,০১০ · পরিশোধ ৳ ৫০ · বাকি ৳ ৯৬০');

  // The page's own figures and the status panel still cover every sale.
  const panel = await page.$$eval('#rightSummary .row', (rows) => rows.map((r) => r.textContent));
  assert.ok(panel.includes('মোট বিক্রয়৳ ৩৯,৬৯০'), panel.join(' | '));
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('a click on a column head sorts, a second reverses, a third returns to the collection order', async () => {
  const page = await pageOn(env, 'sales', { doc: salesDoc(), now: NOW });
  const head = (name) => page.locator(`#content [data-sort="${name}"]`);
  const sorts = () => page.$$eval('#content thead th', (ths) => ths.map((th) => [th.textContent, th.getAttribute('aria-sort')]));
  const byTotal = ['PL-0005', 'PL-0007', 'PL-0012', 'PL-0006', 'PL-0004', 'PL-0002', 'PL-0001'];

  await head('মোট').click();
  assert.deepEqual(await shown(page), byTotal);
  assert.deepEqual((await sorts()).slice(5, 10), [['দর', 'none'], ['মোট ▲', 'ascending'], ['পরিশোধ', 'none'], ['বাকি', 'none'], ['অ্যাকশন', null]]);
  await head('মোট').click();
  assert.deepEqual(await shown(page), [...byTotal].reverse());
  assert.deepEqual((await sorts())[6], ['মোট ▼', 'descending']);
  await head('মোট').click();
  assert.deepEqual(await shown(page), ALL);
  assert.deepEqual((await sorts())[6], ['মোট', 'none']);

  // Dates as dates, the sale without one last either way; equal dates keep their order.
  await head('তারিখ').click();
  assert.deepEqual(await shown(page), ['PL-0012', 'PL-0004', 'PL-0006', 'PL-0007', 'PL-0001', 'PL-0002', 'PL-0005']);
  await head('তারিখ').click();
  assert.deepEqual(await shown(page), ['PL-0001', 'PL-0002', 'PL-0007', 'PL-0006', 'PL-0004', 'PL-0012', 'PL-0005']);
  // Texts by the Bengali collator: র before স.
  await head('ক্রেতা').click();
  assert.deepEqual(await shown(page), ['PL-0006', 'PL-0004', 'PL-0001', 'PL-0007', 'PL-0005', 'PL-0012', 'PL-0002']);
  assert.deepEqual((await sorts()).map(([, s]) => s), ['none', 'none', 'none', 'ascending', 'none', 'none', 'none', 'none', 'none', null]);
  // Sorting narrows nothing, and the search keeps the order.
  await search(page, 'সিলেট');
  assert.deepEqual(await shown(page), ['PL-0007', 'PL-0005', 'PL-0012', 'PL-0002']);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

/** The bytes and name of the file the page's CSV button downloads. */
async function csvDownload(page, id) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(`#${id}`)]);
  return { name: download.suggestedFilename(), bytes: await readFile(await download.path()) };
}
const BOM = Buffer.from([0xef, 0xbb, 0xbf]);
const SALES_HEADER = '"Invoice","Date","Product","Customer","Qty","Unit","Rate","Total","Paid","Due"';

test('the sales CSV of a narrowed, sorted list holds the shown sales in the shown order', async () => {
  const page = await pageOn(env, 'sales', { doc: salesDoc(), now: NOW });
  await page.getByRole('combobox', { name: 'ক্রেতা' }).selectOption('C-2');
  await page.getByRole('checkbox', { name: 'শুধু বাকি' }).check();
  await page.locator('#content [data-sort="মোট"]').click();
  assert.deepEqual(await shown(page), ['PL-0005', 'PL-0007']);
  const { name, bytes } = await csvDownload(page, 'csvSale');
  assert.equal(name, 'plastic-factory-sales.csv');
  const rows = [
    SALES_HEADER,
    `"PL-0005","","${GRANULES}","${SYLHET}","2.5","কেজি","100","250","50","200"`,
    `"PL-0007","2026-09-10","${BUCKET}","${SYLHET}","4","পিস","190","760","0","760"`,
  ];
  assert.deepEqual(bytes, Buffer.concat([BOM, Buffer.from(rows.join('\n'), 'utf8')]));

  // Cleared, the file is the whole export again, byte for byte.
  await barClear(page).click();
  const whole = await csvDownload(page, 'csvSale');
  assert.equal(whole.bytes.toString('utf8').split('\n').length, 8);
  assert.ok(whole.bytes.toString('utf8').split('\n')[1].startsWith('"PL-0007","2026-09-10"'));
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('each page keeps its own choices across page switches for the tab; clear empties them', async () => {
  const page = await pageOn(env, 'sales', { doc: salesDoc(), now: NOW });
  await search(page, 'সিলেট');
  await period(page).selectOption('thisMonth');
  await page.getByRole('combobox', { name: 'পণ্য' }).selectOption('PR-3');
  await page.locator('#content [data-sort="তারিখ"]').click();
  assert.deepEqual(await shown(page), ['PL-0007']);

  await page.click('#sidebar [data-page="purchases"]');
  assert.equal(await box(page).inputValue(), '', 'the purchases page has choices of its own');
  assert.equal(await period(page).inputValue(), 'all');
  await search(page, 'RP-1002');
  await page.click('#sidebar [data-page="dashboard"]');
  await page.click('#sidebar [data-page="sales"]');
  assert.equal(await box(page).inputValue(), 'সিলেট');
  assert.equal(await period(page).inputValue(), 'thisMonth');
  assert.equal(await page.getByLabel('থেকে').inputValue(), '2026-09-01');
  assert.equal(await page.getByRole('combobox', { name: 'পণ্য' }).inputValue(), 'PR-3');
  assert.equal(await page.getByRole('columnheader', { name: /তারিখ/ }).getAttribute('aria-sort'), 'ascending');
  assert.deepEqual(await shown(page), ['PL-0007']);
  // A new tab starts afresh.
  const other = await page.context().newPage();
  await other.goto(page.url());
  await other.waitForSelector('#content .stat');
  await other.evaluate(() => window.openPage('sales'));
  assert.deepEqual(await shown(other), ALL);
  await other.close();

  await barClear(page).click();
  assert.equal(await box(page).inputValue(), '');
  assert.equal(await period(page).inputValue(), 'all');
  assert.equal(await page.getByRole('combobox', { name: 'পণ্য' }).inputValue(), '');
  assert.equal(await page.getByRole('columnheader', { name: /তারিখ/ }).getAttribute('aria-sort'), 'none');
  assert.deepEqual(await shown(page), ALL);
  assert.equal((await kept(page)).sales, undefined);
  assert.equal((await kept(page)).purchases?.q, 'RP-1002', 'clearing one page leaves the others');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('"/", Ctrl+F and F3 put the focus in the search box; Ctrl+F in the box is left to the browser', async () => {
  const page = await pageOn(env, 'sales', { doc: salesDoc(), now: NOW });
  await page.evaluate(() => {
    window.findKeys = [];
    window.addEventListener('keydown', (e) => window.findKeys.push([e.key, e.defaultPrevented]));
  });
  const focused = () => page.evaluate(() => (document.activeElement.matches('[data-search]') ? 'search' : document.activeElement.tagName));
  const blur = () => page.evaluate(() => document.activeElement.blur());

  await page.keyboard.press('/');
  assert.equal(await focused(), 'search');
  assert.equal(await box(page).inputValue(), '', 'the "/" is not typed');
  await page.keyboard.type('PL-0004');
  await page.waitForFunction(() => document.querySelectorAll('#content [data-records] tbody tr').length === 1);
  await page.keyboard.press('Escape');
  assert.equal(await box(page).inputValue(), '');
  assert.deepEqual(await shown(page), ALL);

  // In another field "/" is typed there.
  await page.getByLabel('থেকে').focus();
  await page.keyboard.press('/');
  assert.equal(await focused(), 'INPUT');
  assert.notEqual(await focused(), 'search');

  await blur();
  await page.keyboard.press('Control+f');
  assert.equal(await focused(), 'search');
  await page.keyboard.press('Control+f');
  await blur();
  await page.keyboard.press('F3');
  assert.equal(await focused(), 'search');
  assert.deepEqual(await page.evaluate(() => window.findKeys.filter(([k]) => ['Escape', 'f', 'F3'].includes(k))), [
    ['Escape', true],
    ['f', true],
    ['f', false],
    ['F3', true],
  ]);

  // With the edit dialog open the keys are the dialog's.
  await page.click('#addSale');
  await page.keyboard.press('Control+f');
  assert.notEqual(await focused(), 'search');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('English labels follow the language switch', async () => {
  const page = await pageOn(env, 'sales', { doc: salesDoc(), now: NOW });
  await page.click('#enBtn');
  const labels = await page.$$eval('#content [data-filter-bar] label > span', (ss) => ss.map((s) => s.textContent));
  assert.deepEqual(labels, ['Search', 'Period', 'From', 'To', 'Product', 'Customer', 'Only with dues']);
  assert.deepEqual(
    await page.getByRole('combobox', { name: 'Period' }).locator('option').allTextContents(),
    ['All time', 'Today', 'Last 7 days', 'This month', 'Last month', 'This year', 'Last year', 'Custom'],
  );
  assert.equal(await page.getByRole('combobox', { name: 'Product' }).locator('option').first().textContent(), 'All');
  assert.equal(await barClear(page).textContent(), 'Clear');
  assert.equal(await status(page), 'Showing ৭ of ৭ records · Total ৳ ৩৯,৬৯০ · Paid ৳ ৩১,৩৩০ · Due ৳ ৮,৩৬০');
  await page.getByRole('searchbox', { name: 'Search' }).fill('নেই-এমন');
  await page.waitForSelector('#content [data-nothing]');
  assert.match(await page.locator('#content [data-nothing]').textContent(), /^Nothing found Clear$/);
  await page.click('#bnBtn');
  assert.equal(await box(page).inputValue(), 'নেই-এমন');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

const havePoppler = havePrograms('pdftotext');

test('the printout of a narrowed list: its period and filters in words, then the shown rows alone', { skip: !havePoppler && 'poppler-utils is not installed' }, async () => {
  const doc = salesDoc();
  // Enough sales that the table grows as the reader scrolls: the print completes it.
  for (let i = 0; i < 150; i++) doc.sales.push(sale(`S-X${i}`, `PX-${String(i).padStart(4, '0')}`, '2026-09-15', 'PR-1', BUCKET, 'C-1', RAHIM, 1, 'পিস', 260, 0));
  const page = await pageOn(env, 'sales', { doc, now: NOW });
  await period(page).selectOption('thisMonth');
  await page.getByRole('combobox', { name: 'পণ্য' }).selectOption('PR-1');
  await page.locator('#content [data-sort="চালান"]').click();
  assert.equal((await shown(page)).length, 60, 'the first screen only');
  await page.emulateMedia({ media: 'print' });
  await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
  const pdf = path.join(work, 'sales.pdf');
  await page.pdf({ path: pdf, format: 'A4' });
  const printed = pdfText(pdf);
  assert.ok(printed.includes(squeeze('০১ সেপ, ২০২৬ – ৩০ সেপ, ২০২৬')), 'the period in words');
  const invoices = printed.match(/P[LX]-\d{4}/g);
  const expected = ['PL-0001', 'PL-0006', ...Array.from({ length: 150 }, (_, i) => `PX-${String(i).padStart(4, '0')}`)];
  assert.deepEqual(invoices, expected, 'the shown rows, all of them, in the shown order');
  const shownInPrint = await page.evaluate(() => ({
    bar: getComputedStyle(document.querySelector('#content [data-filter-bar]')).display,
    line: getComputedStyle(document.querySelector('#content [data-words]')).display,
    text: document.querySelector('#content [data-words]').textContent,
  }));
  assert.deepEqual(shownInPrint, {
    bar: 'none',
    line: 'block',
    text: `বিক্রয় — সময়: এই মাস (০১ সেপ, ২০২৬ – ৩০ সেপ, ২০২৬) · পণ্য: ${BUCKET}`,
  });
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});
