// Everyday entry against the real host: the figures a form shows while it is typed, the rate that
// follows the product or material, the checks before a save, invoice numbers that do not repeat,
// the delete question that names what depends on a record, batches that fill the quality and waste
// forms, machines due for service, and lists without records.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { seed } from '../../client/domain/seed.js';
import { hostAndBrowserPerFile, pageOn, fillForm, saveForm, formValues, storedState, text, button, deleteRow } from './app.js';

const env = hostAndBrowserPerFile();

const NOW = new Date('2026-09-24T08:00:00Z');

/** The open form's small lines under each field that has any: [field name, [texts]]. */
const hints = (page) =>
  page.$$eval('#modalBody .field', (fs) =>
    fs
      .map((f) => [f.querySelector('[name]')?.name, [...f.querySelectorAll('.hint:not(.warn-line)')].map((h) => h.textContent).filter(Boolean)])
      .filter(([, lines]) => lines.length),
  );
const value = (page, name) => page.inputValue(`#modalBody [name="${name}"]`);

/** Records the text of every browser dialog of the page; pageOn's own handler answers them. */
function recordDialogs(page) {
  const seen = [];
  page.on('dialog', (d) => seen.push(d.message()));
  return seen;
}

/** Clicks save while the dialog is expected to stay open (a refusal, or a declined question). */
async function saveStaysOpen(page) {
  await page.click('#modalForm .modalfoot .primary');
  await page.waitForTimeout(150);
  assert.equal(await page.isVisible('#modal'), true, 'the form stays open');
}

/** The small lines of each line of an invoice form: [under the item, under the quantity]. */
const lineHints = (page) =>
  page.$$eval('#modalBody tr[data-line]', (trs) =>
    trs.map((tr) => [...tr.querySelectorAll('td[data-col] .line-hint')].map((h) => h.textContent).filter((t, i) => i === 0 || t)),
  );
/** The totals block of an invoice form: [label, amount]. */
const totals = (page) =>
  page.$$eval('#modalBody [data-totals] .reportline', (ls) => ls.map((l) => [l.firstChild.textContent, l.lastChild.textContent]));

test('sale form: the rate follows the product until one is typed; stock per line, due and totals as typed', async () => {
  const page = await pageOn(env, 'sales', { doc: seed(), now: NOW });
  await page.click('#addSale');
  assert.deepEqual(await hints(page), [['customerId', ['বর্তমান বাকি: ৳ ৩,৮০০']]]);
  assert.deepEqual(await lineHints(page), [['স্টক: ৪৬০ পিস']]);
  assert.deepEqual(await totals(page), [
    ['উপমোট', '৳ ০'], ['ছাড়', '৳ ০'], ['ভ্যাট', '৳ ০'], ['সর্বমোট', '৳ ০'], ['ক্রেতার আগের বাকি', '৳ ৩,৮০০'], ['এই চালানের পর বাকি', '৳ ৩,৮০০'],
  ]);

  await fillForm(page, { productId: 'PR-2' });
  assert.equal(await value(page, 'rate'), '35');
  await fillForm(page, { productId: 'PR-3', customerId: 'C-2', qty: '100', paid: '1000' });
  assert.equal(await value(page, 'rate'), '190');
  assert.deepEqual(await hints(page), [['customerId', ['বর্তমান বাকি: ৳ ০']]]);
  // 100 is more than the 80 in stock: a warning, not a stop.
  assert.deepEqual(await lineHints(page), [['স্টক: ৮০ পিস', '⚠ স্টকের (৮০ পিস) চেয়ে বেশি']]);
  assert.deepEqual((await totals(page)).slice(3), [['সর্বমোট', '৳ ১৯,০০০'], ['ক্রেতার আগের বাকি', '৳ ০'], ['এই চালানের পর বাকি', '৳ ১৮,০০০']]);

  // A rate typed in this line stays whatever product is chosen next.
  await fillForm(page, { rate: '200.5' });
  await fillForm(page, { productId: 'PR-1', qty: '80' });
  assert.equal(await value(page, 'rate'), '200.5');
  assert.deepEqual(await lineHints(page), [['স্টক: ৪৬০ পিস']]);
  // Two lines of one product share its stock.
  await page.click('#modalBody [data-add-line]');
  await page.fill('#modalBody tr[data-line]:nth-child(2) [name="qty"]', '381');
  assert.deepEqual(await lineHints(page), [['স্টক: ৪৬০ পিস', '⚠ স্টকের (৪৬০ পিস) চেয়ে বেশি'], ['স্টক: ৪৬০ পিস', '⚠ স্টকের (৪৬০ পিস) চেয়ে বেশি']]);
  await page.click('#modalBody tr[data-line]:nth-child(2) [data-remove-line]');
  assert.deepEqual((await totals(page)).slice(3), [['সর্বমোট', '৳ ১৬,০৪০'], ['ক্রেতার আগের বাকি', '৳ ০'], ['এই চালানের পর বাকি', '৳ ১৫,০৪০']]);
  await saveForm(page);
  const sale = (await storedState(env)).sales[0];
  assert.deepEqual([sale.productId, sale.qty, sale.rate, sale.total], ['PR-1', 80, 200.5, 16040]);

  // Editing: the stock the invoice may take counts what it already took, so its own quantity does
  // not warn; more than that does. The due before the invoice leaves the invoice out.
  await page.click(button('edit', sale.id));
  assert.deepEqual(await hints(page), [['customerId', ['বর্তমান বাকি: ৳ ১৫,০৪০']]]);
  assert.deepEqual(await lineHints(page), [['স্টক: ৪৬০ পিস']]);
  assert.deepEqual((await totals(page)).slice(4), [['ক্রেতার আগের বাকি', '৳ ০'], ['এই চালানের পর বাকি', '৳ ১৫,০৪০']]);
  await fillForm(page, { qty: '461' });
  assert.deepEqual(await lineHints(page), [['স্টক: ৪৬০ পিস', '⚠ স্টকের (৪৬০ পিস) চেয়ে বেশি']]);
  await page.click('#modalCancel');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('purchase and production forms: the last rate of the material, the supplier due, the raw stock', async () => {
  const doc = seed();
  // An older purchase of PP entered later, and a newer one entered earlier: the date decides.
  doc.purchases.push({ ...doc.purchases[0], id: 'PU-0', date: '2026-09-01', rate: 150 });
  doc.purchases.unshift({ ...doc.purchases[0], id: 'PU-3', date: '2026-08-01', rate: 140 });
  const page = await pageOn(env, 'purchases', { doc, now: NOW });
  await page.click('#addPurchase');
  assert.equal(await value(page, 'rate'), '0', 'the default rate stays 0');
  assert.deepEqual(await hints(page), [['supplierId', ['বর্তমান বাকি: ৳ ৬৪,৫০০']]]); // three purchases, 21,500 owed on each
  const cases = [
    ['RM-3', '310'], // its one purchase
    ['RM-2', '310'], // no purchase: the rate is left as it is
    ['RM-1', '145'], // the purchase of the latest date
  ];
  for (const [materialId, rate] of cases) {
    await fillForm(page, { materialId });
    assert.equal(await value(page, 'rate'), rate, materialId);
  }
  await fillForm(page, { supplierId: 'SP-2', qty: '10', paid: '2000' });
  assert.deepEqual(await hints(page), [['supplierId', ['বর্তমান বাকি: ৳ ০']]]);
  assert.deepEqual(await totals(page), [
    ['উপমোট', '৳ ১,৪৫০'], ['ভ্যাট', '৳ ০'], ['সর্বমোট', '৳ ১,৪৫০'], ['সাপ্লায়ারের আগের বাকি', '৳ ০'], ['এই বিলের পর বাকি', '৳ -৫৫০'],
  ]);
  await fillForm(page, { rate: '99' });
  await fillForm(page, { materialId: 'RM-3' });
  assert.equal(await value(page, 'rate'), '99', 'a typed rate stays');
  await page.click('#modalCancel');

  await page.evaluate(() => window.openPage('production'));
  await page.click('#addProduction');
  assert.deepEqual(await hints(page), [['materialId', ['স্টক: ২,৯২০ কেজি']]]); // 1,520 and the two purchases added
  await fillForm(page, { materialId: 'RM-3', rawUsed: '190' });
  assert.deepEqual(await hints(page), [['materialId', ['স্টক: ১৯০ কেজি']]]);
  assert.equal(await page.textContent('#modalBody .warn-line'), '');
  await fillForm(page, { rawUsed: '190.5' });
  assert.equal(await page.textContent('#modalBody .warn-line'), '⚠ স্টকের (১৯০ কেজি) চেয়ে বেশি');
  await saveForm(page); // a warning only: stock may go negative
  assert.equal((await storedState(env)).production[0].rawUsed, 190.5);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

// Each form with a name: an empty (or blank) name is refused on the field; nothing is stored.
const NAMED = [
  ['materials', '#addMaterial', 'name'],
  ['products', '#addProduct', 'name'],
  ['customers', '#addCustomer', 'name'],
  ['suppliers', '#addSupplier', 'name'],
  ['machines', '#addMachine', 'name'],
  ['workers', '#addWorker', 'name'],
];

test('a record with a name needs one: the message stands on the field and the form stays open', async () => {
  const page = await pageOn(env, 'materials', { doc: seed(), now: NOW });
  const before = await storedState(env);
  for (const [key, add, name] of NAMED) {
    await page.evaluate((k) => window.openPage(k), key);
    await page.click(add);
    await fillForm(page, { [name]: '   ' });
    await saveStaysOpen(page);
    assert.equal(await page.textContent('#modalBody .field.invalid .field-error'), 'নাম দিন', key);
    assert.equal(await page.$eval('#modalBody .field.invalid [name]', (e) => e.name), name, key);
    assert.equal(await page.evaluate(() => document.activeElement?.name), name, `${key}: the field has the focus`);
    // Typing takes the message away; with a name the save goes through.
    await fillForm(page, { [name]: 'নতুন' });
    assert.equal(await page.$('#modalBody .field-error'), null, key);
    await saveForm(page);
    const stored = await storedState(env);
    assert.equal(stored[key].length, before[key].length + 1, key);
    assert.equal(stored[key][0].name, 'নতুন', key);
  }
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('negative entries and overpayment ask first; duplicate invoice numbers name the record that has them', async () => {
  const page = await pageOn(env, 'sales', { doc: seed(), now: NOW });
  const asked = recordDialogs(page);
  const cases = [
    {
      what: 'a return typed with a negative quantity',
      page: 'sales', add: '#addSale', fill: { qty: '-2' },
      question: 'ঋণাত্মক সংখ্যা: পরিমাণ -২ (ফেরত হলে ঠিক আছে)।\n\nতবুও সংরক্ষণ করবেন?',
    },
    {
      what: 'paid more than the total',
      page: 'sales', add: '#addSale', fill: { qty: '2', rate: '100', paid: '250' },
      question: 'পরিশোধ (৳ ২৫০) মোটের (৳ ২০০) চেয়ে বেশি।\n\nতবুও সংরক্ষণ করবেন?',
    },
    {
      what: 'a sale number in use',
      page: 'sales', add: '#addSale', fill: { invoice: ' PL-2', qty: '1' },
      question: 'চালান PL-2 আগে থেকেই আছে: ২৪ সেপ, ২০২৬, সিলেট হোমওয়্যার, ৳ ১০,৫০০।\n\nতবুও সংরক্ষণ করবেন?',
    },
    {
      what: 'a purchase number in use, with a negative rate too',
      page: 'purchases', add: '#addPurchase', fill: { invoice: 'RP-1001', qty: '1', rate: '-5' },
      question: 'ঋণাত্মক সংখ্যা: দর -৫ (ফেরত হলে ঠিক আছে)।\nচালান RP-1001 আগে থেকেই আছে: ২০ সেপ, ২০২৬, মেসার্স পলিমার ট্রেডার্স, ৳ ১,০১,৫০০।\n\nতবুও সংরক্ষণ করবেন?',
    },
    { what: 'a negative payment', page: 'payments', add: '#addPayment', fill: { amount: '-50' }, question: 'ঋণাত্মক সংখ্যা: পরিমাণ -৫০ (ফেরত হলে ঠিক আছে)।\n\nতবুও সংরক্ষণ করবেন?' },
    { what: 'a negative expense', page: 'expenses', add: '#addExpense', fill: { amount: '-1' }, question: 'ঋণাত্মক সংখ্যা: পরিমাণ -১ (ফেরত হলে ঠিক আছে)।\n\nতবুও সংরক্ষণ করবেন?' },
    {
      what: 'a batch with negative quantities',
      page: 'production', add: '#addProduction', fill: { producedQty: '-3', wasteQty: '-0.5' },
      question: 'ঋণাত্মক সংখ্যা: Good Qty -৩, Waste -০.৫ (ফেরত হলে ঠিক আছে)।\n\nতবুও সংরক্ষণ করবেন?',
    },
  ];
  const collection = { sales: 'sales', purchases: 'purchases', payments: 'payments', expenses: 'expenses', production: 'production' };
  for (const c of cases) {
    await page.evaluate((k) => window.openPage(k), c.page);
    const count = (await storedState(env))[collection[c.page]].length;
    await page.click(c.add);
    await fillForm(page, c.fill);
    // Declined: the form stays open with what was typed, nothing is stored.
    page.confirmAnswer = false;
    asked.length = 0;
    await saveStaysOpen(page);
    assert.deepEqual(asked, [c.question], c.what);
    assert.equal((await storedState(env))[collection[c.page]].length, count, c.what);
    // Confirmed: saved as typed.
    page.confirmAnswer = true;
    await saveForm(page);
    assert.equal((await storedState(env))[collection[c.page]].length, count + 1, c.what);
  }
  // Editing a sale without changing its number asks nothing: the record is not its own twin.
  await page.evaluate(() => window.openPage('sales'));
  asked.length = 0;
  await page.click(button('edit', 'S-1'));
  await saveForm(page);
  assert.deepEqual(asked, []);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('proposed invoice and batch numbers pass over the numbers in use after deletes', async () => {
  const doc = seed();
  doc.sales.unshift({ ...doc.sales[0], id: 'S-3', invoice: 'PL-0003' }, { ...doc.sales[0], id: 'S-4', invoice: 'PL-00A1' });
  doc.production.unshift({ ...doc.production[0], id: 'PB-3', batchNo: 'BT-20260924-03' });
  const page = await pageOn(env, 'sales', { doc, now: NOW });
  // Four sales: PL-0005; with PL-0001 deleted the count gives PL-0004, which no sale has.
  await page.click('#addSale');
  assert.equal(await value(page, 'invoice'), 'PL-0005');
  await page.click('#modalCancel');
  await deleteRow(page, 'S-1');
  await page.click('#addSale');
  assert.equal(await value(page, 'invoice'), 'PL-0004');
  await page.click('#modalCancel');
  await deleteRow(page, 'S-2'); // three left: PL-0003 is taken, PL-0004 is free
  await page.click('#addSale');
  assert.equal(await value(page, 'invoice'), 'PL-0004');
  await page.click('#modalCancel');

  await page.evaluate(() => window.openPage('production'));
  await deleteRow(page, 'PB-1'); // two batches left, one of them BT-20260924-03
  await page.click('#addProduction');
  assert.equal(await value(page, 'batchNo'), 'BT-20260924-04');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('deleting a record others depend on says what depends on it', async () => {
  const doc = seed();
  doc.customers.push({ id: 'C-3', name: 'নতুন দোকান', phone: '', address: '', note: '' });
  const page = await pageOn(env, 'customers', { doc, now: NOW });
  const asked = recordDialogs(page);
  const cases = [
    ['customers', 'C-1', 'এই ক্রেতার ১টি বিক্রয়, ১টি পেমেন্ট ও ৳ ৩,৮০০ বাকি আছে; ডিলিট করলে এই বাকি আর হিসাবে আসবে না।\nতবুও ডিলিট করবেন?'],
    ['customers', 'C-3', 'তথ্যটি ডিলিট করবেন?'],
    ['suppliers', 'SP-1', 'এই সাপ্লায়ারের ১টি ক্রয় ও ৳ ২১,৫০০ বাকি আছে; ডিলিট করলে এই বাকি আর হিসাবে আসবে না।\nতবুও ডিলিট করবেন?'],
    ['materials', 'RM-2', 'এই কাঁচামালের ১টি উৎপাদন ব্যাচ আছে; ডিলিট করলে এর স্টক (৭০৫ কেজি) আর হিসাবে আসবে না।\nতবুও ডিলিট করবেন?'],
    ['products', 'PR-1', 'এই পণ্যের ১টি উৎপাদন ব্যাচ, ১টি বিক্রয় ও ১টি QC এন্ট্রি আছে; ডিলিট করলে এর স্টক (৪৬০ পিস) আর হিসাবে আসবে না।\nতবুও ডিলিট করবেন?'],
    ['machines', 'MC-2', 'এই মেশিনের ১টি উৎপাদন ব্যাচ আছে; ডিলিট করলে রেকর্ডগুলো থেকে যাবে, কিন্তু এটির হিসাব আর কোথাও দেখা যাবে না।\nতবুও ডিলিট করবেন?'],
    ['expenses', 'X-1', 'তথ্যটি ডিলিট করবেন?'],
  ];
  for (const [key, id, question] of cases) {
    await page.evaluate((k) => window.openPage(k), key);
    const count = (await storedState(env))[key].length;
    page.confirmAnswer = false;
    asked.length = 0;
    await page.click(button('del', id));
    assert.deepEqual(asked, [question], `${key} ${id}`);
    assert.equal((await storedState(env))[key].length, count, `${key} ${id}: declined`);
  }
  // Confirmed, the customer goes and its due leaves the dashboard; its sale stays.
  await page.evaluate(() => window.openPage('customers'));
  await deleteRow(page, 'C-1');
  const stored = await storedState(env);
  assert.equal(stored.sales.some((s) => s.customerId === 'C-1'), true);
  await page.evaluate(() => window.openPage('dashboard'));
  assert.equal(await page.$eval('#content .reportline b', (b) => b.textContent), '৳ ০');

  // In English the question follows the labels.
  await page.click('#enBtn');
  await page.evaluate(() => window.openPage('suppliers'));
  asked.length = 0;
  page.confirmAnswer = false;
  await page.click(button('del', 'SP-1'));
  assert.deepEqual(asked, ['This supplier has ১ purchases and ৳ ২১,৫০০ due; deleting it takes this due out of every total.\nDelete anyway?']);
  await page.click('#bnBtn');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

// The batches of the list, in order: BT-260924-01, BT-260924-02, and a second BT-260924-02 (PB-3).
const LINKS = [
  // page, add button, the field a batch fills: its default, what batches 2 and 3 bring, a choice of the user's own
  ['quality', '#addQuality', 'productId', 'PR-1', ['PR-2', 'PR-3'], 'PR-1'],
  ['waste', '#addWaste', 'material', 'PP', ['HDPE Granules', 'PVC Mix'], 'HDPE'],
];

test('a chosen batch fills the product of a QC entry and the material of a waste entry, unless changed', async () => {
  const doc = seed();
  // A third batch, and a fourth with the second one's number: a number names its first batch.
  doc.production.push({ ...doc.production[1], id: 'PB-3', batchNo: 'BT-260924-03', productId: 'PR-3', material: 'PVC Mix' });
  doc.production.push({ ...doc.production[1], id: 'PB-4', productId: 'PR-1', material: 'ABS' });
  const page = await pageOn(env, 'quality', { doc, now: NOW });
  const chooseBatch = (index) => page.fill('#modalBody [name="batchNo"]', doc.production[index].batchNo);
  for (const [key, add, target, start, byBatch, own] of LINKS) {
    await page.evaluate((k) => window.openPage(k), key);
    await page.click(add);
    assert.equal(await value(page, target), start, `${key}: the default stays`);
    await chooseBatch(1);
    assert.equal(await value(page, target), byBatch[0], key);
    await chooseBatch(2);
    assert.equal(await value(page, target), byBatch[1], `${key}: another batch brings its own`);
    await chooseBatch(3);
    assert.equal(await value(page, target), byBatch[0], `${key}: a number shared by two batches names the first`);
    await fillForm(page, { [target]: own });
    await chooseBatch(2);
    assert.equal(await value(page, target), own, `${key}: the user's own choice stays`);
    await chooseBatch(1);
    await saveForm(page);
    const entry = (await storedState(env))[key][0];
    assert.deepEqual([entry.batchNo, entry[target]], ['BT-260924-02', own], key);
  }
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('machines due for service are marked in the list and counted on the dashboard', async () => {
  const doc = seed();
  doc.machines.push(
    { ...doc.machines[0], id: 'MC-3', name: 'Crusher-1', nextService: '2026-09-24' }, // due today
    { ...doc.machines[0], id: 'MC-4', name: 'Mixer-1', nextService: '' },
  );
  const cases = [
    // day, machines marked, the dashboard's line (none: the empty-state line stands)
    [NOW, ['MC-3'], '🔧 সার্ভিস বাকি — ১টি মেশিন: Crusher-1'],
    [new Date('2026-09-23T08:00:00Z'), [], null],
    [new Date('2026-11-15T08:00:00Z'), ['MC-1', 'MC-3'], '🔧 সার্ভিস বাকি — ২টি মেশিন: Injection Molding Machine-1, Crusher-1'],
  ];
  for (const [now, marked, line] of cases) {
    const page = await pageOn(env, 'machines', { doc, now });
    const tagged = await page.$$eval('#content tbody tr', (trs) =>
      trs.filter((tr) => tr.querySelector('.service-due')).map((tr) => tr.querySelector('[data-edit]').dataset.edit),
    );
    assert.deepEqual(tagged, marked, String(now));
    if (marked.length) assert.equal(await page.textContent('#content .tag.service-due'), 'সার্ভিস বাকি');
    await page.evaluate(() => window.openPage('dashboard'));
    const notices = await page.$$eval('#content .notice', (ns) => ns.map((n) => n.textContent));
    assert.deepEqual(notices, line ? [line] : [], String(now));
    assert.equal((await page.$$('#content .card .empty')).length, line ? 0 : 1);
    await page.context().close();
  }
});

// Every record list of a document without records: one line and the page's add button.
const LISTS = [
  ['materials', 'নতুন কাঁচামাল'],
  ['purchases', 'নতুন কাঁচামাল ক্রয়'],
  ['production', 'নতুন উৎপাদন ব্যাচ'],
  ['machines', 'নতুন মেশিন'],
  ['workers', 'নতুন শ্রমিক/কর্মচারী'],
  ['quality', 'নতুন QC এন্ট্রি'],
  ['waste', 'নতুন বর্জ্য/রিসাইকেল'],
  ['sales', 'নতুন বিক্রয়'],
  ['customers', 'নতুন ক্রেতা'],
  ['suppliers', 'নতুন সাপ্লায়ার'],
  ['payments', 'নতুন পেমেন্ট'],
  ['expenses', 'নতুন খরচ'],
];

test('a list without records says so and offers its add button', async () => {
  const page = await pageOn(env, 'dashboard', { doc: { settings: {} }, now: NOW });
  for (const [key, title] of LISTS) {
    await page.evaluate((k) => window.openPage(k), key);
    assert.equal(await page.$$eval('#content [data-records] tbody tr', (r) => r.length), 0, key);
    const add = await page.$eval('#pageActions .primary', (b) => b.textContent);
    assert.equal(await page.textContent('#content .empty-list'), `এখনো কোনো রেকর্ড নেই ${add}`, key);
    await page.click('#content .empty-list button');
    assert.equal(await text(page, '#modalTitle'), title, key);
    await page.click('#modalCancel');
  }
  // With a record the line is gone; in English it reads in English.
  await page.evaluate(() => window.openPage('customers'));
  await page.click('#addCustomer');
  await fillForm(page, { name: 'প্রথম ক্রেতা' });
  await saveForm(page);
  assert.equal(await page.$('#content .empty-list'), null);
  await page.click('#enBtn');
  await page.evaluate(() => window.openPage('expenses'));
  assert.equal(await page.textContent('#content .empty-list'), 'No records yet + খরচ');
  await page.click('#bnBtn');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});
