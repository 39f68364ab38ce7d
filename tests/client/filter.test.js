import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  fold,
  queryWords,
  searchText,
  matchesWords,
  filterRecords,
  sortRecords,
  sumRows,
  filtersOf,
  narrows,
  nextSort,
  referenceOptions,
  textOptions,
} from '../../client/domain/filter.js';
import { presetPeriod } from '../../client/domain/period.js';
import { textCol, dateCol, moneyCol, qtyCol, actionCol, rowMarkup, csvRows } from '../../client/shell/columns.js';
import { csvText } from '../../client/domain/csv.js';

// The decomposed spelling of "য়" (য + nukta): written as escapes, since no source file may hold it.
const DECOMPOSED_YA = '\u09AF\u09BC';

test('search: every word somewhere in the row, any case, digits of either script, NFC', () => {
  const row = searchText(['PL-0012', '২৪ সেপ, ২০২৬', 'রহিম প্লাস্টিক হাউস', '৳ ২০,৮০০', 20800, 'Blue LID', '01712-345678']);
  const cases = [
    // typed, found
    ['', true],
    ['   ', true],
    ['pl-0012', true],
    ['PL-০০১২', true],
    ['১২', true],
    ['12', true],
    ['২০২৬ রহিম', true],
    ['রহিম   হাউস', true],
    ['রহিম করিম', false],
    ['20,800', true],
    ['২০৮০০', true],
    ['blue lid', true],
    ['BLUE', true],
    ['০১৭১২', true],
    ['হাউস৳', false], // no word runs from one cell into the next
    ['প্লাস্টিক হাউস 999', false],
  ];
  for (const [typed, found] of cases) assert.equal(matchesWords(row, queryWords(typed)), found, `"${typed}"`);

  // A letter typed decomposed finds the precomposed one, and the other way round.
  const precomposed = searchText(['মোল্ড মেরামত সময়মতো']);
  assert.ok(matchesWords(precomposed, queryWords(`সম${DECOMPOSED_YA}`)));
  const decomposed = searchText([`সম${DECOMPOSED_YA}মতো`]);
  assert.ok(matchesWords(decomposed, queryWords('সময়')));
  assert.equal(fold('ABC১২৩'), 'abc123');
  assert.equal(fold(null), '');
});

const sale = (date, extra = {}) => ({ date, productId: 'PR-1', customerId: 'C-1', total: 100, paid: 100, ...extra });
const dates = (rows) => rows.map((r) => r.date);

test('period: inclusive bounds compared as text; an undated record only without a bound', () => {
  const records = [
    sale('2024-02-28'),
    sale('2024-02-29'),
    sale('2024-03-01'),
    sale(''),
    sale(undefined),
    sale('2024-12-31'),
    sale('2025-01-01'),
  ];
  const cases = [
    // today, preset, dates shown
    ['2024-02-29', 'all', ['2024-02-28', '2024-02-29', '2024-03-01', '', undefined, '2024-12-31', '2025-01-01']],
    ['2024-02-29', 'today', ['2024-02-29']],
    ['2024-02-29', 'thisMonth', ['2024-02-28', '2024-02-29']],
    ['2024-03-15', 'lastMonth', ['2024-02-28', '2024-02-29']],
    ['2024-03-06', 'last7', ['2024-02-29', '2024-03-01']],
    ['2024-03-07', 'last7', ['2024-03-01']],
    ['2024-03-08', 'last7', []],
    ['2025-01-01', 'today', ['2025-01-01']],
    ['2025-01-01', 'last7', ['2024-12-31', '2025-01-01']],
    ['2025-01-20', 'lastMonth', ['2024-12-31']],
    ['2025-06-01', 'lastYear', ['2024-02-28', '2024-02-29', '2024-03-01', '2024-12-31']],
    ['2024-06-01', 'thisYear', ['2024-02-28', '2024-02-29', '2024-03-01', '2024-12-31']],
  ];
  for (const [today, preset, shown] of cases) {
    const period = presetPeriod(preset, today);
    assert.deepEqual(dates(filterRecords(records, { period, dateOf: (r) => r.date })), shown, `${preset} on ${today}`);
  }
  const open = { preset: 'custom', from: '2024-03-01', to: '' };
  assert.deepEqual(dates(filterRecords(records, { period: open, dateOf: (r) => r.date })), ['2024-03-01', '2024-12-31', '2025-01-01']);
});

test('reference filters match the id (a number id as its text), never the name copy; dues above zero', () => {
  const records = [
    { id: 1, productId: 'PR-1', product: 'বালতি', total: 500, paid: 200 },
    { id: 2, productId: 'PR-2', product: 'বালতি', total: 500, paid: 500 },
    { id: 3, productId: 7, product: 'পাইপ', total: '300', paid: '100' },
    { id: 4, productId: null, product: 'PR-1', total: 'x', paid: 0 },
    { id: 5, productId: 'PR-1', product: 'বালতি', total: 100, paid: 150 },
  ];
  const ids = (opts) => filterRecords(records, { ...opts, dueOf: (r) => r.total - r.paid }).map((r) => r.id);
  const byProduct = (wanted) => [[(r) => r.productId, wanted]];
  assert.deepEqual(ids({ refs: byProduct('') }), [1, 2, 3, 4, 5]);
  assert.deepEqual(ids({ refs: byProduct('PR-1') }), [1, 5]);
  assert.deepEqual(ids({ refs: byProduct('7') }), [3]);
  assert.deepEqual(ids({ refs: byProduct('বালতি') }), []);
  assert.deepEqual(ids({ dueOnly: true }), [1, 3]);
  assert.deepEqual(ids({ dueOnly: true, refs: byProduct('PR-1') }), [1]);
  const textOf = (r) => searchText([r.product]);
  assert.deepEqual(ids({ words: queryWords('বালতি'), textOf, refs: byProduct('PR-2') }), [2]);
});

test('sorting: numbers as numbers, dates as dates, texts by the Bengali collator; empties last, ties in order', () => {
  const rows = [
    { n: 'a', qty: '10', date: '2026-01-05', name: 'খাতা', invoice: 'PL-10' },
    { n: 'b', qty: 9, date: '', name: 'কলম', invoice: 'PL-9' },
    { n: 'c', qty: 'abc', date: '2025-12-31', name: 'গামলা', invoice: 'PL-100' },
    { n: 'd', qty: -2.5, date: '2026-01-05', name: 'কলম', invoice: '' },
    { n: 'e', qty: null, date: '2024-02-29', name: 'Bucket', invoice: 'PL-2' },
    { n: 'f', qty: 9, date: '2026-01-05', name: 'কলম', invoice: 'PL-1' },
  ];
  const order = (get, type, dir) => sortRecords(rows, get, type, dir).map((r) => r.n).join('');
  assert.equal(order((r) => r.qty, 'number', 'asc'), 'dbface');
  assert.equal(order((r) => r.qty, 'number', 'desc'), 'abfdce');
  assert.equal(order((r) => r.date, 'date', 'asc'), 'ecadfb');
  assert.equal(order((r) => r.date, 'date', 'desc'), 'adfceb');
  // Bengali letters in their own order (ক খ গ), before Latin script.
  assert.equal(order((r) => r.name, 'text', 'asc'), 'bdface');
  assert.equal(order((r) => r.invoice, 'text', 'asc'), 'febacd');
  assert.equal(order((r) => r.invoice, 'text', 'desc'), 'cabefd');
  assert.deepEqual(rows.map((r) => r.n).join(''), 'abcdef', 'the given list stays as it is');
});

test('sums add numbers and leave out a quantity whose rows mix units', () => {
  const sums = [
    { key: 'qty', value: (r) => r.qty, unit: (r) => r.unit },
    { key: 'total', value: (r) => r.total },
  ];
  const cases = [
    // rows, sums given
    [[], [{ key: 'qty', total: 0, unit: '' }, { key: 'total', total: 0, unit: '' }]],
    [
      [{ qty: 2.5, unit: 'কেজি', total: 100 }, { qty: '4', unit: 'কেজি', total: 'abc' }],
      [{ key: 'qty', total: 6.5, unit: 'কেজি' }, { key: 'total', total: 100, unit: '' }],
    ],
    [[{ qty: 2, unit: 'কেজি', total: 10 }, { qty: 3, unit: 'পিস', total: 5 }], [{ key: 'total', total: 15, unit: '' }]],
    [[{ qty: 2, unit: 'পিস', total: 1 }, { qty: 3, total: 1 }], [{ key: 'total', total: 2, unit: '' }]],
    [[{ qty: 2, total: 1 }, { qty: 3, unit: '', total: 1 }], [{ key: 'qty', total: 5, unit: '' }, { key: 'total', total: 2, unit: '' }]],
  ];
  for (const [rows, given] of cases) assert.deepEqual(sumRows(rows, sums), given);
});

test('kept choices are repaired; a preset is worked out for the new day; sorting cycles', () => {
  const shape = { refKeys: ['product'], sortKeys: ['মোট'], dated: true };
  const kept = { q: 'রহিম', period: { preset: 'thisMonth', from: '2026-01-01', to: '2026-01-31' }, refs: { product: 'PR-1', other: 'x' }, due: true, sort: { key: 'মোট', dir: 'desc' } };
  assert.deepEqual(filtersOf(kept, shape, '2026-03-10'), {
    q: 'রহিম',
    period: { preset: 'thisMonth', from: '2026-03-01', to: '2026-03-31' },
    refs: { product: 'PR-1' },
    due: true,
    sort: { key: 'মোট', dir: 'desc' },
  });
  const broken = { q: 5, period: 'x', refs: { product: 3 }, due: 'yes', sort: { key: 'দর', dir: 'asc' } };
  const repaired = filtersOf(broken, shape, '2026-03-10');
  assert.deepEqual(repaired, { q: '', period: { preset: 'all', from: '', to: '' }, refs: {}, due: false, sort: null });
  assert.equal(narrows(repaired), false);
  assert.deepEqual(filtersOf(null, shape, '2026-03-10').refs, {});
  assert.equal(filtersOf(kept, { ...shape, dated: false }, '2026-03-10').period.preset, 'all');
  for (const f of [{ q: ' x ' }, { period: { from: '2026-01-01' } }, { refs: { a: 'b' } }, { due: true }]) {
    assert.equal(narrows({ ...repaired, ...f }), true, JSON.stringify(f));
  }
  assert.equal(narrows({ ...repaired, sort: { key: 'মোট', dir: 'asc' } }), false, 'sorting narrows nothing');

  let sort = null;
  const seen = [];
  for (let i = 0; i < 3; i++) seen.push((sort = nextSort(sort, 'মোট')));
  assert.deepEqual(seen, [{ key: 'মোট', dir: 'asc' }, { key: 'মোট', dir: 'desc' }, null]);
  assert.deepEqual(nextSort({ key: 'মোট', dir: 'desc' }, 'দর'), { key: 'দর', dir: 'asc' });
});

test('filter choices: masters by id, then ids only the records still name; texts beyond the fixed list', () => {
  const masters = [{ id: 'PR-1', name: 'বালতি' }, null, { id: 'PR-2', name: 'পাইপ' }];
  const records = [
    { productId: 'PR-2', product: 'পুরোনো পাইপ' },
    { productId: 'PR-9', product: 'মুছে ফেলা পণ্য' },
    { productId: 'PR-9', product: 'অন্য নাম' },
    { productId: null, product: 'x' },
    { productId: '', product: 'y' },
    { productId: 12, product: 'সংখ্যা' },
  ];
  assert.deepEqual(referenceOptions(masters, records, 'productId', 'product'), [
    ['PR-1', 'বালতি'],
    ['PR-2', 'পাইপ'],
    ['PR-9', 'মুছে ফেলা পণ্য'],
    ['12', 'সংখ্যা'],
  ]);
  assert.deepEqual(
    textOptions(['পাস', 'ফেইল', 'Hold'], [{ result: 'Hold' }, { result: 'পুনরায়' }, { result: '' }, null, { result: 3 }], 'result'),
    ['পাস', 'ফেইল', 'Hold', 'পুনরায়'],
  );
});

test('number and date columns: the search finds the text the page shows, in either script', () => {
  const columns = [moneyCol('মোট', (r) => r.v), qtyCol('পরিমাণ', (r) => r.v, () => 'কেজি'), qtyCol('Good Qty', (r) => r.v), dateCol('তারিখ', (r) => r.v)];
  const values = [0, 20800, 1234567.5, 2.675, -4.455, 0.30000000000000004, 1 / 3, '১২', 'abc', null, '2024-02-29', '', 'not a date'];
  for (const c of columns) {
    for (const v of values) {
      const r = { v };
      const text = searchText([c.search(r)]);
      assert.ok(matchesWords(text, queryWords(c.text(r))), `${c.head}: "${c.text(r)}" in "${text}"`);
    }
  }
});

test('columns: one definition gives the cells, the search text and the CSV fields', () => {
  const columns = [
    textCol('চালান', (r) => r.invoice, { bold: true }),
    dateCol('তারিখ', (r) => r.date),
    textCol('নোট', (r) => r.note, { dash: true }),
    qtyCol('পরিমাণ', (r) => r.qty, (r) => r.unit, { csvUnit: 'ইউনিট' }),
    moneyCol('বাকি', (r) => r.total - r.paid),
    actionCol((r) => `<button data-edit="${r.id}"></button>`),
  ];
  const r = { id: 'S-1', invoice: '<PL-1>', date: '2026-09-24', note: '', qty: 2.5, unit: 'কেজি', total: 0.3, paid: 0.1 };
  assert.equal(
    rowMarkup(columns, r),
    // A code stays on one line, a note may wrap, the row buttons are drawn as icons.
    '<tr><td><b>&lt;PL-1&gt;</b></td><td>২৪ সেপ, ২০২৬</td><td class="wrap">—</td><td>২.৫ কেজি</td><td>৳ ০.২</td><td class="row-actions"><button data-edit="S-1"></button></td></tr>',
  );
  const { header, rows } = csvRows(columns, [r, { ...r, qty: 'abc', total: 'x', date: '' }]);
  assert.deepEqual(header, ['চালান', 'তারিখ', 'নোট', 'পরিমাণ', 'ইউনিট', 'বাকি']);
  assert.equal(
    csvText(header, rows),
    '\uFEFF"চালান","তারিখ","নোট","পরিমাণ","ইউনিট","বাকি"\n' +
      '"<PL-1>","2026-09-24","",2.5,"কেজি",0.19999999999999998\n' +
      '"<PL-1>","","",0,"কেজি",0',
  );
});
