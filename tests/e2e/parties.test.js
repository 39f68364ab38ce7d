// Customers, suppliers and payments against the real host: lists with live dues, forms, the dues
// that follow payments, name copies, and records a restored file may hold.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { seed } from '../../client/domain/seed.js';
import { hostAndBrowserPerFile, actionLabels, tableHeaders, wideFields, button, rowById, deleteRow, pageOn, formValues, formLabels, fillForm, saveForm, tableRows, storedState, text } from './app.js';

const env = hostAndBrowserPerFile();

const NOW = new Date('2026-09-24T08:00:00Z');

const dueOf = async (page, key, id) => {
  await page.evaluate((k) => window.openPage(k), key);
  return (await rowById(page, id))[4];
};

const PARTY_PAGES = [
  {
    key: 'customers',
    add: 'addCustomer',
    actions: ['+ ক্রেতা', 'বাকির বয়স', 'CSV'],
    headers: ['নাম', 'ফোন', 'ঠিকানা', 'নোট', 'বাকি', 'অ্যাকশন'],
    // 20,800 − 15,000 still owed on the sale, less the 2,000 collected
    first: ['C-1', ['রহিম প্লাস্টিক হাউস', '01700000001', 'মৌলভীবাজার', '—', '৳ ৩,৮০০', 'খতিয়ান এডিট ডিলিট']],
    titles: ['নতুন ক্রেতা', 'ক্রেতা সম্পাদনা'],
    labels: ['নাম', 'ফোন', 'ঠিকানা', 'বিআইএন', 'নোট'],
    full: ['address', 'note'],
    defaults: [['name', ''], ['phone', ''], ['address', ''], ['bin', ''], ['note', '']],
    fill: { name: ' নতুন দোকান ', phone: '0170', address: 'সিলেট', bin: '000111222-0101 ', note: '' },
    stored: { name: ' নতুন দোকান ', phone: '0170', address: 'সিলেট', bin: '000111222-0101 ', note: '' },
    idPattern: /^C-[0-9a-z]+-[0-9a-z]{5}$/,
    newRow: [' নতুন দোকান ', '0170', 'সিলেট', '—', '৳ ০', 'খতিয়ান এডিট ডিলিট'],
    // the records that copied the old name, and where
    copies: (doc) => [doc.sales[0].customer, doc.payments[0].party],
    dashboardDue: 0, // the dashboard's dues lines: customers, then suppliers
  },
  {
    key: 'suppliers',
    add: 'addSupplier',
    actions: ['+ সাপ্লায়ার', 'বাকির বয়স', 'CSV'],
    headers: ['নাম', 'ফোন', 'ঠিকানা', 'ধরন', 'বাকি', 'অ্যাকশন'],
    first: ['SP-1', ['মেসার্স পলিমার ট্রেডার্স', '01800000001', 'ঢাকা', 'PP/HDPE', '৳ ২১,৫০০', 'খতিয়ান এডিট ডিলিট']],
    titles: ['নতুন সাপ্লায়ার', 'সাপ্লায়ার সম্পাদনা'],
    labels: ['নাম', 'ফোন', 'ঠিকানা', 'ধরন', 'বিআইএন', 'নোট'],
    full: ['address', 'note'],
    defaults: [['name', ''], ['phone', ''], ['address', ''], ['type', 'Raw Material'], ['bin', ''], ['note', '']],
    fill: { name: 'পলি হাউস', phone: '', address: 'ঢাকা ', type: '', note: 'নগদে' },
    stored: { name: 'পলি হাউস', phone: '', address: 'ঢাকা ', type: '', bin: '', note: 'নগদে' },
    idPattern: /^SP-[0-9a-z]+-[0-9a-z]{5}$/,
    newRow: ['পলি হাউস', '', 'ঢাকা ', '—', '৳ ০', 'খতিয়ান এডিট ডিলিট'],
    copies: (doc) => [doc.purchases[0].supplier],
    dashboardDue: 1,
  },
];

for (const p of PARTY_PAGES) {
  test(`${p.key}: list with dues, defaults, add, rename, delete`, async () => {
    const page = await pageOn(env, p.key, { doc: seed(), now: NOW });
    assert.deepEqual(await actionLabels(page), p.actions);
    assert.deepEqual(await tableHeaders(page), p.headers);
    const [firstId, firstRow] = p.first;
    assert.deepEqual((await tableRows(page))[0], firstRow);
    const oldName = firstRow[0];

    await page.click(`#${p.add}`);
    assert.equal(await text(page, '#modalTitle'), p.titles[0]);
    assert.deepEqual(await formLabels(page), p.labels);
    assert.deepEqual(await wideFields(page), p.full);
    assert.deepEqual(await formValues(page), p.defaults);
    await fillForm(page, p.fill);
    await saveForm(page);
    let doc = await storedState(env);
    const { id, ...rest } = doc[p.key][0];
    assert.match(id, p.idPattern);
    assert.deepEqual(rest, p.stored, 'texts as typed, untrimmed');
    assert.deepEqual((await tableRows(page))[0], p.newRow, 'newest first; no records, no due');

    // A rename keeps the place, the id and the balance; the copied names stay as they were.
    await page.click(button('edit', firstId));
    assert.equal(await text(page, '#modalTitle'), p.titles[1]);
    await fillForm(page, { name: 'নতুন নাম' });
    await saveForm(page);
    doc = await storedState(env);
    assert.deepEqual([doc[p.key][1].id, doc[p.key][1].name], [firstId, 'নতুন নাম']);
    assert.deepEqual(p.copies(doc), p.copies(doc).map(() => oldName));
    assert.deepEqual(await rowById(page, firstId), ['নতুন নাম', ...firstRow.slice(1)]);

    // A declined delete changes nothing; an accepted one leaves the linked records in place, and
    // the dashboard's due total no longer counts the party.
    page.confirmAnswer = false;
    await page.click(button('del', firstId));
    await deleteRow(page, id);
    doc = await storedState(env);
    assert.deepEqual(doc[p.key].map((r) => r.id), [firstId, seed()[p.key][1].id]);
    await deleteRow(page, firstId);
    doc = await storedState(env);
    assert.equal(doc[p.key].length, 1);
    assert.deepEqual(p.copies(doc), p.copies(doc).map(() => oldName), 'linked records stay');
    await page.evaluate(() => window.openPage('dashboard'));
    const dues = await page.$$eval('#content .reportline b', (bs) => bs.map((b) => b.textContent));
    assert.equal(dues[p.dashboardDue], '৳ ০');
    assert.deepEqual(page.appErrors, []);
    await page.context().close();
  });
}

// Each payment is saved in turn; the amounts differ so that a payment lowering the wrong party
// shows in the dues at the end.
const PAYMENTS = [
  { type: 'customer', partyId: 'C-1', amount: '800.5', shown: '৳ ৮০০.৫', party: 'রহিম প্লাস্টিক হাউস', label: 'ক্রেতা আদায়' },
  { type: 'supplier', partyId: 'SP-1', amount: '1500', shown: '৳ ১,৫০০', party: 'মেসার্স পলিমার ট্রেডার্স', label: 'সাপ্লায়ার পরিশোধ' },
  // more than the due: a negative due
  { type: 'customer', partyId: 'C-2', amount: '100', shown: '৳ ১০০', party: 'সিলেট হোমওয়্যার', label: 'ক্রেতা আদায়' },
];
const DUES_AFTER = [
  ['customers', 'C-1', '৳ ২,৯৯৯.৫'], // 3,800 − 800.5
  ['customers', 'C-2', '৳ -১০০'],
  ['suppliers', 'SP-1', '৳ ২০,০০০'], // 21,500 − 1,500
  ['suppliers', 'SP-2', '৳ ০'],
];

test('payments: list, form, the name looked up by type, the dues that follow', async () => {
  const page = await pageOn(env, 'payments', { doc: seed(), now: NOW });
  assert.deepEqual(await actionLabels(page), ['+ পেমেন্ট', 'CSV']);
  assert.deepEqual(await tableHeaders(page), ['তারিখ', 'ধরন', 'পার্টি', 'পরিমাণ', 'মাধ্যম', 'নোট', 'অ্যাকশন']);
  assert.deepEqual(await tableRows(page), [
    ['২৫ সেপ, ২০২৬', 'ক্রেতা আদায়', 'রহিম প্লাস্টিক হাউস', '৳ ২,০০০', 'ক্যাশ', 'বাকি আদায়', 'এডিট ডিলিট'],
  ]);

  await page.click('#addPayment');
  assert.equal(await text(page, '#modalTitle'), 'নতুন পেমেন্ট');
  assert.deepEqual(await formLabels(page), ['তারিখ', 'ধরন', 'ক্রেতা/সাপ্লায়ার', 'পরিমাণ', 'মাধ্যম', 'নোট']);
  assert.deepEqual(await wideFields(page), ['note']);
  assert.deepEqual(await formValues(page), [
    ['date', '2026-09-24'], ['type', 'customer'], ['partyId', 'C-1'], ['amount', '0'], ['method', 'ক্যাশ'], ['note', ''],
  ]);
  const options = (name) => page.$$eval(`#modalBody [name="${name}"] option`, (os) => os.map((o) => [o.value, o.textContent]));
  assert.deepEqual(await options('type'), [['customer', 'ক্রেতা বাকি আদায়'], ['supplier', 'সাপ্লায়ার পরিশোধ']]);
  // The party list holds the parties of the chosen type and follows a change of type.
  const customerOptions = [['C-1', 'ক্রেতা: রহিম প্লাস্টিক হাউস'], ['C-2', 'ক্রেতা: সিলেট হোমওয়্যার']];
  assert.deepEqual(await options('partyId'), customerOptions);
  await fillForm(page, { partyId: 'C-2', type: 'supplier' });
  assert.deepEqual(await options('partyId'), [['SP-1', 'সাপ্লায়ার: মেসার্স পলিমার ট্রেডার্স'], ['SP-2', 'সাপ্লায়ার: কালার কেম সাপ্লাই']]);
  assert.equal((await formValues(page))[2][1], 'SP-1');
  await fillForm(page, { type: 'customer' });
  assert.deepEqual(await options('partyId'), customerOptions);
  assert.deepEqual((await options('method')).map((o) => o[1]), ['ক্যাশ', 'ব্যাংক', 'বিকাশ', 'নগদ', 'চেক', 'অন্যান্য']);
  // A party of the other kind, should one reach the list, is refused on the field, nothing saved.
  await page.$eval('#modalBody [name="partyId"]', (s) => s.add(new Option('SP-2', 'SP-2', true, true)));
  await page.click('#modalForm .modalfoot .primary');
  await page.waitForSelector('#modalBody .field-error');
  assert.equal(await text(page, '#modalBody .field-error'), 'ক্রেতা বাকি আদায়ের জন্য একজন ক্রেতা বেছে নিন');
  assert.equal((await storedState(env)).payments.length, 1);
  await page.click('#modalCancel');

  for (const [i, c] of PAYMENTS.entries()) {
    await page.click('#addPayment');
    await fillForm(page, { type: c.type, partyId: c.partyId, amount: c.amount, method: 'বিকাশ', note: `#${i}` });
    await saveForm(page);
    const stored = (await storedState(env)).payments[0];
    assert.match(stored.id, /^PAY-[0-9a-z]+-[0-9a-z]{5}$/);
    assert.deepEqual({ ...stored, id: 'x' }, {
      id: 'x', date: '2026-09-24', type: c.type, partyId: c.partyId, party: c.party, amount: Number(c.amount), method: 'বিকাশ', note: `#${i}`,
    }, `payment ${i}`);
    assert.deepEqual((await rowById(page, stored.id)).slice(1, 4), [c.label, c.party, c.shown]);
  }
  for (const [key, id, due] of DUES_AFTER) assert.equal(await dueOf(page, key, id), due, `${key} ${id}`);
  await page.evaluate(() => window.openPage('dashboard'));
  const dues = await page.$$eval('#content .reportline b', (bs) => bs.map((b) => b.textContent));
  assert.deepEqual(dues, ['৳ ২,৮৯৯.৫', '৳ ২০,০০০']);

  // Editing keeps the id and the place, and refreshes the name copy from the party's current name.
  await page.evaluate(() => window.openPage('customers'));
  await page.click(button('edit', 'C-1'));
  await fillForm(page, { name: 'রহিম হাউস' });
  await saveForm(page);
  await page.evaluate(() => window.openPage('payments'));
  await page.click(button('edit', 'PAY-1'));
  assert.equal(await text(page, '#modalTitle'), 'পেমেন্ট সম্পাদনা');
  assert.deepEqual(await formValues(page), [
    ['date', '2026-09-25'], ['type', 'customer'], ['partyId', 'C-1'], ['amount', '2000'], ['method', 'ক্যাশ'], ['note', 'বাকি আদায়'],
  ]);
  await fillForm(page, { amount: '2500' });
  await saveForm(page);
  const doc = await storedState(env);
  const pay1 = doc.payments.at(-1);
  assert.deepEqual([pay1.id, pay1.party, pay1.amount], ['PAY-1', 'রহিম হাউস', 2500]);
  assert.equal(await dueOf(page, 'customers', 'C-1'), '৳ ২,৪৯৯.৫');

  // A declined delete keeps the payment; a deleted payment no longer lowers the due.
  await page.evaluate(() => window.openPage('payments'));
  page.confirmAnswer = false;
  await page.click(button('del', 'PAY-1'));
  await deleteRow(page, doc.payments[0].id);
  assert.equal((await storedState(env)).payments.some((p) => p.id === 'PAY-1'), true);
  await deleteRow(page, 'PAY-1');
  assert.equal((await storedState(env)).payments.some((p) => p.id === 'PAY-1'), false);
  assert.equal(await dueOf(page, 'customers', 'C-1'), '৳ ৪,৯৯৯.৫');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('a sale of the customer raises its due', async () => {
  const doc = seed();
  doc.sales.unshift({ ...doc.sales[0], id: 'S-9', total: 1000.25, paid: 400 });
  const page = await pageOn(env, 'customers', { doc, now: NOW });
  assert.equal((await rowById(page, 'C-1'))[4], '৳ ৪,৪০০.২৫'); // 3,800 + 600.25
  await page.context().close();
});

// Records of a restored file: a party that was deleted, no parties at all, ids holding markup.
test('payments whose party is gone, an empty party list, any stored type', async () => {
  const cases = [
    {
      what: 'party deleted: the form shows the payment\'s own party, saving keeps it',
      doc: (d) => ({ ...d, payments: [{ ...d.payments[0], partyId: 'C-9', party: 'পুরনো ক্রেতা' }] }),
      open: button('edit', 'PAY-1'),
      shown: 'C-9',
      saved: { partyId: 'C-9', party: 'পুরনো ক্রেতা' },
    },
    {
      what: 'an older payment naming a party of the other kind keeps it, with its name copy, until changed',
      doc: (d) => ({ ...d, payments: [{ ...d.payments[0], partyId: 'SP-2', party: 'পুরনো নাম' }] }),
      open: button('edit', 'PAY-1'),
      shown: 'SP-2',
      saved: { partyId: 'SP-2', party: 'পুরনো নাম' },
    },
    {
      what: 'no customers: a customer payment is refused; switched to a supplier payment, it goes to the first supplier',
      doc: (d) => ({ ...d, customers: [] }),
      open: '#addPayment',
      shown: '',
      refused: 'কোনো ক্রেতা নেই — আগে ক্রেতা যোগ করুন',
      then: { type: 'supplier' },
      saved: { partyId: 'SP-1', party: 'মেসার্স পলিমার ট্রেডার্স' },
    },
    {
      what: 'no parties at all: refused for either type',
      doc: (d) => ({ ...d, customers: [], suppliers: [] }),
      open: '#addPayment',
      shown: '',
      refused: 'কোনো ক্রেতা নেই — আগে ক্রেতা যোগ করুন',
      then: { type: 'supplier' },
      refusedThen: 'কোনো সাপ্লায়ার নেই — আগে সাপ্লায়ার যোগ করুন',
    },
  ];
  const refusedWith = async (page, message, what) => {
    await page.click('#modalForm .modalfoot .primary');
    await page.waitForSelector('#modalBody .field-error');
    assert.equal(await text(page, '#modalBody .field.invalid .field-error'), message, what);
    assert.equal(await page.isVisible('#modal'), true, `${what}: the form stays open`);
  };
  for (const c of cases) {
    const page = await pageOn(env, 'payments', { doc: c.doc(seed()), now: NOW });
    const count = (await storedState(env)).payments.length;
    await page.click(c.open);
    assert.equal((await formValues(page))[2][1], c.shown, c.what);
    if (c.refused) await refusedWith(page, c.refused, c.what);
    if (c.then) await fillForm(page, c.then);
    if (c.refusedThen) {
      await refusedWith(page, c.refusedThen, c.what);
      assert.equal((await storedState(env)).payments.length, count, `${c.what}: nothing stored`);
    } else {
      await saveForm(page);
      const pay = (await storedState(env)).payments[0];
      assert.deepEqual({ partyId: pay.partyId, party: pay.party }, c.saved, c.what);
    }
    await page.context().close();
  }

  const doc = seed();
  doc.payments = ['refund', 'Customer', null].map((type, i) => ({ ...doc.payments[0], id: `PAY-${i + 5}`, type }));
  const page = await pageOn(env, 'payments', { doc, now: NOW });
  assert.deepEqual((await tableRows(page)).map((r) => r[1]), ['সাপ্লায়ার পরিশোধ', 'সাপ্লায়ার পরিশোধ', 'সাপ্লায়ার পরিশোধ']);
  await page.context().close();
});

const ODD = `-"><img src=x onerror=window.pwned=1>'&`;
const ODD_RECORDS = [
  { key: 'customers', id: `C${ODD}`, record: { name: '<b>ক্রেতা</b>', phone: '', address: '', note: '' } },
  { key: 'suppliers', id: `SP${ODD}`, record: { name: '<b>সাপ্লায়ার</b>', phone: '', address: '', type: '', note: '' } },
  {
    key: 'payments',
    id: `PAY${ODD}`,
    record: { date: '2026-09-20', type: 'customer', partyId: 'C-1', party: '<b>পার্টি</b>', amount: 5, method: 'ক্যাশ', note: '' },
  },
];

test('ids and texts holding quotes and markup stay text, editable and deletable', async () => {
  const doc = seed();
  for (const r of ODD_RECORDS) doc[r.key].unshift({ id: r.id, ...r.record });
  const page = await pageOn(env, 'customers', { doc, now: NOW });
  for (const r of ODD_RECORDS) {
    await page.evaluate((k) => window.openPage(k), r.key);
    const shownName = r.key === 'payments' ? (await rowById(page, r.id))[2] : (await rowById(page, r.id))[0];
    assert.equal(shownName, r.record.name ?? r.record.party, r.key);
    await page.click(button('edit', r.id));
    await fillForm(page, { note: 'সম্পাদিত' });
    await saveForm(page);
    const saved = (await storedState(env))[r.key].find((x) => x.id === r.id);
    assert.equal(saved.note, 'সম্পাদিত', r.key);
    await deleteRow(page, r.id);
    assert.equal((await storedState(env))[r.key].some((x) => x.id === r.id), false, r.key);
  }
  assert.equal(await page.evaluate(() => window.pwned), undefined);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});
