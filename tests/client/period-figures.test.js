// Figures over a period: months and days, the period's flows, stock at its start and end, dues at
// its end, the estimated profit, the top lists, the chart descriptions and the monthly CSV.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  monthKeys,
  dayKeys,
  underTwoMonths,
  chartSpan,
  orderedPeriod,
  batchCost,
  periodReport,
  recentDays,
  MONTHLY_CSV_HEADER,
  monthlyCsvRows,
} from '../../client/domain/period-figures.js';
import { reportChartSpecs, recentDaysSpec, chartTable } from '../../client/domain/chart-specs.js';
import { chartTableMarkup, chartCard } from '../../client/shell/chart-cards.js';
import { figuresOf, sum } from '../../client/domain/figures.js';
import { ALL_TIME, presetPeriod } from '../../client/domain/period.js';
import { csvText } from '../../client/domain/csv.js';
import { app } from '../../client/app-state.js';
import { seed } from '../../client/domain/seed.js';

const custom = (from, to) => ({ preset: 'custom', from, to });

test('months and days: year edges, leap days, spans of under two months', () => {
  assert.deepEqual(monthKeys('2025-11-15', '2026-02-03'), ['2025-11', '2025-12', '2026-01', '2026-02']);
  assert.deepEqual(monthKeys('2026-04-01', '2026-03-31'), []);
  assert.deepEqual(monthKeys('', '2026-03-01'), []);
  assert.deepEqual(dayKeys('2024-02-27', '2024-03-01'), ['2024-02-27', '2024-02-28', '2024-02-29', '2024-03-01']);
  assert.deepEqual(dayKeys('2023-02-28', '2023-03-01'), ['2023-02-28', '2023-03-01']);
  assert.deepEqual(dayKeys('2026-12-31', '2027-01-01'), ['2026-12-31', '2027-01-01']);

  const cases = [
    // from, to, under two months
    ['2026-03-01', '2026-04-30', false], // two whole months
    ['2026-03-01', '2026-04-29', true],
    ['2026-01-31', '2026-03-29', true], // two months on from 31 Jan is 31 Mar
    ['2026-01-31', '2026-03-30', false],
    ['2025-12-31', '2026-02-26', true], // February has no 31st: its last day counts
    ['2025-12-31', '2026-02-27', false],
    ['2024-01-01', '2024-02-29', false],
    ['2026-09-24', '2026-09-24', true],
  ];
  for (const [from, to, under] of cases) assert.equal(underTwoMonths(from, to), under, `${from}..${to}`);

  const spans = [
    // period, today, dated records' first and last, expected span
    [ALL_TIME, '2026-01-15', {}, { by: 'month', from: '2025-02-01', to: '2026-01-31' }],
    [presetPeriod('thisMonth', '2024-02-10'), '2024-02-10', {}, { by: 'day', from: '2024-02-01', to: '2024-02-29' }],
    [presetPeriod('thisYear', '2026-05-10'), '2026-05-10', {}, { by: 'month', from: '2026-01-01', to: '2026-12-31' }],
    // An open start begins with the first record; an open end stops at today or the last record.
    [custom('', '2026-05-31'), '2026-09-01', { first: '2026-05-03' }, { by: 'day', from: '2026-05-03', to: '2026-05-31' }],
    [custom('', '2026-05-31'), '2026-09-01', {}, { by: 'day', from: '2026-05-31', to: '2026-05-31' }],
    [custom('2026-01-10', ''), '2026-09-01', { last: '2026-03-01' }, { by: 'month', from: '2026-01-10', to: '2026-09-01' }],
    [custom('2026-08-20', ''), '2026-09-01', { last: '2026-12-01' }, { by: 'month', from: '2026-08-20', to: '2026-12-01' }],
  ];
  for (const [period, today, dated, expected] of spans) {
    assert.deepEqual(chartSpan(period, today, dated), expected, `${period.preset} ${period.from}..${period.to}`);
  }
  assert.deepEqual(orderedPeriod(custom('2026-05-01', '2026-03-01')), custom('2026-03-01', '2026-05-01'));
});

// A small factory over a year edge, with undated records, a leap day and a deleted product.
function fixture() {
  return {
    settings: {},
    materials: [{ id: 'M1', name: 'PP', openingStock: 0 }],
    suppliers: [{ id: 'SP', name: 'সাপ্লায়ার' }],
    customers: [
      { id: 'C1', name: 'ক্রেতা এক' },
      { id: 'C2', name: 'ক্রেতা দুই' },
    ],
    products: [
      { id: 'P1', code: 'A', name: 'বালতি', openingStock: 100, salePrice: 10 },
      { id: 'P2', code: 'B', name: 'বোতল', openingStock: 0, salePrice: 5 },
    ],
    purchases: [
      { id: 'U1', date: '2025-12-20', materialId: 'M1', supplierId: 'SP', qty: 10, rate: 100, total: 1000, paid: 0 },
      { id: 'U2', date: '', materialId: 'M1', supplierId: 'SP', qty: 10, rate: 400, total: 4000, paid: 4000 },
    ],
    production: [
      // Newest first, as the collections are kept.
      { id: 'B5', date: '2026-02-01', productId: 'P1', materialId: 'M1', rawUsed: 1, producedQty: 7, rejectQty: 0 },
      { id: 'B4', date: '2026-01-31', productId: 'PX', product: 'পুরনো পণ্য', materialId: 'M1', rawUsed: 2, producedQty: 30, rejectQty: 10 },
      { id: 'B3', date: '2026-01-01', productId: 'P1', materialId: 'M1', rawUsed: 3, producedQty: 20, rejectQty: 5 },
      { id: 'B2', date: '2024-02-29', productId: 'P1', materialId: 'M1', rawUsed: 4, producedQty: 40, rejectQty: 0 },
      { id: 'B1', date: '', productId: 'P2', materialId: 'M1', rawUsed: 5, producedQty: 50, rejectQty: 0 },
    ],
    sales: [
      { id: 'S4', date: '2026-02-02', productId: 'P1', customerId: 'C1', qty: 1, total: 10, paid: 0 },
      { id: 'S3', date: '2026-01-31', productId: 'PX', product: 'পুরনো পণ্য', customerId: 'C2', qty: 6, total: 600, paid: 100 },
      { id: 'S2', date: '2026-01-01', productId: 'P1', customerId: 'C1', qty: 8, total: 80, paid: 0 },
      { id: 'S1', date: '', productId: 'P2', customerId: 'C1', qty: 9, total: 90, paid: 0 },
    ],
    payments: [
      { id: 'Y2', date: '2026-02-05', type: 'customer', partyId: 'C1', amount: 50 },
      { id: 'Y1', date: '', type: 'supplier', partyId: 'SP', amount: 300 },
    ],
    expenses: [
      { id: 'X2', date: '2026-01-15', amount: 40 },
      { id: 'X1', date: '2025-12-31', amount: 70 },
    ],
    waste: [{ id: 'W1', date: '2026-01-02', qty: 3, recycledQty: 2 }],
    quality: [],
    machines: [],
    workers: [],
  };
}

test('January: flows of the month, stock at its start and end, dues at its end', () => {
  const doc = fixture();
  const r = periodReport(doc, custom('2026-01-01', '2026-01-31'), '2026-03-10');
  assert.deepEqual(
    [r.sales, r.purchases, r.expenses, r.cashResult, r.production, r.rejects, r.waste, r.recycled],
    [680, 0, 40, 640, 50, 15, 3, 2],
  );
  // Stock: undated batch and sale count before the start; February's after the end.
  const row = (id) => [r.openingOf(id), r.producedOf(id), r.soldOf(id), r.closingOf(id)];
  assert.deepEqual(row('P1'), [140, 20, 8, 152]);
  assert.deepEqual(row('P2'), [41, 0, 0, 41]);
  assert.deepEqual(row('PX'), [0, 30, 6, 24], 'a deleted product still has its figures by id');
  // Dues at 31 January: the undated supplier payment counts, February's customer payment not.
  assert.equal(r.customerDueAt('C1'), 90 + 80);
  assert.equal(r.customerDueAt('C2'), 500);
  assert.equal(r.supplierDueAt('SP'), 1000 - 300);

  // Under two months: charted by day, every day of January, a day without records as 0.
  assert.equal(r.chart.by, 'day');
  assert.equal(r.chart.keys.length, 31);
  const on = (day, series) => series[r.chart.keys.indexOf(day)];
  assert.equal(on('2026-01-01', r.chart.sales), 80);
  assert.equal(on('2026-01-31', r.chart.sales), 600);
  assert.equal(on('2026-01-15', r.chart.expenses), 40);
  assert.equal(on('2026-01-02', r.chart.sales), 0);
  assert.equal(on('2026-01-01', r.chart.rejectRate), 20); // 5 of 25
  assert.equal(on('2026-01-31', r.chart.rejectRate), 25); // 10 of 40
  assert.equal(on('2026-01-10', r.chart.rejectRate), 0);
  assert.deepEqual(
    r.chart.products.map((p) => [p.id, p.name, sum(p.values, (v) => v)]),
    [['PX', 'পুরনো পণ্য', 30], ['P1', 'বালতি', 20]],
  );

  // The top lists: by sales and by quantity, names of deleted records from their copies.
  assert.deepEqual(r.topCustomers, [
    { id: 'C2', name: 'ক্রেতা দুই', value: 600 },
    { id: 'C1', name: 'ক্রেতা এক', value: 80 },
  ]);
  assert.deepEqual(r.topProducts.map((p) => [p.name, p.value]), [['বালতি', 8], ['পুরনো পণ্য', 6]]);

  // One CSV row: the month.
  assert.deepEqual(monthlyCsvRows(r.months), [['2026-01', 680, 0, 40, 640, 680 - r.rawCost - 40, 50, 15, 3, 2]]);
});

test('estimated profit: the average rate of the purchases up to each batch, with its fallbacks', () => {
  const doc = fixture();
  doc.purchases.push(
    { id: 'U3', date: '2026-01-20', materialId: 'M1', qty: 30, rate: 200, total: 6000 },
    { id: 'U4', date: '2026-01-20', materialId: 'M9', qty: 0.5, rate: 100 },
  );
  doc.production.push(
    { id: 'B6', date: '2026-01-25', materialId: 'M9', rawUsed: 2 }, // half a kilo bought: divided by 1
    { id: 'B7', date: '2026-01-25', materialId: 'M2', rawUsed: 9 }, // never bought
  );
  const cost = batchCost(doc);
  const byId = (id) => cost(doc.production.find((b) => b.id === id));
  const all = (1000 + 4000 + 6000) / 50; // the fallback over every purchase, undated included
  const cases = [
    ['B3', 3 * 100], // 2026-01-01: only the December purchase is dated before it
    ['B4', 2 * ((1000 + 6000) / 40)], // 2026-01-31: December and 20 January
    ['B5', 1 * ((1000 + 6000) / 40)],
    ['B2', 4 * all], // 2024: no purchase dated before it
    ['B1', 5 * all], // undated
    ['B6', 2 * 50],
    ['B7', 0],
  ];
  for (const [id, expected] of cases) assert.equal(byId(id), expected, id);

  const r = periodReport(doc, custom('2026-01-01', '2026-01-31'), '2026-03-10');
  assert.equal(r.rawCost, 300 + 350 + 100);
  assert.equal(r.profit, 680 - 750 - 40);
});

test('all time on the demo data: the figures of the report as it always was, to the last bit', () => {
  const doc = seed();
  const r = periodReport(doc, ALL_TIME, '2026-09-26');
  const figs = figuresOf(doc);
  const total = (key, f) => sum(doc[key], (x) => x[f]);
  assert.equal(r.sales, total('sales', 'total'));
  assert.equal(r.purchases, total('purchases', 'total'));
  assert.equal(r.expenses, total('expenses', 'amount'));
  assert.equal(r.cashResult, r.sales - r.purchases - r.expenses);
  assert.equal(r.production, total('production', 'producedQty'));
  assert.equal(r.rejects, total('production', 'rejectQty'));
  assert.deepEqual([r.waste, r.recycled], [total('waste', 'qty'), total('waste', 'recycledQty')]);
  for (const p of doc.products) {
    assert.equal(r.openingOf(p.id), p.openingStock);
    assert.equal(r.closingOf(p.id), figs.productStock(p.id));
    assert.equal(r.openingOf(p.id) + r.producedOf(p.id) - r.soldOf(p.id), r.closingOf(p.id));
  }
  for (const c of doc.customers) assert.equal(r.customerDueAt(c.id), figs.customerDue(c.id));
  for (const s of doc.suppliers) assert.equal(r.supplierDueAt(s.id), figs.supplierDue(s.id));
  // 180 kg of PP at the 145 of the purchase before the batch; HDPE was never bought.
  assert.equal(r.rawCost, 180 * 145);

  // The twelve months ending with the current one; the CSV from the first record's month on.
  assert.equal(r.chart.by, 'month');
  assert.deepEqual([r.chart.keys[0], r.chart.keys.at(-1), r.chart.keys.length], ['2025-10', '2026-09', 12]);
  assert.equal(
    csvText(MONTHLY_CSV_HEADER, monthlyCsvRows(r.months)),
    '\uFEFF"মাস","বিক্রয়","ক্রয়","খরচ","ক্যাশ ফলাফল","আনুমানিক লাভ","উৎপাদন","রিজেক্ট","বর্জ্য","রিসাইকেল"\n' +
      '"2026-09",31300,123200,8700,-100600,-3500,1400,32,11.5,8.5',
  );
  // Sums go out to two decimals, without the noise of binary fractions.
  doc.waste.push({ id: 'WS-9', date: '2026-09-25', qty: 0.1, recycledQty: 0.2 }, { id: 'WS-8', date: '2026-09-25', qty: 0.2, recycledQty: 0.1 });
  const noisy = monthlyCsvRows(periodReport(doc, ALL_TIME, '2026-09-26').months)[0];
  assert.deepEqual(noisy.slice(-2), [11.8, 8.8]);
  const later = periodReport(doc, ALL_TIME, '2026-11-02');
  assert.deepEqual(later.months.map((m) => [m.month, m.sales]), [['2026-09', 31300], ['2026-10', 0], ['2026-11', 0]]);
});

test('the period after the last record: stock and dues stand as today, flows are nil', () => {
  const doc = seed();
  const figs = figuresOf(doc);
  const r = periodReport(doc, custom('2026-10-01', '2026-10-31'), '2026-10-15');
  assert.deepEqual([r.sales, r.production, r.profit, r.topCustomers.length], [0, 0, 0, 0]);
  for (const p of doc.products) assert.deepEqual([r.openingOf(p.id), r.closingOf(p.id)], [figs.productStock(p.id), figs.productStock(p.id)]);
  assert.equal(r.customerDueAt('C-1'), figs.customerDue('C-1'));
  // Before the payment of 25 September the customer owed 2,000 more.
  assert.equal(periodReport(doc, custom('', '2026-09-24'), '2026-10-15').customerDueAt('C-1'), figs.customerDue('C-1') + 2000);
});

test('seven products: six stacked apart, the rest as one', () => {
  const doc = fixture();
  doc.production = Array.from({ length: 7 }, (_, i) => ({
    id: `B${i}`,
    date: '2026-01-05',
    productId: `Q${i}`,
    product: `পণ্য ${i}`,
    producedQty: 10 * (i + 1),
  }));
  doc.production.push({ id: 'B-none', date: '2026-01-06', producedQty: 3 });
  const r = periodReport(doc, custom('2026-01-01', '2026-01-31'), '2026-03-01');
  assert.deepEqual(
    r.chart.products.map((p) => [p.id, sum(p.values, (v) => v)]),
    [['Q6', 70], ['Q5', 60], ['Q4', 50], ['Q3', 40], ['Q2', 30], ['Q1', 20], [null, 10 + 3]],
  );
  assert.equal(r.chart.products[0].name, 'পণ্য 6');
});

test('chart descriptions: a table of the same numbers, labels in the language of the page', () => {
  const r = periodReport(seed(), ALL_TIME, '2026-09-26');
  const specs = reportChartSpecs(r);
  assert.deepEqual(specs.map((s) => s.key), ['money', 'production', 'waste', 'customers', 'products']);
  for (const spec of specs) {
    const t = chartTable(spec);
    assert.equal(t.rows.length, spec.labels.length, spec.key);
    for (const d of spec.datasets) assert.equal(d.values.length, spec.labels.length, `${spec.key} ${d.label}`);
    assert.equal(t.head.length, spec.datasets.length + 1);
  }
  const money = chartTable(specs[0]);
  assert.deepEqual(money.head, ['মাস', 'বিক্রয়', 'ক্রয়', 'খরচ', 'ক্যাশ ফলাফল']);
  assert.deepEqual(money.rows.at(-1), ['সেপ ২০২৬', '৳ ৩১,৩০০', '৳ ১,২৩,২০০', '৳ ৮,৭০০', '৳ -১,০০,৬০০']);
  assert.deepEqual(money.rows[0], ['অক্টো ২০২৫', '৳ ০', '৳ ০', '৳ ০', '৳ ০']);
  assert.deepEqual(chartTable(specs[1]).rows.at(-1), ['সেপ ২০২৬', '৯৮০', '৪২০', '২.২৩%']);
  assert.deepEqual(chartTable(specs[3]).rows, [['রহিম প্লাস্টিক হাউস', '৳ ২০,৮০০'], ['সিলেট হোমওয়্যার', '৳ ১০,৫০০']]);

  app.lang = 'en';
  try {
    const en = reportChartSpecs(r);
    assert.equal(en[0].title, 'Monthly sales, purchases, expenses and cash result');
    assert.deepEqual(chartTable(en[0]).head, ['Month', 'Sales', 'Purchases', 'Expenses', 'Cash result']);
    assert.equal(chartTable(en[0]).rows.at(-1)[1], '৳ ৩১,৩০০', 'numbers keep the Bengali format');
  } finally {
    app.lang = 'bn';
  }

  // Names from the document go into markup escaped; an empty list says so instead of a chart.
  const doc = seed();
  doc.customers[0].name = '<img src=x onerror=alert(1)>';
  const odd = reportChartSpecs(periodReport(doc, ALL_TIME, '2026-09-26'))[3];
  assert.doesNotMatch(chartTableMarkup(odd), /<img/);
  const none = reportChartSpecs(periodReport(doc, custom('2027-01-01', '2027-01-31'), '2027-01-05'))[3];
  assert.match(chartCard(none), /এই সময়ে কোনো তথ্য নেই/);
  assert.doesNotMatch(chartCard(none), /<canvas/);
});

test('the recent days of the dashboard', () => {
  const recent = recentDays(seed(), '2026-09-26');
  assert.equal(recent.keys.length, 30);
  assert.deepEqual([recent.keys[0], recent.keys.at(-1)], ['2026-08-28', '2026-09-26']);
  const at = recent.keys.indexOf('2026-09-24');
  assert.deepEqual([recent.sales[at], recent.production[at]], [31300, 1400]);
  assert.equal(sum(recent.sales, (v) => v), 31300);
  const spec = recentDaysSpec(recent);
  assert.equal(spec.title, 'বিক্রয় ও উৎপাদন — গত ৩০ দিন');
  assert.deepEqual(chartTable(spec).rows[at], ['২৪ সেপ', '৳ ৩১,৩০০', '১,৪০০']);
});
