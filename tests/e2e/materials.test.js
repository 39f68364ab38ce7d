// Raw materials and purchases against the real host: lists, forms, the figures that follow.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { seed } from '../../client/domain/seed.js';
import { hostAndBrowserPerFile, actionLabels, pageOn, formValues, formLabels, fillForm, saveForm, tableRows, storedState, text } from './app.js';

const env = hostAndBrowserPerFile();

const NOW = new Date('2026-09-24T08:00:00Z');

test('materials: list, new-record defaults, add, edit, delete', async () => {
  const page = await pageOn(env, 'materials', { doc: seed(), now: NOW });
  assert.deepEqual(await actionLabels(page), ['+ কাঁচামাল', 'CSV']);
  assert.deepEqual((await tableRows(page))[0], [
    'RM-PP-01', 'PP Granules', 'Polypropylene', 'Natural', '১,৫২০ কেজি', '২৫০ কেজি', '৳ ১৪৫', 'স্টক কার্ড এডিট ডিলিট',
  ]);
  assert.equal((await tableRows(page))[1][6], '৳ ০', 'no purchases: average rate 0');

  await page.click('#addMaterial');
  assert.equal(await text(page, '#modalTitle'), 'নতুন কাঁচামাল');
  assert.deepEqual(await formLabels(page), ['কোড', 'নাম', 'ক্যাটাগরি', 'ইউনিট', 'Opening Stock', 'Minimum Stock', 'রং/গ্রেড', 'নোট']);
  assert.deepEqual(await formValues(page), [
    ['code', ''], ['name', ''], ['category', 'PP'], ['unit', 'কেজি'], ['openingStock', '0'], ['minStock', '100'], ['color', 'Natural'], ['note', ''],
  ]);
  await fillForm(page, { code: 'RM-LD-01', name: ' LDPE ', category: 'LDPE', unit: 'ব্যাগ', openingStock: '2.5', minStock: '', note: 'নোট' });
  await saveForm(page);
  assert.equal(await text(page, '#toast'), 'সংরক্ষণ হয়েছে');
  let doc = await storedState(env);
  const added = doc.materials[0];
  assert.match(added.id, /^RM-[0-9a-z]+-[0-9a-z]{5}$/);
  assert.deepEqual({ ...added, id: 'x' }, {
    id: 'x', code: 'RM-LD-01', name: ' LDPE ', category: 'LDPE', unit: 'ব্যাগ', openingStock: 2.5, minStock: 0, color: 'Natural', note: 'নোট',
  });
  assert.equal((await tableRows(page))[0][4], '২.৫ ব্যাগ');

  // Editing keeps the place and the id; a category outside the list shows as the first option.
  await page.click(`[data-edit="RM-1"]`);
  assert.equal(await text(page, '#modalTitle'), 'কাঁচামাল সম্পাদনা');
  assert.equal((await formValues(page))[2][1], 'PP');
  await fillForm(page, { name: 'PP দানা' });
  await saveForm(page);
  doc = await storedState(env);
  assert.deepEqual([doc.materials[1].id, doc.materials[1].name, doc.materials[1].category], ['RM-1', 'PP দানা', 'PP']);
  // name copies in purchases and batches stay as they were
  assert.equal(doc.purchases[0].material, 'PP Granules');

  // A declined confirmation changes nothing; an accepted one removes the row.
  page.confirmAnswer = false;
  await page.click(`[data-del="RM-2"]`);
  assert.equal((await storedState(env)).materials.length, 4);
  page.confirmAnswer = true;
  await page.click(`[data-del="RM-2"]`);
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'ডিলিট হয়েছে');
  doc = await storedState(env);
  assert.deepEqual(doc.materials.map((m) => m.id).includes('RM-2'), false);
  assert.equal(doc.production[1].materialId, 'RM-2', 'batches keep their reference');
  await page.context().close();
});

test('purchases: defaults, totals, name copies, figures that follow', async () => {
  const page = await pageOn(env, 'purchases', { doc: seed(), now: NOW });
  assert.deepEqual((await tableRows(page))[0], [
    'RP-1001', '২০ সেপ, ২০২৬', 'PP Granules', 'মেসার্স পলিমার ট্রেডার্স', '৭০০ কেজি', '৳ ১৪৫', '৳ ১,০১,৫০০', '৳ ৮০,০০০', '৳ ২১,৫০০', 'এডিট ডিলিট',
  ]);
  await page.click('#addPurchase');
  assert.equal(await text(page, '#modalTitle'), 'নতুন কাঁচামাল ক্রয়');
  // The bill's head, then its one line, then the amount paid.
  assert.deepEqual(await formValues(page), [
    ['invoice', 'RP-0003'], ['date', '2026-09-24'], ['supplierId', 'SP-1'], ['note', ''],
    ['materialId', 'RM-1'], ['qty', '0'], ['rate', '0'], ['vatRate', '0'], ['paid', '0'],
  ]);
  await fillForm(page, { materialId: 'RM-3', supplierId: 'SP-2', qty: '0.5', rate: '100', paid: '60' });
  await saveForm(page);
  const doc = await storedState(env);
  const p = doc.purchases[0];
  assert.deepEqual([p.material, p.supplier, p.unit, p.qty, p.rate, p.vatRate, p.vat, p.total, p.paid], ['Color Masterbatch', 'কালার কেম সাপ্লাই', 'কেজি', 0.5, 100, 0, 0, 50, 60]);
  assert.equal((await tableRows(page))[0][8], '৳ -১০', 'paid above the total: a negative due');

  // The material's average rate and stock follow the new purchase.
  await page.evaluate(() => window.openPage('materials'));
  const rm3 = (await tableRows(page)).find((r) => r[0] === 'RM-MB-01');
  // (70 × 310 + 0.5 × 100) / 70.5
  assert.deepEqual([rm3[4], rm3[6]], ['১৯০.৫ কেজি', '৳ ৩০৮.৫১']);
  await page.context().close();
});

test('an empty material list saves a null reference; odd ids stay editable and deletable, keeping their material', async () => {
  const odd = `PU-"><img src=x onerror=alert(1)>'`;
  const doc = { ...seed(), materials: [], suppliers: [] };
  doc.purchases = [{ ...doc.purchases[0], id: odd }];
  const page = await pageOn(env, 'purchases', { doc, now: NOW });
  await page.click('#addPurchase');
  const shown = Object.fromEntries(await formValues(page));
  assert.deepEqual([shown.materialId, shown.supplierId], ['', '']);
  await saveForm(page);
  let stored = await storedState(env);
  assert.equal(stored.purchases[0].materialId, null);
  assert.equal(stored.purchases[0].supplierId, null);
  assert.equal(stored.purchases[0].material, '');

  await page.click(`[data-edit="${odd.replace(/"/g, '\\"')}"]`);
  await fillForm(page, { note: 'সম্পাদিত' });
  await saveForm(page);
  stored = await storedState(env);
  const edited = stored.purchases.find((p) => p.id === odd);
  assert.equal(edited.note, 'সম্পাদিত');
  // its material and supplier are gone from the lists; the purchase keeps them all the same
  const before = doc.purchases[0];
  assert.deepEqual(
    [edited.materialId, edited.material, edited.unit, edited.supplierId, edited.supplier],
    [before.materialId, before.material, before.unit, before.supplierId, before.supplier],
  );
  await page.click(`[data-del="${odd.replace(/"/g, '\\"')}"]`);
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'ডিলিট হয়েছে');
  assert.equal((await storedState(env)).purchases.some((p) => p.id === odd), false);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});
