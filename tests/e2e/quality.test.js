// Quality checks and waste against the real host: lists, forms and defaults, the batch they name by
// number, and the figures that follow (waste adds to the dashboard; neither moves stock).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { seed } from '../../client/domain/seed.js';
import { hostAndBrowserPerFile, actionLabels, tableHeaders, selectOptions, wideFields, pageOn, formValues, formLabels, fillForm, saveForm, tableRows, storedState, text } from './app.js';

const env = hostAndBrowserPerFile();

const NOW = new Date('2026-09-24T08:00:00Z');

const resultTags = (page) =>
  page.$$eval('#content tbody td:nth-child(7) .tag', (ts) => ts.map((t) => [t.textContent, t.className]));
const stockFigures = (page) =>
  page.$$eval('#rightSummary .row', (rows) => rows.slice(0, 3).map((r) => r.children[1].textContent));
const dashboardWaste = (page) => page.$eval('#content .stat:nth-child(4) .value', (v) => v.textContent);
const cssEscape = (id) => id.replace(/["\\]/g, '\\$&');
const waitToast = (page, message) =>
  page.waitForFunction((m) => document.getElementById('toast').textContent === m, message);

/** The batch numbers offered under the open form's batch field. */
const batchChoices = (page) => page.$$eval('#modalBody [name="batchNo"] + datalist option', (os) => os.map((o) => o.value));

test('quality checks: list, new-entry defaults, add, edit, delete', async () => {
  // A renamed product: the entries keep the name they were saved with until saved again.
  const doc = seed();
  doc.products[0].name = 'বালতি ২০ লি.';
  const page = await pageOn(env, 'dashboard', { doc, now: NOW });
  await page.click('#content [data-goto="quality"]');
  assert.equal(await page.$eval('#sidebar .navbtn.active', (b) => b.dataset.page), 'quality');
  assert.deepEqual(await actionLabels(page), ['+ QC এন্ট্রি', 'CSV']);
  assert.deepEqual(await tableHeaders(page), ['তারিখ', 'ব্যাচ', 'পণ্য', 'ওজন(g)', 'Thickness', 'রং', 'ফলাফল', 'Inspector', 'নোট', 'অ্যাকশন']);
  assert.deepEqual((await tableRows(page))[0], [
    '২৪ সেপ, ২০২৬', 'BT-260924-01', '২০ লিটার প্লাস্টিক বালতি', '৪২৫', '2.2 mm', 'Blue', 'পাস', 'QC-01', '—', 'এডিট ডিলিট',
  ]);
  const stock = await stockFigures(page);

  await page.click('#addQuality');
  assert.equal(await text(page, '#modalTitle'), 'নতুন QC এন্ট্রি');
  assert.deepEqual(await formLabels(page), ['তারিখ', 'Production Batch', 'পণ্য', 'ওজন (গ্রাম)', 'Thickness', 'রং', 'ফলাফল', 'Inspector', 'নোট']);
  assert.deepEqual(await formValues(page), [
    ['date', '2026-09-24'], ['batchNo', 'BT-260924-01'], ['productId', 'PR-1'], ['weight', '0'], ['thickness', ''], ['color', ''],
    ['result', 'পাস'], ['inspector', ''], ['note', ''],
  ]);
  assert.deepEqual(await wideFields(page), ['note']);
  assert.deepEqual(await batchChoices(page), ['BT-260924-01', 'BT-260924-02']);
  assert.deepEqual(await selectOptions(page, 'result'), ['পাস', 'ফেইল', 'Hold'].map((r) => [r, r]));
  assert.deepEqual((await selectOptions(page, 'productId'))[0], ['PR-1', 'বালতি ২০ লি.']);
  await fillForm(page, {
    batchNo: 'BT-260924-02', productId: 'PR-3', weight: '42.5', thickness: ' 1.1 mm', color: 'Red', result: 'Hold', inspector: 'QC-02', note: '',
  });
  await saveForm(page);
  let stored = await storedState(env);
  const added = stored.quality[0];
  assert.match(added.id, /^Q-[0-9a-z]+-[0-9a-z]{5}$/);
  assert.deepEqual({ ...added, id: 'x' }, {
    id: 'x', date: '2026-09-24', batchNo: 'BT-260924-02', productId: 'PR-3', product: '১ ইঞ্চি প্লাস্টিক পাইপ',
    weight: 42.5, thickness: ' 1.1 mm', color: 'Red', result: 'Hold', inspector: 'QC-02', note: '',
  });
  assert.deepEqual((await tableRows(page))[0], [
    '২৪ সেপ, ২০২৬', 'BT-260924-02', '১ ইঞ্চি প্লাস্টিক পাইপ', '৪২.৫', ' 1.1 mm', 'Red', 'Hold', 'QC-02', '—', 'এডিট ডিলিট',
  ]);
  assert.deepEqual(await stockFigures(page), stock, 'a check moves no stock');

  // Editing keeps the id and the place; saving again takes the product's new name.
  assert.equal((await tableRows(page))[1][2], '২০ লিটার প্লাস্টিক বালতি');
  await page.click('[data-edit="Q-1"]');
  assert.equal(await text(page, '#modalTitle'), 'QC সম্পাদনা');
  assert.deepEqual((await formValues(page)).slice(0, 4), [['date', '2026-09-24'], ['batchNo', 'BT-260924-01'], ['productId', 'PR-1'], ['weight', '425']]);
  await fillForm(page, { result: 'ফেইল', note: 'ফাটল' });
  await saveForm(page);
  stored = await storedState(env);
  assert.deepEqual(stored.quality[1], { ...seed().quality[0], product: 'বালতি ২০ লি.', result: 'ফেইল', note: 'ফাটল' });

  page.confirmAnswer = false;
  await page.click('[data-del="Q-2"]');
  assert.equal((await storedState(env)).quality.length, 3);
  page.confirmAnswer = true;
  await page.click('[data-del="Q-2"]');
  await waitToast(page, 'ডিলিট হয়েছে');
  assert.deepEqual((await storedState(env)).quality.map((q) => q.id).includes('Q-2'), false);
  assert.deepEqual(await resultTags(page), [['Hold', 'tag bad'], ['ফেইল', 'tag bad']]);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('waste: list with net figures, defaults, add, edit, delete; the dashboard adds it up, stock stays', async () => {
  const page = await pageOn(env, 'dashboard', { doc: seed(), now: NOW });
  assert.equal(await dashboardWaste(page), '১১.৫ কেজি');
  await page.evaluate(() => window.openPage('waste'));
  assert.deepEqual(await actionLabels(page), ['+ বর্জ্য', 'CSV']);
  assert.deepEqual(await tableHeaders(page), ['তারিখ', 'ব্যাচ', 'ধরন', 'ম্যাটেরিয়াল', 'বর্জ্য', 'রিসাইকেল', 'নিট বর্জ্য', 'নোট', 'অ্যাকশন']);
  assert.deepEqual(await tableRows(page), [
    ['২৪ সেপ, ২০২৬', 'BT-260924-01', 'Runner/Scrap', 'PP', '৭ কেজি', '৫ কেজি', '২ কেজি', seed().waste[0].note, 'এডিট ডিলিট'],
    ['২৪ সেপ, ২০২৬', 'BT-260924-02', 'Reject', 'HDPE', '৪.৫ কেজি', '৩.৫ কেজি', '১ কেজি', '—', 'এডিট ডিলিট'],
  ]);
  const stock = await stockFigures(page);

  await page.click('#addWaste');
  assert.equal(await text(page, '#modalTitle'), 'নতুন বর্জ্য/রিসাইকেল');
  assert.deepEqual(await formLabels(page), ['তারিখ', 'ব্যাচ', 'ধরন', 'ম্যাটেরিয়াল', 'বর্জ্য পরিমাণ', 'রিসাইকেল পরিমাণ', 'ইউনিট', 'নোট']);
  assert.deepEqual(await formValues(page), [
    ['date', '2026-09-24'], ['batchNo', 'BT-260924-01'], ['type', 'Runner/Scrap'], ['material', 'PP'], ['qty', '0'], ['recycledQty', '0'],
    ['unit', 'কেজি'], ['note', ''],
  ]);
  assert.deepEqual(await wideFields(page), ['note']);
  assert.deepEqual((await selectOptions(page, 'type')).map((o) => o[1]), [
    'Runner/Scrap', 'Reject', 'Cutting Waste', 'Color Change Waste', 'Packing Waste', 'অন্যান্য',
  ]);
  assert.deepEqual((await selectOptions(page, 'unit')).map((o) => o[1]), ['কেজি', 'পিস']);
  // More recycled than wasted is accepted and shows a negative net.
  await fillForm(page, { batchNo: 'BT-260924-02', type: 'Packing Waste', material: ' LDPE ', qty: '2.5', recycledQty: '3', unit: 'পিস', note: 'ব্যাগ' });
  await saveForm(page);
  let stored = await storedState(env);
  const added = stored.waste[0];
  assert.match(added.id, /^WS-[0-9a-z]+-[0-9a-z]{5}$/);
  assert.deepEqual({ ...added, id: 'x' }, {
    id: 'x', date: '2026-09-24', batchNo: 'BT-260924-02', type: 'Packing Waste', material: ' LDPE ', qty: 2.5, recycledQty: 3, unit: 'পিস', note: 'ব্যাগ',
  });
  assert.deepEqual((await tableRows(page))[0].slice(4, 8), ['২.৫ পিস', '৩ পিস', '-০.৫ পিস', 'ব্যাগ']);
  assert.deepEqual(await stockFigures(page), stock, 'waste moves no stock');

  // Editing keeps the id and the place.
  await page.click('[data-edit="WS-2"]');
  assert.equal(await text(page, '#modalTitle'), 'বর্জ্য সম্পাদনা');
  await fillForm(page, { recycledQty: '' });
  await saveForm(page);
  stored = await storedState(env);
  assert.deepEqual(stored.waste[2], { ...seed().waste[1], recycledQty: 0 });
  assert.equal((await tableRows(page))[2][6], '৪.৫ কেজি');

  page.confirmAnswer = false;
  await page.click('[data-del="WS-1"]');
  assert.equal((await storedState(env)).waste.length, 3);
  page.confirmAnswer = true;
  await page.click('[data-del="WS-1"]');
  await waitToast(page, 'ডিলিট হয়েছে');
  assert.deepEqual((await storedState(env)).waste.map((w) => w.id).includes('WS-1'), false);

  // The dashboard adds up the waste quantities (4.5 + 2.5); the batch's own waste figure stays.
  await page.evaluate(() => window.openPage('dashboard'));
  assert.equal(await dashboardWaste(page), '৭ কেজি');
  await page.evaluate(() => window.openPage('production'));
  assert.deepEqual((await tableRows(page)).map((r) => r[8]), ['৭ কেজি', '৪.৫ কেজি']);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('the batch list follows production; a renumbered batch stays named by its entries', async () => {
  const page = await pageOn(env, 'production', { doc: seed(), now: NOW });
  // A new batch stands first and becomes the default of both forms.
  await page.click('#addProduction');
  await saveForm(page);
  // Renumbering a batch leaves the entries that named the old number as they are.
  await page.click('[data-edit="PB-1"]');
  await fillForm(page, { batchNo: 'BT-260924-01A' });
  await saveForm(page);
  for (const [key, add] of [['quality', '#addQuality'], ['waste', '#addWaste']]) {
    await page.evaluate((k) => window.openPage(k), key);
    assert.equal((await tableRows(page))[0][1], 'BT-260924-01', key);
    await page.click(add);
    assert.equal((await formValues(page))[1][1], 'BT-20260924-03', key);
    assert.deepEqual(await batchChoices(page), ['BT-20260924-03', 'BT-260924-01A', 'BT-260924-02'], key);
    // Typing finds the batches that hold the typed text, in either script of digits.
    await page.fill('#modalBody [name="batchNo"]', '০১a');
    assert.deepEqual(await batchChoices(page), ['BT-260924-01A'], key);
    await page.click('#modalCancel');
    // Saving such an entry unchanged keeps the number it names rather than moving it to the newest batch.
    const id = key === 'quality' ? 'Q-1' : 'WS-1';
    await page.click(`[data-edit="${id}"]`);
    assert.equal((await formValues(page))[1][1], 'BT-260924-01', key);
    await saveForm(page);
    const stored = await storedState(env);
    assert.equal(stored[key].find((r) => r.id === id).batchNo, 'BT-260924-01', key);
  }
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('the batch field takes a typed batch, fills its product, and refuses a number no batch has', async () => {
  const doc = seed();
  const page = await pageOn(env, 'quality', { doc, now: NOW });
  await page.click('#addQuality');
  const second = doc.production[1];
  await page.fill('#modalBody [name="batchNo"]', second.batchNo);
  assert.equal(await page.inputValue('#modalBody [name="productId"]'), second.productId, 'the batch brings its product');
  await page.fill('#modalBody [name="batchNo"]', 'BT-NONE');
  await page.click('#modalForm .modalfoot .primary');
  await page.waitForSelector('#modalBody .field.invalid .field-error');
  assert.equal(await text(page, '#modalBody .field.invalid .field-error'), 'এই নম্বরের কোনো ব্যাচ নেই');
  assert.equal(await page.isVisible('#modal'), true, 'the dialog stays open');
  assert.equal((await storedState(env)).quality.length, doc.quality.length, 'nothing was saved');
  await page.fill('#modalBody [name="batchNo"]', ` ${second.batchNo} `);
  await saveForm(page);
  assert.equal((await storedState(env)).quality[0].batchNo, second.batchNo, 'the spaces around a number go');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('empty lists save null references; odd ids stay editable and deletable; results other than pass are bad', async () => {
  const odd = `X-"><img src=x onerror=alert(1)>'`;
  const doc = { ...seed(), production: [], products: [] };
  doc.quality = ['পাস', 'ফেইল', 'Hold', 'pass', ''].map((result, i) => ({ ...seed().quality[0], id: `${odd}${i}`, result }));
  doc.waste = [{ ...seed().waste[0], id: odd }];
  const page = await pageOn(env, 'quality', { doc, now: NOW });
  assert.deepEqual(await resultTags(page), [
    ['পাস', 'tag ok'], ['ফেইল', 'tag bad'], ['Hold', 'tag bad'], ['pass', 'tag bad'], ['', 'tag bad'],
  ]);

  await page.click('#addQuality');
  assert.deepEqual((await formValues(page)).slice(1, 3), [['batchNo', ''], ['productId', '']]);
  await saveForm(page);
  let stored = await storedState(env);
  assert.deepEqual([stored.quality[0].batchNo, stored.quality[0].productId, stored.quality[0].product], [null, null, '']);

  const quoted = cssEscape(`${odd}2`);
  await page.click(`[data-edit="${quoted}"]`);
  await fillForm(page, { inspector: 'QC-09' });
  await saveForm(page);
  stored = await storedState(env);
  assert.deepEqual(stored.quality.find((q) => q.id === `${odd}2`), { ...doc.quality[2], inspector: 'QC-09' });
  await page.click(`[data-del="${quoted}"]`);
  await waitToast(page, 'ডিলিট হয়েছে');
  assert.equal((await storedState(env)).quality.some((q) => q.id === `${odd}2`), false);

  await page.evaluate(() => window.openPage('waste'));
  await page.click('#addWaste');
  assert.deepEqual((await formValues(page))[1], ['batchNo', '']);
  await saveForm(page);
  assert.equal((await storedState(env)).waste[0].batchNo, null);
  await page.click(`[data-edit="${cssEscape(odd)}"]`);
  await fillForm(page, { qty: '8' });
  await saveForm(page);
  assert.deepEqual((await storedState(env)).waste.find((w) => w.id === odd), { ...doc.waste[0], qty: 8 });
  await page.click(`[data-del="${cssEscape(odd)}"]`);
  await waitToast(page, 'ডিলিট হয়েছে');
  assert.equal((await storedState(env)).waste.some((w) => w.id === odd), false);
  assert.equal(await page.$('#content img'), null);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});
