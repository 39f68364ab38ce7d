// The filter bar on every record list against the real host: what each page's bar offers and
// sums on the demo data, the filters of the other pages, the CSV file of a narrowed list in the
// plain format, and a generated data set of some thousand records.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { seed } from '../../client/domain/seed.js';
import { money, qty } from '../../client/domain/formats.js';
import { generateDataset, LAST_DAY } from '../../bench/generate-dataset.mjs';
import { hostAndBrowserPerFile, pageOn } from './app.js';
import { havePrograms, pdfText } from './pdf.js';

const env = hostAndBrowserPerFile();
const NOW = new Date('2026-09-24T08:00:00Z');
const work = mkdtempSync(path.join(os.tmpdir(), 'plastic-filter-pages-'));
after(() => rmSync(work, { recursive: true, force: true }));

/** Some thousand records over five years, and the last day of them as today. */
const GENERATED = generateDataset({ scale: 0.06 });
const GENERATED_NOW = new Date(`${LAST_DAY}T08:00:00Z`);

/** The value `read` gives most often over the records. */
function commonest(records, read) {
  const counts = new Map();
  for (const r of records) counts.set(read(r), (counts.get(read(r)) ?? 0) + 1);
  return [...counts].sort((a, b) => b[1] - a[1])[0][0];
}

/** What the page's bar offers: search box, period, the labels of its selects, the due switch. */
const barShape = (page) =>
  page.evaluate(() => {
    const bar = document.querySelector('#content [data-filter-bar]');
    if (!bar) return null;
    return {
      search: bar.querySelector('input[type="search"]') !== null,
      period: bar.querySelector('[data-period-control]') !== null,
      selects: [...bar.querySelectorAll('select[data-ref]')].map((s) => s.closest('label').firstChild.textContent),
      due: bar.querySelector('[data-due]') !== null,
    };
  });
const status = (page) => page.locator('#content [role="status"]').textContent();
const count = (n) => `${n}টি রেকর্ডের মধ্যে ${n}টি দেখানো হচ্ছে`;

test('every record list has the bar, the dated ones a period; the status line sums each list', async () => {
  const page = await pageOn(env, 'dashboard', { doc: seed(), now: NOW });
  const pages = [
    // key, period, selects, due, status line on the demo data
    ['materials', false, [], false, count('৩')],
    ['purchases', true, ['কাঁচামাল', 'সাপ্লায়ার'], true, `${count('২')} · মোট ৳ ১,২৩,২০০ · পরিশোধ ৳ ১,০১,৭০০ · বাকি ৳ ২১,৫০০`],
    ['production', true, ['পণ্য', 'মেশিন'], false, `${count('২')} · Raw Used ২৭৫ কেজি · Good Qty ১,৪০০ · Reject ৩২ · Waste ১১.৫ কেজি`],
    ['products', false, [], false, count('৩')],
    ['machines', false, ['স্ট্যাটাস'], false, count('২')],
    ['workers', false, ['স্ট্যাটাস'], false, count('২')],
    ['quality', true, ['ফলাফল'], false, count('২')],
    ['waste', true, ['ধরন'], false, `${count('২')} · বর্জ্য ১১.৫ কেজি · রিসাইকেল ৮.৫ কেজি`],
    ['sales', true, ['পণ্য', 'ক্রেতা'], true, `${count('২')} · পরিমাণ ৩৮০ পিস · মোট ৳ ৩১,৩০০ · পরিশোধ ৳ ২৫,৫০০ · বাকি ৳ ৫,৮০০`],
    ['customers', false, [], false, count('২')],
    ['suppliers', false, [], false, count('২')],
    ['payments', true, ['ধরন', 'পার্টি'], false, `${count('১')} · ক্রেতা আদায় ৳ ২,০০০ · সাপ্লায়ার পরিশোধ ৳ ০`],
    ['expenses', true, ['ক্যাটাগরি'], false, `${count('২')} · পরিমাণ ৳ ৮,৭০০`],
  ];
  for (const [key, period, selects, due, line] of pages) {
    await page.evaluate((k) => window.openPage(k), key);
    assert.deepEqual(await barShape(page), { search: true, period, selects, due }, key);
    assert.equal(await status(page), line, key);
    assert.equal(await page.locator('#pageActions button', { hasText: 'CSV' }).count(), 1, key);
  }
  for (const key of ['dashboard', 'reports', 'settings']) {
    await page.evaluate((k) => window.openPage(k), key);
    assert.equal(await barShape(page), null, key);
    assert.equal(await page.locator('#pageActions button', { hasText: 'CSV' }).count(), 0, key);
  }
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('a list without records keeps its own line; "nothing found" is for a narrowed list', async () => {
  const page = await pageOn(env, 'expenses', { doc: { ...seed(), expenses: [] }, now: NOW });
  assert.equal(await status(page), '০টি রেকর্ডের মধ্যে ০টি দেখানো হচ্ছে · পরিমাণ ৳ ০');
  assert.match(await page.locator('#content .empty-list').textContent(), /^এখনো কোনো রেকর্ড নেই/);
  assert.equal(await page.locator('#content [data-nothing]').count(), 0);
  await page.getByRole('combobox', { name: 'সময়' }).selectOption('today');
  assert.equal(await page.locator('#content .empty-list').count(), 0);
  assert.match(await page.locator('#content [data-nothing]').textContent(), /^কিছু পাওয়া যায়নি/);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

const firstCells = (page) => page.$$eval('#content [data-records] tbody tr', (trs) => trs.map((tr) => tr.cells[0].textContent));

test('payments by type as the list shows it and by party, a deleted party included; sums per kind', async () => {
  const doc = seed();
  doc.payments.push(
    { id: 'PAY-2', date: '2026-09-26', type: 'supplier', partyId: 'SP-1', party: 'মেসার্স পলিমার ট্রেডার্স', amount: 1000, method: 'ব্যাংক', note: '' },
    { id: 'PAY-3', date: '2026-09-27', type: 'ফেরত', partyId: 'SP-2', party: 'কালার কেম সাপ্লাই', amount: 300, method: 'ক্যাশ', note: '' },
    { id: 'PAY-4', date: '2026-09-28', type: 'customer', partyId: 'C-9', party: 'পুরোনো ক্রেতা', amount: 50, method: 'ক্যাশ', note: '' },
  );
  const page = await pageOn(env, 'payments', { doc, now: NOW });
  const type = page.getByRole('combobox', { name: 'ধরন' });
  const party = page.getByRole('combobox', { name: 'পার্টি' });
  // The choices come in the idle time after the page is drawn, without any use of the select.
  await page.waitForFunction(() => document.querySelectorAll('#content select[data-ref] option').length === 9);
  assert.deepEqual(await party.locator('option').allTextContents(), [
    'সব', 'ক্রেতা: রহিম প্লাস্টিক হাউস', 'ক্রেতা: সিলেট হোমওয়্যার', 'সাপ্লায়ার: মেসার্স পলিমার ট্রেডার্স', 'সাপ্লায়ার: কালার কেম সাপ্লাই', 'পুরোনো ক্রেতা',
  ]);
  await type.selectOption('supplier');
  assert.deepEqual(await firstCells(page), ['২৬ সেপ, ২০২৬', '২৭ সেপ, ২০২৬']);
  assert.equal(await status(page), '৪টি রেকর্ডের মধ্যে ২টি দেখানো হচ্ছে · ক্রেতা আদায় ৳ ০ · সাপ্লায়ার পরিশোধ ৳ ১,৩০০');
  await type.selectOption('customer');
  await party.selectOption('C-9');
  assert.deepEqual(await firstCells(page), ['২৮ সেপ, ২০২৬']);
  assert.equal(await status(page), '৪টি রেকর্ডের মধ্যে ১টি দেখানো হচ্ছে · ক্রেতা আদায় ৳ ৫০ · সাপ্লায়ার পরিশোধ ৳ ০');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('waste and production: units summed only where the shown rows share one; filters by stored text and machine', async () => {
  const doc = seed();
  doc.waste.unshift({ id: 'WS-3', date: '2026-09-23', batchNo: 'BT-260924-01', type: 'Reject', material: 'PP', qty: 30, recycledQty: 0, unit: 'পিস', note: '' });
  doc.machines[1].status = 'মেরামত';
  doc.machines[0].nextService = '2026-09-20';
  const page = await pageOn(env, 'waste', { doc, now: NOW });
  assert.equal(await status(page), '৩টি রেকর্ডের মধ্যে ৩টি দেখানো হচ্ছে', 'kilograms and pieces are not added');
  const type = page.getByRole('combobox', { name: 'ধরন' });
  // Or at once as the select is used.
  await type.focus();
  assert.deepEqual(await type.locator('option').allTextContents(), ['সব', 'Runner/Scrap', 'Reject', 'Cutting Waste', 'Color Change Waste', 'Packing Waste', 'অন্যান্য']);
  await type.selectOption('Reject');
  assert.equal(await status(page), '৩টি রেকর্ডের মধ্যে ২টি দেখানো হচ্ছে');
  await page.getByRole('searchbox', { name: 'খুঁজুন' }).fill('HDPE');
  await page.waitForFunction(() => document.querySelectorAll('#content [data-records] tbody tr').length === 1);
  assert.equal(await status(page), '৩টি রেকর্ডের মধ্যে ১টি দেখানো হচ্ছে · বর্জ্য ৪.৫ কেজি · রিসাইকেল ৩.৫ কেজি');

  await page.evaluate(() => window.openPage('machines'));
  await page.getByRole('combobox', { name: 'স্ট্যাটাস' }).selectOption('মেরামত');
  assert.deepEqual(await firstCells(page), ['EX-01']);
  // The service mark is part of what the row shows: the search finds it.
  await page.getByRole('combobox', { name: 'স্ট্যাটাস' }).selectOption('');
  await page.getByRole('searchbox', { name: 'খুঁজুন' }).fill('সার্ভিস বাকি');
  await page.waitForFunction(() => document.querySelectorAll('#content [data-records] tbody tr').length === 1);
  assert.deepEqual(await firstCells(page), ['IM-01']);
  await page.evaluate(() => window.openPage('production'));
  await page.getByRole('combobox', { name: 'মেশিন' }).selectOption('MC-1');
  assert.equal(await status(page), '২টি রেকর্ডের মধ্যে ১টি দেখানো হচ্ছে · Raw Used ১৮০ কেজি · Good Qty ৪২০ · Reject ১২ · Waste ৭ কেজি');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('materials sort by their live stock; products narrow their cards; the CSV of a narrowed purchases list', async () => {
  const page = await pageOn(env, 'materials', { doc: seed(), now: NOW });
  // Stock: PP 1,520, HDPE 705, masterbatch 190 kg.
  await page.click('#content [data-sort="স্টক"]');
  assert.deepEqual(await firstCells(page), ['RM-MB-01', 'RM-HDPE-01', 'RM-PP-01']);

  await page.evaluate(() => window.openPage('products'));
  await page.getByRole('searchbox', { name: 'খুঁজুন' }).fill('পাইপ');
  await page.waitForFunction(() => document.querySelectorAll('#content .stock-card').length === 1);
  assert.equal(await status(page), '৩টি রেকর্ডের মধ্যে ১টি দেখানো হচ্ছে');
  assert.equal(await page.locator('#content .stock-card b').textContent(), '১ ইঞ্চি প্লাস্টিক পাইপ');

  await page.evaluate(() => window.openPage('purchases'));
  await page.getByRole('combobox', { name: 'সাপ্লায়ার' }).selectOption('SP-2');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#csvList')]);
  assert.equal(download.suggestedFilename(), 'plastic-factory-purchases.csv');
  const lines = [
    '"চালান","তারিখ","কাঁচামাল","সাপ্লায়ার","পরিমাণ","ইউনিট","দর","মোট","পরিশোধ","বাকি"',
    '"RP-1002","2026-09-21","Color Masterbatch","কালার কেম সাপ্লাই",70,"কেজি",310,21700,21700,0',
  ];
  assert.deepEqual(await readFile(await download.path()), Buffer.from(`\uFEFF${lines.join('\n')}`, 'utf8'));
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('a generated data set: counts and sums of a period, an invoice typed in Bengali digits, a long narrowed list grows as it scrolls', async () => {
  const doc = GENERATED;
  const page = await pageOn(env, 'sales', { doc, now: GENERATED_NOW });
  const sales = doc.sales;
  const inLastYear = sales.filter((s) => s.date >= '2025-01-01' && s.date <= '2025-12-31');
  assert.ok(inLastYear.length > 60, `a long list (${inLastYear.length} sales)`);
  const add = (f) => inLastYear.reduce((a, s) => a + f(s), 0);
  await page.getByRole('combobox', { name: 'সময়' }).selectOption('lastYear');
  assert.equal(
    await status(page),
    `${qty(sales.length)}টি রেকর্ডের মধ্যে ${qty(inLastYear.length)}টি দেখানো হচ্ছে · পরিমাণ ${qty(add((s) => s.qty))} পিস · ` +
      `মোট ${money(add((s) => s.total))} · পরিশোধ ${money(add((s) => s.paid))} · বাকি ${money(add((s) => s.total - s.paid))}`,
  );
  // The first screen at once; Ctrl+F goes to the search box and draws nothing more.
  const drawn = () => page.$$eval('#content [data-records] tbody tr', (trs) => trs.length);
  await page.locator('#content [data-sort="মোট"]').click();
  await page.locator('#content [data-sort="মোট"]').click();
  assert.equal(await drawn(), 60);
  const largest = [...inLastYear].sort((a, b) => b.total - a.total)[0];
  assert.equal(await page.$eval('#content [data-records] tbody tr', (tr) => tr.cells[0].textContent), largest.invoice);
  await page.keyboard.press('Control+f');
  assert.equal(await drawn(), 60);
  // The column heads stay in view while the list scrolls; scrolling to its end draws more of it.
  const heads = await page.locator('#content [data-records]').evaluate((wrap) => {
    wrap.scrollTop = 600;
    return { wrap: wrap.getBoundingClientRect().top, head: wrap.querySelector('thead th').getBoundingClientRect().top, scrolled: wrap.scrollTop };
  });
  assert.equal(heads.scrolled, 600);
  assert.ok(Math.abs(heads.head - heads.wrap) <= 2, JSON.stringify(heads));
  await page.locator('#content [data-records]').evaluate((wrap) => (wrap.scrollTop = wrap.scrollHeight));
  await page.waitForFunction(() => document.querySelectorAll('#content [data-records] tbody tr').length > 60);

  await page.getByRole('combobox', { name: 'সময়' }).selectOption('all');
  const wanted = sales[Math.floor(sales.length / 3)];
  const bengali = wanted.invoice.replace(/\d/g, (d) => '০১২৩৪৫৬৭৮৯'[d]);
  await page.getByRole('searchbox', { name: 'খুঁজুন' }).fill(bengali);
  await page.waitForFunction(() => document.querySelectorAll('#content [data-records] tbody tr').length === 1);
  assert.equal(await page.$eval('#content [data-records] tbody tr', (tr) => tr.cells[0].textContent), wanted.invoice);

  // A quick run of keys draws once typing pauses; when the page was left before that, the draw
  // stays away from the page on show, whose long table still grows as it scrolls.
  await page.evaluate(() => {
    const box = document.querySelector('#content [data-search]');
    for (let i = 0; i < 2; i++) {
      box.value = box.value.slice(0, -1);
      box.dispatchEvent(new Event('input'));
    }
    document.querySelector('#sidebar [data-page="production"]').click();
  });
  await page.waitForTimeout(400);
  await page.locator('#content [data-records]').evaluate((wrap) => (wrap.scrollTop = wrap.scrollHeight));
  await page.waitForFunction(() => document.querySelectorAll('#content [data-records] tbody tr').length > 60);
  await page.click('#sidebar [data-page="sales"]');
  assert.equal(await page.getByRole('searchbox', { name: 'খুঁজুন' }).inputValue(), bengali.slice(0, -2));
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('a generated data set: every filter keeps exactly the records that name its choice, by id or stored text', async () => {
  const doc = GENERATED;
  const page = await pageOn(env, 'dashboard', { doc, now: GENERATED_NOW });
  const pages = [
    // page, collection, [select, what a record holds for it], applied in turn
    ['purchases', 'purchases', [['কাঁচামাল', (r) => r.materialId], ['সাপ্লায়ার', (r) => r.supplierId]]],
    ['production', 'production', [['পণ্য', (r) => r.productId], ['মেশিন', (r) => r.machineId]]],
    ['sales', 'sales', [['ক্রেতা', (r) => r.customerId], ['পণ্য', (r) => r.productId]]],
    ['payments', 'payments', [['ধরন', (r) => (r.type === 'customer' ? 'customer' : 'supplier')], ['পার্টি', (r) => r.partyId]]],
    ['quality', 'quality', [['ফলাফল', (r) => r.result]]],
    ['waste', 'waste', [['ধরন', (r) => r.type]]],
    ['expenses', 'expenses', [['ক্যাটাগরি', (r) => r.category]]],
    ['machines', 'machines', [['স্ট্যাটাস', (r) => r.status]]],
    ['workers', 'workers', [['স্ট্যাটাস', (r) => r.status]]],
  ];
  const counted = async () => (await status(page)).split(' · ')[0];
  for (const [key, collection, selects] of pages) {
    await page.evaluate((k) => window.openPage(k), key);
    const all = doc[collection];
    let kept = all;
    for (const [name, read] of selects) {
      const value = commonest(kept, read);
      await page.getByRole('combobox', { name }).selectOption(value);
      kept = kept.filter((r) => read(r) === value);
      assert.ok(kept.length > 0, `${key} ${name}`);
      assert.equal(await counted(), `${qty(all.length)}টি রেকর্ডের মধ্যে ${qty(kept.length)}টি দেখানো হচ্ছে`, `${key} ${name}`);
    }
    await page.locator('#content [data-filter-bar] [data-clear]').click();
    assert.equal(await counted(), count(qty(all.length)), `${key} cleared`);
  }
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test(
  'a generated data set: purchases of one material from one supplier, by total: sums, CSV bytes and printout of just those',
  { skip: !havePrograms('pdftotext') && 'poppler-utils is not installed' },
  async () => {
    const doc = GENERATED;
    const page = await pageOn(env, 'purchases', { doc, now: GENERATED_NOW });
    const material = commonest(doc.purchases, (p) => p.materialId);
    const ofMaterial = doc.purchases.filter((p) => p.materialId === material);
    const supplier = commonest(ofMaterial, (p) => p.supplierId);
    const kept = ofMaterial.filter((p) => p.supplierId === supplier).sort((a, b) => b.total - a.total);
    assert.ok(kept.length > 2, `${kept.length} purchases`);
    await page.getByRole('combobox', { name: 'কাঁচামাল' }).selectOption(material);
    await page.getByRole('combobox', { name: 'সাপ্লায়ার' }).selectOption(supplier);
    const head = page.locator('#content [data-sort="মোট"]');
    await head.click();
    await head.click();
    assert.equal(await page.getByRole('columnheader', { name: /^মোট/ }).getAttribute('aria-sort'), 'descending');
    assert.deepEqual(await firstCells(page), kept.map((p) => p.invoice));

    const sums = (list) => {
      const add = (f) => list.reduce((a, p) => a + f(p), 0);
      return `মোট ${money(add((p) => p.total))} · পরিশোধ ${money(add((p) => p.paid))} · বাকি ${money(add((p) => p.total - p.paid))}`;
    };
    assert.equal(await status(page), `${qty(doc.purchases.length)}টি রেকর্ডের মধ্যে ${qty(kept.length)}টি দেখানো হচ্ছে · ${sums(kept)}`);

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#csvList')]);
    const lines = [
      '"চালান","তারিখ","কাঁচামাল","সাপ্লায়ার","পরিমাণ","ইউনিট","দর","মোট","পরিশোধ","বাকি"',
      ...kept.map((p) => `"${p.invoice}","${p.date}","${p.material}","${p.supplier}",${p.qty},"${p.unit}",${p.rate},${p.total},${p.paid},${p.total - p.paid}`),
    ];
    assert.deepEqual(await readFile(await download.path()), Buffer.from(`\uFEFF${lines.join('\n')}`, 'utf8'));

    await page.emulateMedia({ media: 'print' });
    await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
    const pdf = path.join(work, 'purchases.pdf');
    await page.pdf({ path: pdf, format: 'A4' });
    const printed = pdfText(pdf);
    const materialName = doc.materials.find((m) => m.id === material).name;
    const supplierName = doc.suppliers.find((s) => s.id === supplier).name;
    assert.ok(printed.includes(`কাঁচামাল:${materialName}·সাপ্লায়ার:${supplierName}`.replace(/\s+/g, '')), 'the filters in words');
    assert.deepEqual(printed.match(/RP-\d+/g), kept.map((p) => p.invoice), 'the shown purchases alone, in the shown order');
    await page.emulateMedia({ media: 'screen' });

    // A search that keeps none of them says so; the clear button beside it gives every purchase back.
    await page.getByRole('searchbox', { name: 'খুঁজুন' }).fill('নেই-এমন-কিছু');
    await page.waitForSelector('#content [data-nothing]');
    assert.match(await page.locator('#content [data-nothing]').textContent(), /^কিছু পাওয়া যায়নি/);
    await page.click('#content [data-nothing] [data-clear]');
    assert.equal(await status(page), `${count(qty(doc.purchases.length))} · ${sums(doc.purchases)}`);
    assert.equal(await page.getByRole('columnheader', { name: /^মোট/ }).getAttribute('aria-sort'), 'none');
    assert.deepEqual(page.appErrors, []);
    await page.context().close();
  },
);
