// Machines, workers and expenses against the real host: lists, forms, status tags, the expense
// figures that follow, and records a restored file may hold.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { seed } from '../../client/domain/seed.js';
import { hostAndBrowserPerFile, actionLabels, tableHeaders, wideFields, button, rowById, deleteRow, pageOn, formValues, formLabels, fillForm, saveForm, tableRows, storedState, text } from './app.js';

const env = hostAndBrowserPerFile();

const NOW = new Date('2026-09-24T08:00:00Z');

/** The status panel's expenses and the dashboard's cash result; back on page `key` afterwards. */
async function moneyFigures(page, key) {
  const expenses = await page.$$eval('#rightSummary .row', (rows) => rows.find((r) => r.children[0].textContent === 'খরচ').children[1].textContent);
  await page.evaluate(() => window.openPage('dashboard'));
  const cash = await page.$$eval('#content .stat', (cards) =>
    cards.find((c) => c.querySelector('.label').textContent === 'আনুমানিক ক্যাশ ফলাফল').querySelector('.value').textContent,
  );
  await page.evaluate((k) => window.openPage(k), key);
  return [expenses, cash];
}

// The demo data: expenses 6,500 + 2,200; cash 31,300 sales − 1,23,200 purchases − expenses.
const UNCHANGED = ['৳ ৮,৭০০', '৳ -১,০০,৬০০'];

const PAGES = [
  {
    key: 'machines',
    add: 'addMachine',
    addLabel: '+ মেশিন',
    headers: ['কোড', 'মেশিন', 'টাইপ', 'মডেল', 'Capacity', 'স্ট্যাটাস', 'Last Service', 'Next Service', 'অ্যাকশন'],
    first: ['MC-1', ['IM-01', 'Injection Molding Machine-1', 'Injection', 'HXF-180', '180 Ton', 'চালু', '১৫ আগ, ২০২৬', '১৫ নভে, ২০২৬', 'এডিট ডিলিট']],
    titles: ['নতুন মেশিন', 'মেশিন সম্পাদনা'],
    labels: ['কোড', 'মেশিন নাম', 'টাইপ', 'মডেল', 'Capacity', 'স্ট্যাটাস', 'Last Service', 'Next Service', 'নোট'],
    full: ['note'],
    defaults: [
      ['code', ''], ['name', ''], ['type', 'Injection'], ['model', ''], ['capacity', ''], ['status', 'চালু'],
      ['lastService', '2026-09-24'], ['nextService', ''], ['note', ''],
    ],
    fill: { code: 'GR-01', name: 'Grinder ', type: 'Crusher/Grinder', capacity: '50 kg/hr', status: 'মেরামত', note: 'নোট' },
    stored: {
      code: 'GR-01', name: 'Grinder ', type: 'Crusher/Grinder', model: '', capacity: '50 kg/hr', status: 'মেরামত',
      lastService: '2026-09-24', nextService: '', note: 'নোট',
    },
    idPattern: /^MC-[0-9a-z]+-[0-9a-z]{5}$/,
    newRow: ['GR-01', 'Grinder ', 'Crusher/Grinder', '', '50 kg/hr', 'মেরামত', '২৪ সেপ, ২০২৬', '—', 'এডিট ডিলিট'],
    // a rename, and a next service before the last one
    edit: { name: 'Injection-1 নতুন', lastService: '2026-10-01', nextService: '2026-09-01' },
    edited: (r) => [r.name, r.lastService, r.nextService],
    editedValues: ['Injection-1 নতুন', '2026-10-01', '2026-09-01'],
    // batches keep their reference and the machine name they copied
    linked: (doc) => doc.production.map((b) => [b.machineId, b.machine]),
    linkedValues: [['MC-1', 'Injection Molding Machine-1'], ['MC-2', 'Extrusion Line-1']],
    money: [UNCHANGED, UNCHANGED, UNCHANGED],
  },
  {
    key: 'workers',
    add: 'addWorker',
    addLabel: '+ শ্রমিক',
    headers: ['কোড', 'নাম', 'পদ', 'ফোন', 'বেতন', 'শিফট', 'যোগদান', 'স্ট্যাটাস', 'অ্যাকশন'],
    first: ['W-1', ['EMP-001', 'মোঃ রফিকুল ইসলাম', 'মেশিন অপারেটর', '01900000001', '৳ ১৮,০০০', 'দিন', '০১ জানু, ২০২৫', 'চালু', 'এডিট ডিলিট']],
    titles: ['নতুন শ্রমিক/কর্মচারী', 'শ্রমিক সম্পাদনা'],
    labels: ['কোড', 'নাম', 'পদ', 'ফোন', 'মাসিক বেতন', 'যোগদানের তারিখ', 'শিফট', 'স্ট্যাটাস', 'নোট'],
    full: ['note'],
    defaults: [
      ['code', ''], ['name', ''], ['role', 'হেলপার'], ['phone', ''], ['salary', '0'], ['joinDate', '2026-09-24'],
      ['shift', 'দিন'], ['status', 'চালু'], ['note', ''],
    ],
    fill: { code: 'EMP-003', name: 'করিম', role: '', salary: '12500.5', shift: 'B', status: 'ছুটি' },
    stored: {
      code: 'EMP-003', name: 'করিম', role: '', phone: '', salary: 12500.5, joinDate: '2026-09-24', shift: 'B', status: 'ছুটি', note: '',
    },
    idPattern: /^W-[0-9a-z]+-[0-9a-z]{5}$/,
    newRow: ['EMP-003', 'করিম', '', '', '৳ ১২,৫০০.৫', 'B', '২৪ সেপ, ২০২৬', 'ছুটি', 'এডিট ডিলিট'],
    // an empty salary is saved as 0, an empty date as empty text
    edit: { salary: '', joinDate: '' },
    edited: (r) => [r.salary, r.joinDate],
    editedValues: [0, ''],
    // a batch's operator is free text of its own
    linked: (doc) => doc.production.map((b) => b.operator),
    linkedValues: ['মোঃ রফিকুল ইসলাম', 'সুমন আহমেদ'],
    // salaries are no expenses
    money: [UNCHANGED, UNCHANGED, UNCHANGED],
  },
  {
    key: 'expenses',
    add: 'addExpense',
    addLabel: '+ খরচ',
    headers: ['তারিখ', 'ক্যাটাগরি', 'বিবরণ', 'পরিমাণ', 'নোট', 'অ্যাকশন'],
    first: ['X-1', ['২৪ সেপ, ২০২৬', 'বিদ্যুৎ', 'মেশিন বিদ্যুৎ বিল', '৳ ৬,৫০০', '—', 'এডিট ডিলিট']],
    titles: ['নতুন খরচ', 'খরচ সম্পাদনা'],
    labels: ['তারিখ', 'ক্যাটাগরি', 'বিবরণ', 'পরিমাণ', 'নোট'],
    full: ['title', 'note'],
    defaults: [['date', '2026-09-24'], ['category', 'বিদ্যুৎ'], ['title', ''], ['amount', '0'], ['note', '']],
    fill: { date: '', category: 'ভাড়া', title: ' গুদাম ভাড়া', amount: '1234.5', note: 'সেপ্টেম্বর' },
    stored: { date: '', category: 'ভাড়া', title: ' গুদাম ভাড়া', amount: 1234.5, note: 'সেপ্টেম্বর' },
    idPattern: /^X-[0-9a-z]+-[0-9a-z]{5}$/,
    newRow: ['—', 'ভাড়া', ' গুদাম ভাড়া', '৳ ১,২৩৪.৫', 'সেপ্টেম্বর', 'এডিট ডিলিট'],
    edit: { amount: '500', category: 'অন্যান্য' },
    edited: (r) => [r.amount, r.category],
    editedValues: [500, 'অন্যান্য'],
    linked: () => [],
    linkedValues: [],
    // after the add (+1,234.5), the edit (6,500 → 500) and the deletes of the new and the first
    // record (only the 2,200 left)
    money: [['৳ ৯,৯৩৪.৫', '৳ -১,০১,৮৩৪.৫'], ['৳ ৩,৯৩৪.৫', '৳ -৯৫,৮৩৪.৫'], ['৳ ২,২০০', '৳ -৯৪,১০০']],
  },
];

for (const p of PAGES) {
  test(`${p.key}: list, defaults, add, edit, delete, the expense figures`, async () => {
    const page = await pageOn(env, p.key, { doc: seed(), now: NOW });
    assert.deepEqual(await actionLabels(page), [p.addLabel, 'CSV']);
    assert.deepEqual(await tableHeaders(page), p.headers);
    const [firstId, firstRow] = p.first;
    assert.deepEqual((await tableRows(page))[0], firstRow);
    assert.deepEqual(await moneyFigures(page, p.key), UNCHANGED);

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
    assert.deepEqual(rest, p.stored);
    assert.deepEqual((await tableRows(page))[0], p.newRow, 'newest first');
    assert.deepEqual(await moneyFigures(page, p.key), p.money[0], 'after the add');

    await page.click(button('edit', firstId));
    assert.equal(await text(page, '#modalTitle'), p.titles[1]);
    await fillForm(page, p.edit);
    await saveForm(page);
    doc = await storedState(env);
    assert.equal(doc[p.key][1].id, firstId, 'the place and the id are kept');
    assert.deepEqual(p.edited(doc[p.key][1]), p.editedValues);
    assert.deepEqual(await moneyFigures(page, p.key), p.money[1], 'after the edit');

    // A declined delete changes nothing; an accepted one leaves the records naming it in place.
    page.confirmAnswer = false;
    await page.click(button('del', firstId));
    await deleteRow(page, id);
    doc = await storedState(env);
    assert.deepEqual(doc[p.key].map((r) => r.id), [firstId, seed()[p.key][1].id]);
    await deleteRow(page, firstId);
    doc = await storedState(env);
    assert.deepEqual(doc[p.key].map((r) => r.id), [seed()[p.key][1].id]);
    assert.deepEqual(p.linked(doc), p.linkedValues);
    assert.deepEqual(await moneyFigures(page, p.key), p.money[2], 'after the delete');
    assert.deepEqual(page.appErrors, []);
    await page.context().close();
  });
}

test('status tags: running is ok; any other machine status warns, any other worker status is bad', async () => {
  const cases = [
    { key: 'machines', statuses: ['চালু', 'বন্ধ', 'মেরামত', 'স্ট্যান্ডবাই', 'চালু ', ''], other: 'warn' },
    { key: 'workers', statuses: ['চালু', 'ছুটি', 'বন্ধ', 'active', ''], other: 'bad' },
  ];
  const doc = seed();
  for (const c of cases) doc[c.key] = c.statuses.map((status, i) => ({ ...doc[c.key][0], id: `${c.key}-${i}`, status }));
  const page = await pageOn(env, 'machines', { doc, now: NOW });
  for (const c of cases) {
    await page.evaluate((k) => window.openPage(k), c.key);
    const tags = await page.$$eval('#content tbody .tag', (ts) => ts.map((t) => [t.textContent, t.className]));
    assert.deepEqual(tags, c.statuses.map((s, i) => [s, `tag ${i === 0 ? 'ok' : c.other}`]), c.key);
  }
  await page.context().close();
});

const ODD = `-"><img src=x onerror=window.pwned=1>'&`;
const ODD_RECORDS = [
  { key: 'machines', id: `MC${ODD}`, record: { code: '<i>c</i>', name: '<b>মেশিন</b>', type: 'Mixer', status: '<s>x</s>', note: '' } },
  { key: 'workers', id: `W${ODD}`, record: { code: '<i>c</i>', name: '<b>শ্রমিক</b>', salary: 1, status: '<s>x</s>', note: '' } },
  { key: 'expenses', id: `X${ODD}`, record: { date: '2026-09-01', category: 'বেতন', title: '<b>বেতন</b>', amount: 1, note: '' } },
];

test('ids and texts holding quotes and markup stay text, editable and deletable', async () => {
  const doc = seed();
  for (const r of ODD_RECORDS) doc[r.key].unshift({ id: r.id, ...r.record, extra: 'kept' });
  const page = await pageOn(env, 'machines', { doc, now: NOW });
  for (const r of ODD_RECORDS) {
    await page.evaluate((k) => window.openPage(k), r.key);
    const cells = await rowById(page, r.id);
    assert.ok(cells.includes(r.record.title ?? r.record.name), `${r.key}: markup shows as text`);
    await page.click(button('edit', r.id));
    await fillForm(page, { note: 'সম্পাদিত' });
    await saveForm(page);
    const saved = (await storedState(env))[r.key].find((x) => x.id === r.id);
    assert.deepEqual([saved.note, saved.extra], ['সম্পাদিত', 'kept'], r.key);
    await deleteRow(page, r.id);
    assert.equal((await storedState(env))[r.key].some((x) => x.id === r.id), false, r.key);
  }
  assert.equal(await page.evaluate(() => window.pwned), undefined);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});
