// Production batches against the real host: the list, the form and its defaults, and the stock a
// batch moves (raw material down, finished goods up).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { seed } from '../../client/domain/seed.js';
import { hostAndBrowserPerFile, actionLabels, tableHeaders, selectOptions, wideFields, pageOn, formValues, formLabels, fillForm, saveForm, tableRows, storedState, text } from './app.js';

const env = hostAndBrowserPerFile();

const NOW = new Date('2026-09-24T08:00:00Z');

// The status panel's figures: today's production, raw stock, finished stock, low count, sales, expenses.
const summary = (page) => page.$$eval('#rightSummary .row', (rows) => rows.map((r) => r.children[1].textContent));
const cssEscape = (id) => id.replace(/["\\]/g, '\\$&');
const waitToast = (page, message) =>
  page.waitForFunction((m) => document.getElementById('toast').textContent === m, message);

test('batches: list, new-batch defaults, add, edit, delete, and the stock that follows', async () => {
  // The masterbatch kept in bags: raw use is still entered and shown in kilograms and subtracted as it is.
  const doc = seed();
  doc.materials[2].unit = 'ব্যাগ';
  const page = await pageOn(env, 'production', { doc, now: NOW });
  assert.deepEqual(await actionLabels(page), ['+ উৎপাদন ব্যাচ', 'CSV']);
  assert.deepEqual(await tableHeaders(page), [
    'তারিখ', 'ব্যাচ', 'পণ্য', 'মেশিন', 'কাঁচামাল', 'Raw Used', 'Good Qty', 'Reject', 'Waste', 'শিফট', 'অপারেটর', 'অ্যাকশন',
  ]);
  assert.deepEqual(await tableRows(page), [
    ['২৪ সেপ, ২০২৬', 'BT-260924-01', '২০ লিটার প্লাস্টিক বালতি', 'Injection Molding Machine-1', 'PP Granules', '১৮০ কেজি', '৪২০', '১২', '৭ কেজি', 'দিন', 'মোঃ রফিকুল ইসলাম', 'এডিট ডিলিট'],
    ['২৪ সেপ, ২০২৬', 'BT-260924-02', '১ লিটার প্লাস্টিক বোতল', 'Extrusion Line-1', 'HDPE Granules', '৯৫ কেজি', '৯৮০', '২০', '৪.৫ কেজি', 'রাত', 'সুমন আহমেদ', 'এডিট ডিলিট'],
  ]);
  assert.equal(await page.$eval('#content tbody tr td:nth-child(2) b', (b) => b.textContent), 'BT-260924-01');
  assert.deepEqual(await summary(page), ['১,৪০০', '২,৪১৫', '১,৭২০', '0', '৳ ৩১,৩০০', '৳ ৮,৭০০']);

  await page.click('#addProduction');
  assert.equal(await text(page, '#modalTitle'), 'নতুন উৎপাদন ব্যাচ');
  assert.deepEqual(await formLabels(page), [
    'ব্যাচ নম্বর', 'তারিখ', 'তৈরি পণ্য', 'মেশিন', 'কাঁচামাল', 'কাঁচামাল ব্যবহার (কেজি)', 'Good Production Qty', 'Reject Qty', 'Waste (কেজি)', 'শিফট', 'অপারেটর', 'নোট',
  ]);
  assert.deepEqual(await formValues(page), [
    ['batchNo', 'BT-20260924-03'], ['date', '2026-09-24'], ['productId', 'PR-1'], ['machineId', 'MC-1'], ['materialId', 'RM-1'],
    ['rawUsed', '0'], ['producedQty', '0'], ['rejectQty', '0'], ['wasteQty', '0'], ['shift', 'দিন'], ['operator', ''], ['note', ''],
  ]);
  assert.deepEqual(await wideFields(page), ['note']);
  assert.deepEqual(await selectOptions(page, 'shift'), ['দিন', 'রাত', 'A', 'B', 'C'].map((s) => [s, s]));
  assert.deepEqual(await selectOptions(page, 'machineId'), [['MC-1', 'Injection Molding Machine-1'], ['MC-2', 'Extrusion Line-1']]);
  assert.deepEqual((await selectOptions(page, 'productId')).map((o) => o[0]), ['PR-1', 'PR-2', 'PR-3']);
  assert.deepEqual((await selectOptions(page, 'materialId')).map((o) => o[0]), ['RM-1', 'RM-2', 'RM-3']);

  await fillForm(page, {
    productId: 'PR-3', machineId: 'MC-2', materialId: 'RM-3',
    rawUsed: '2.5', producedQty: '40', rejectQty: '', wasteQty: '0.25', shift: 'B', operator: ' রহিম ', note: 'প্রথম লাইন\nশেষ',
  });
  await saveForm(page);
  let stored = await storedState(env);
  const added = stored.production[0];
  assert.match(added.id, /^PB-[0-9a-z]+-[0-9a-z]{5}$/);
  assert.deepEqual({ ...added, id: 'x' }, {
    id: 'x', batchNo: 'BT-20260924-03', date: '2026-09-24', productId: 'PR-3', product: '১ ইঞ্চি প্লাস্টিক পাইপ',
    machineId: 'MC-2', machine: 'Extrusion Line-1', materialId: 'RM-3', material: 'Color Masterbatch',
    rawUsed: 2.5, producedQty: 40, rejectQty: 0, wasteQty: 0.25, shift: 'B', operator: ' রহিম ', note: 'প্রথম লাইন\nশেষ',
  });
  assert.deepEqual((await tableRows(page))[0], [
    '২৪ সেপ, ২০২৬', 'BT-20260924-03', '১ ইঞ্চি প্লাস্টিক পাইপ', 'Extrusion Line-1', 'Color Masterbatch', '২.৫ কেজি', '৪০', '০', '০.২৫ কেজি', 'B', ' রহিম ', 'এডিট ডিলিট',
  ]);
  // Today's batch: today's production, the raw and the finished stock all follow.
  assert.deepEqual((await summary(page)).slice(0, 3), ['১,৪৪০', '২,৪১২.৫', '১,৭৬০']);
  assert.equal(await text(page, '#footerState'), 'PC Local Database • ১,৭৬০ তৈরি পণ্য');
  await page.evaluate(() => window.openPage('materials'));
  assert.deepEqual((await tableRows(page)).map((r) => r[4]), ['১,৫২০ কেজি', '৭০৫ কেজি', '১৮৭.৫ ব্যাগ']);

  // A renamed material: the batches keep the name they were saved with.
  await page.click('[data-edit="RM-1"]');
  await fillForm(page, { name: 'PP দানা' });
  await saveForm(page);
  await page.evaluate(() => window.openPage('production'));
  assert.equal((await tableRows(page))[1][4], 'PP Granules');

  // Editing keeps the id and the place and refreshes the copies. Using more raw material than is in
  // stock is saved, and the stock goes below zero; with no good pieces the bucket falls to its minimum.
  await page.click('[data-edit="PB-1"]');
  assert.equal(await text(page, '#modalTitle'), 'উৎপাদন সম্পাদনা');
  assert.deepEqual((await formValues(page)).slice(0, 6), [
    ['batchNo', 'BT-260924-01'], ['date', '2026-09-24'], ['productId', 'PR-1'], ['machineId', 'MC-1'], ['materialId', 'RM-1'], ['rawUsed', '180'],
  ]);
  await fillForm(page, { rawUsed: '1800', producedQty: '0' });
  await saveForm(page);
  stored = await storedState(env);
  assert.deepEqual(stored.production[1], { ...seed().production[0], material: 'PP দানা', rawUsed: 1800, producedQty: 0 });
  await page.evaluate(() => window.openPage('dashboard'));
  assert.deepEqual(await page.$$eval('#content .notice', (ns) => ns.map((n) => n.textContent)), [
    '⚠️ PP দানা — -১০০ কেজি',
    '⚠️ ২০ লিটার প্লাস্টিক বালতি — ৪০ পিস',
  ]);
  assert.equal(await page.$eval('#content .stat:nth-child(2) .value', (v) => v.textContent), '১,৩৪০ পিস');
  assert.equal(await page.$eval('#content tbody tr td:nth-child(2)', (td) => td.textContent), 'BT-20260924-03', 'the newest batch leads the recent list');

  // A declined confirmation changes nothing; an accepted one removes the batch and its stock moves.
  // Quality and waste entries naming its number stay as they are.
  await page.evaluate(() => window.openPage('production'));
  page.confirmAnswer = false;
  await page.click('[data-del="PB-2"]');
  assert.equal((await storedState(env)).production.length, 3);
  assert.equal((await tableRows(page)).length, 3);
  page.confirmAnswer = true;
  await page.click('[data-del="PB-2"]');
  await waitToast(page, 'ডিলিট হয়েছে');
  stored = await storedState(env);
  assert.deepEqual(stored.production.map((b) => b.batchNo), ['BT-20260924-03', 'BT-260924-01']);
  assert.deepEqual([stored.quality[1].batchNo, stored.waste[1].batchNo], ['BT-260924-02', 'BT-260924-02']);
  assert.equal((await summary(page))[1], '৮৮৭.৫'); // −100 + 800 + 187.5
  // The proposal counts batches; after a delete it passes over the number of the newest batch.
  await page.click('#addProduction');
  assert.equal((await formValues(page))[0][1], 'BT-20260924-04');
  await page.click('#modalCancel');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('the quick action opens the new-batch form over the production page; the date is the local date', async () => {
  const cases = [
    [NOW, undefined, '2026-09-24'],
    // the night shift in Dhaka: 05:00 on the 25th is still the 24th in UTC
    [new Date('2026-09-25T05:00:00+06:00'), 'Asia/Dhaka', '2026-09-25'],
    [new Date('2026-09-25T00:30:00+06:00'), 'Asia/Dhaka', '2026-09-25'],
    [new Date('2026-09-24T23:30:00+06:00'), 'Asia/Dhaka', '2026-09-24'],
    // west of UTC: 23:30 on the 24th is already the 25th in UTC
    [new Date('2026-09-24T23:30:00-05:00'), 'America/Bogota', '2026-09-24'],
  ];
  for (const [now, timezoneId, day] of cases) {
    const page = await pageOn(env, 'dashboard', { doc: seed(), now, timezoneId });
    await page.click('[data-quick="production"]');
    await page.waitForFunction(() => !document.getElementById('modal').classList.contains('hidden'));
    assert.equal(await page.$eval('#sidebar .navbtn.active', (b) => b.dataset.page), 'production');
    assert.equal((await tableRows(page)).length, 2, 'the production list stands behind the form');
    assert.equal(await text(page, '#modalTitle'), 'নতুন উৎপাদন ব্যাচ');
    const batchNo = `BT-${day.replace(/-/g, '')}-03`;
    assert.deepEqual((await formValues(page)).slice(0, 2), [['batchNo', batchNo], ['date', day]], `${now.toISOString()} ${timezoneId}`);
    assert.deepEqual(page.appErrors, []);
    await page.context().close();
  }
});

test('empty lists save null references; a deleted reference is kept; odd ids stay editable and deletable', async () => {
  const odd = `PB-"><img src=x onerror=alert(1)>'`;
  const doc = { ...seed(), products: [], machines: [], materials: [] };
  // The batch still names the product, machine and material that were deleted.
  doc.production = [{ ...doc.production[0], id: odd }];
  const page = await pageOn(env, 'production', { doc, now: NOW });
  const before = await summary(page);

  await page.click('#addProduction');
  assert.deepEqual((await formValues(page)).slice(0, 5), [
    ['batchNo', 'BT-20260924-02'], ['date', '2026-09-24'], ['productId', ''], ['machineId', ''], ['materialId', ''],
  ]);
  assert.deepEqual(await selectOptions(page, 'productId'), []);
  await fillForm(page, { rawUsed: '5', producedQty: '10' });
  await saveForm(page);
  let stored = await storedState(env);
  const added = stored.production[0];
  assert.deepEqual(
    [added.productId, added.product, added.machineId, added.machine, added.materialId, added.material],
    [null, '', null, '', null, ''],
  );
  assert.deepEqual(await summary(page), ['৪৩০', ...before.slice(1)], 'no stock of any kind moves');

  // Saving the old batch unchanged keeps what it named instead of moving it to another record.
  await page.click(`[data-edit="${cssEscape(odd)}"]`);
  assert.deepEqual((await formValues(page)).slice(2, 5), [['productId', 'PR-1'], ['machineId', 'MC-1'], ['materialId', 'RM-1']]);
  assert.deepEqual(await selectOptions(page, 'productId'), [['PR-1', '২০ লিটার প্লাস্টিক বালতি']]);
  await fillForm(page, { note: 'সম্পাদিত' });
  await saveForm(page);
  stored = await storedState(env);
  assert.deepEqual(stored.production.find((b) => b.id === odd), { ...doc.production[0], note: 'সম্পাদিত' });

  await page.click(`[data-del="${cssEscape(odd)}"]`);
  await waitToast(page, 'ডিলিট হয়েছে');
  assert.equal((await storedState(env)).production.some((b) => b.id === odd), false);
  assert.equal(await page.$('#content img'), null);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});
