import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  num,
  sum,
  today,
  rawStock,
  productStock,
  customerDue,
  supplierDue,
  avgPurchaseRate,
  figuresOf,
  productStocks,
  statusFigures,
  dashboardFigures,
} from '../../client/domain/figures.js';
import { normalize, ARRAYS } from '../../client/domain/document.js';
import { seed } from '../../client/domain/seed.js';

const ON_DEMO_DAY = Date.UTC(2026, 8, 24, 12);
const LATER = Date.UTC(2026, 9, 1, 12);

// A document made of the given parts: default settings, empty collections.
function docOf(parts) {
  return normalize({ settings: {}, ...parts }, seed());
}

test('num', () => {
  const cases = [
    [undefined, 0],
    [null, 0],
    ['', 0],
    ['   ', 0],
    [false, 0],
    [0, 0],
    [NaN, 0],
    [true, 1],
    [5, 5],
    [-2.5, -2.5],
    ['12', 12],
    [' 12.5 ', 12.5],
    ['\t-4.5\n', -4.5],
    ['+7', 7],
    ['.5', 0.5],
    ['5.', 5],
    ['1e3', 1000],
    ['abc', NaN],
    ['12abc', NaN],
    ['1,000', NaN],
    ['0x10', NaN],
    ['Infinity', NaN],
    ['১২', NaN],
    [{}, NaN],
    [[], NaN],
  ];
  for (const [value, expected] of cases) {
    assert.ok(Object.is(num(value), expected), `num(${JSON.stringify(value)}) = ${num(value)}`);
  }
});

test('sum adds through num, exactly and in any order; a term that is no number adds 0', () => {
  const list = [{ v: 1 }, { v: '2.5' }, { v: 'abc' }, {}, { v: null }, { v: -0.5 }];
  assert.equal(sum(list, (x) => x.v), 3);
  assert.equal(sum([], (x) => x), 0);
  // A plain left-to-right sum gives 1e16 for the first and 1e16 + 2 for the second; the exact
  // sum rounded once is the same for both, so a total kept up to date by adding and taking away
  // terms equals one added up afresh.
  assert.equal(sum([1e16, 1, 1], (x) => x), 1e16 + 2);
  assert.equal(sum([1, 1, 1e16], (x) => x), 1e16 + 2);
  assert.equal(sum([0.1, 0.2, -0.3], (x) => x), sum([-0.3, 0.2, 0.1], (x) => x));
  assert.equal(sum(['1e999', 5], (x) => x), Infinity, 'text past the largest number stays infinite');
});

// Runs `fn` with the process in another time zone, as a PC set to that zone would be.
function inZone(zone, fn) {
  const before = process.env.TZ;
  process.env.TZ = zone;
  try {
    return fn();
  } finally {
    if (before === undefined) delete process.env.TZ;
    else process.env.TZ = before;
  }
}

test('today is the local calendar date: it changes at local midnight', () => {
  const DHAKA = 6 * 60;
  const BOGOTA = -5 * 60;
  const cases = [
    // local time, offset, local day
    ['2026-09-24T23:30:00+06:00', DHAKA, '2026-09-24'],
    ['2026-09-25T00:30:00+06:00', DHAKA, '2026-09-25'], // still the 24th in UTC
    ['2026-09-24T23:30:00-05:00', BOGOTA, '2026-09-24'], // already the 25th in UTC
    ['2026-09-25T00:30:00-05:00', BOGOTA, '2026-09-25'],
    ['2026-12-31T23:30:00-05:00', BOGOTA, '2026-12-31'], // the year turns locally, not in UTC
    ['2027-01-01T00:30:00+06:00', DHAKA, '2027-01-01'],
  ];
  for (const [time, offset, day] of cases) assert.equal(today(Date.parse(time), offset), day, time);

  // Without an offset, the PC's own zone at that moment.
  for (const [zone, time, day] of [
    ['Asia/Dhaka', '2026-09-25T00:30:00+06:00', '2026-09-25'],
    ['America/Bogota', '2026-09-24T23:30:00-05:00', '2026-09-24'],
    ['UTC', '2026-09-24T23:30:00-05:00', '2026-09-25'],
  ]) {
    assert.equal(inZone(zone, () => today(Date.parse(time))), day, `${zone} ${time}`);
  }
  assert.match(today(), /^\d{4}-\d{2}-\d{2}$/);
});

test('demo data set: per-id figures', () => {
  const s = seed();
  const figs = figuresOf(s);
  const cases = [
    [rawStock, 'RM-1', 1520],
    [rawStock, 'RM-2', 705],
    [rawStock, 'RM-3', 190],
    [productStock, 'PR-1', 460],
    [productStock, 'PR-2', 1180],
    [productStock, 'PR-3', 80],
    [customerDue, 'C-1', 3800],
    [customerDue, 'C-2', 0],
    [supplierDue, 'SP-1', 21500],
    [supplierDue, 'SP-2', 0],
    [avgPurchaseRate, 'RM-1', 145],
    [avgPurchaseRate, 'RM-2', 0],
    [avgPurchaseRate, 'RM-3', 310],
  ];
  for (const [fn, id, expected] of cases) {
    assert.equal(fn(s, id), expected, `${fn.name}(${id})`);
    assert.equal(figs[fn.name](id), expected, `snapshot ${fn.name}(${id})`);
  }
});

test('demo data set: status panel and dashboard', () => {
  const s = seed();
  assert.deepEqual(statusFigures(s, LATER), {
    finished: 1720,
    raw: 2415,
    sales: 31300,
    expenses: 8700,
    todayProduction: 0,
    low: 0,
  });
  const d = dashboardFigures(s, LATER);
  assert.deepEqual(
    { ...d, recentProduction: d.recentProduction.map((b) => b.id) },
    {
      todayProduction: 0,
      finishedStock: 1720,
      rawValue: 279300,
      waste: 11.5,
      sales: 31300,
      purchases: 123200,
      expenses: 8700,
      cashResult: -100600,
      customersDue: 3800,
      suppliersDue: 21500,
      counts: { products: 3, materials: 3, sales: 2, expenses: 2 },
      lowStock: [],
      recentProduction: ['PB-1', 'PB-2'],
    },
  );
});

test("today's production counts only the batches of the current local day", () => {
  const s = seed();
  const at0200Dhaka = Date.UTC(2026, 8, 24, 20); // 25 September, 02:00 at UTC+6
  const at2330Dhaka = Date.UTC(2026, 8, 24, 17, 30); // 24 September, 23:30 at UTC+6
  inZone('Asia/Dhaka', () => {
    assert.equal(statusFigures(s, at2330Dhaka).todayProduction, 1400);
    assert.equal(dashboardFigures(s, at2330Dhaka).todayProduction, 1400);
    assert.equal(statusFigures(s, at0200Dhaka).todayProduction, 0, 'the night shift is on the 25th');
    assert.equal(dashboardFigures(s, at0200Dhaka).todayProduction, 0);
  });
  inZone('UTC', () => assert.equal(statusFigures(s, at0200Dhaka).todayProduction, 1400));
});

test('low stock: status panel falls back to the settings, the dashboard does not', async (t) => {
  const material = (over) => ({ id: 'RM-1', name: 'PP', unit: 'কেজি', openingStock: 100, ...over });
  const product = (over) => ({ id: 'PR-1', name: 'Bucket', unit: 'পিস', openingStock: 500, ...over });
  const cases = [
    ['minStock 0, stock 100, lowRaw 100', { materials: [material({ minStock: 0 })] }, {}, 1, []],
    ['minStock empty uses lowRaw', { materials: [material({ minStock: '' })] }, {}, 1, []],
    ['minStock missing, stock above lowRaw', { materials: [material({ openingStock: 101 })] }, {}, 0, []],
    ['stock equal to minStock', { materials: [material({ minStock: 100 })] }, {}, 1, ['RM-1']],
    ['stock above minStock', { materials: [material({ minStock: 99 })] }, {}, 0, []],
    ['empty lowRaw counts as 0', { materials: [material({ minStock: 0 })] }, { lowRaw: '' }, 0, []],
    ['minStock 0 and stock 0', { materials: [material({ minStock: 0, openingStock: 0 })] }, {}, 1, ['RM-1']],
    ['minStock 0 and stock 5', { materials: [material({ minStock: 0, openingStock: 5 })] }, { lowRaw: 1000 }, 1, []],
    ['minStock that is no number is never low', { materials: [material({ minStock: 'abc' })] }, {}, 0, []],
    ['product at lowProduct', { products: [product({ minStock: 0 })] }, { lowProduct: 500 }, 1, []],
    ['product below own minimum', { products: [product({ minStock: 600 })] }, {}, 1, ['PR-1']],
    [
      'materials listed before products, each in collection order',
      {
        products: [product({ id: 'PR-2', minStock: 900 })],
        materials: [material({ id: 'RM-9', minStock: 100 }), material({ id: 'RM-8', minStock: 200 })],
      },
      {},
      3,
      ['RM-9', 'RM-8', 'PR-2'],
    ],
  ];
  for (const [name, parts, settings, statusLow, listed] of cases) {
    await t.test(name, () => {
      const s = docOf({ ...parts, settings });
      assert.equal(statusFigures(s, LATER).low, statusLow);
      const d = dashboardFigures(s, LATER);
      assert.deepEqual(d.lowStock.map((w) => w.record.id), listed);
    });
  }
  const s = docOf({ materials: [material({ minStock: 150 })] });
  assert.deepEqual(dashboardFigures(s, LATER).lowStock, [
    { kind: 'material', record: s.materials[0], stock: 100 },
  ]);
});

test('average purchase rate', async (t) => {
  const buy = (qty, rate, materialId = 'RM-1') => ({ materialId, qty, rate, total: 999999 });
  const cases = [
    ['no purchases', [], 0],
    ['0.5 in total at rate 100 divides by 1', [buy(0.25, 100), buy(0.25, 100)], 50],
    ['quantity 0 in total', [buy(0, 100)], 0],
    ['weighted by quantity, stored total ignored', [buy(100, 10), buy(300, 20)], 17.5],
    ['text numbers', [buy('100', ' 10 '), buy('abc', 50)], 10],
    ['other materials do not count', [buy(10, 10, 'RM-2')], 0],
  ];
  for (const [name, purchases, expected] of cases) {
    await t.test(name, () => {
      const s = docOf({ materials: [{ id: 'RM-1', openingStock: 10 }], purchases });
      assert.equal(avgPurchaseRate(s, 'RM-1'), expected);
      assert.equal(figuresOf(s).avgPurchaseRate('RM-1'), expected);
    });
  }
  const s = docOf({ materials: [{ id: 'RM-1', openingStock: 7 }] });
  assert.equal(dashboardFigures(s, LATER).rawValue, 0, 'stock without purchases is worth 0');
});

test('negative stock and dues are kept with their sign', () => {
  const s = seed();
  s.sales.unshift({ id: 'S-3', productId: 'PR-3', customerId: 'C-2', qty: 100, total: 19000, paid: 0 });
  s.payments.unshift({ id: 'PAY-2', type: 'customer', partyId: 'C-1', amount: 5000 });
  s.payments.unshift({ id: 'PAY-3', type: 'supplier', partyId: 'SP-2', amount: 300 });
  const figs = figuresOf(s);
  assert.equal(figs.productStock('PR-3'), -20);
  assert.equal(statusFigures(s, LATER, figs).finished, 1720 - 100);
  assert.equal(figs.customerDue('C-1'), -1200);
  assert.equal(figs.supplierDue('SP-2'), -300);
  const d = dashboardFigures(s, LATER, figs);
  assert.equal(d.customersDue, -1200 + 19000);
  assert.equal(d.suppliersDue, 21500 - 300);
  assert.deepEqual(d.lowStock.map((w) => [w.record.id, w.stock]), [['PR-3', -20]]);
});

test('references that name no record count towards nothing', () => {
  const s = seed();
  s.customers = s.customers.filter((c) => c.id !== 'C-1'); // a deleted customer
  s.purchases.unshift({ id: 'PU-3', materialId: 'RM-404', supplierId: null, qty: 50, rate: 2, total: 100, paid: 0 });
  s.production.unshift({ id: 'PB-3', materialId: '', productId: null, rawUsed: 9, producedQty: 9 });
  s.payments.unshift({ id: 'PAY-2', type: 'customer', partyId: 'SP-1', amount: 700 });
  s.payments.unshift({ id: 'PAY-3', type: 'refund', partyId: 'SP-1', amount: 800 });
  const figs = figuresOf(s);
  for (const [name, id, expected] of [
    ['rawStock', 'RM-1', 1520],
    ['rawStock', 'RM-404', 50], // a purchase still counts for its id, found or not
    ['rawStock', '', 0],
    ['rawStock', null, 0],
    ['productStock', undefined, 0],
    ['supplierDue', 'SP-1', 21500],
    ['supplierDue', null, 0],
    ['customerDue', 'C-1', 3800],
  ]) {
    assert.equal(figs[name](id), expected, `${name}(${id})`);
  }
  const d = dashboardFigures(s, LATER, figs);
  assert.equal(d.sales, 31300, "a deleted customer's sales still count");
  assert.equal(d.cashResult, 31300 - 123300 - 8700);
  assert.equal(d.customersDue, 0, 'but no longer in the dues');
  assert.equal(d.suppliersDue, 21500);
  assert.equal(d.finishedStock, 1720);
  assert.equal(d.rawValue, 279300);
});

test('values that are no number, empty or missing count as 0', () => {
  const s = docOf({
    materials: [
      { id: 'RM-1', openingStock: 'abc', minStock: 10 },
      { id: 'RM-2', openingStock: ' 40 ' },
      { id: 'RM-1', openingStock: 999 }, // duplicate id: the first record is the one found
    ],
    purchases: [
      { materialId: 'RM-1', supplierId: 'SP-1', qty: '30', rate: '2', total: 'lots', paid: 10 },
      { materialId: 'RM-1', supplierId: 'SP-1', qty: 'abc', rate: 5, total: 50 },
    ],
    production: [{ materialId: 'RM-2', rawUsed: '', productId: 'PR-1', producedQty: null }],
    sales: [
      { productId: 'PR-1', customerId: 'C-1', qty: '1', total: 300 }, // paid missing: adds 0
      { productId: 'PR-1', customerId: 'C-1', qty: 2, paid: '100' }, // total missing: adds 0
      { productId: 'PR-1', customerId: 'C-1', qty: 0, total: '500', paid: null }, // null paid is 0
    ],
    expenses: [{ amount: 'x' }, { amount: '25' }, {}],
    payments: [{ type: 'customer', partyId: 'C-1', amount: 'NaN' }],
  });
  const figs = figuresOf(s);
  assert.equal(figs.rawStock('RM-1'), 30);
  assert.equal(rawStock(s, 'RM-1'), 30);
  assert.equal(figs.rawStock('RM-2'), 40);
  // 'lots' − 10 and 50 − (missing) are no numbers: neither purchase adds to the due
  assert.equal(figs.supplierDue('SP-1'), 0);
  assert.equal(supplierDue(s, 'SP-1'), 0);
  assert.equal(figs.avgPurchaseRate('RM-1'), 2);
  assert.equal(figs.productStock('PR-1'), -3);
  assert.equal(figs.customerDue('C-1'), 500);
  assert.equal(customerDue(s, 'C-1'), 500);
  const status = statusFigures(s, LATER, figs);
  assert.equal(status.raw, 30 + 40 + 30);
  assert.equal(status.expenses, 25);
  assert.equal(status.sales, 800);
  // RM-1: 30 ≤ its own 10 is false; RM-2 and the second RM-1 fall back to lowRaw 100.
  assert.equal(status.low, 2);
});

test('empty document: zeros and no warnings', () => {
  const s = docOf({});
  assert.deepEqual(statusFigures(s, LATER), {
    finished: 0, raw: 0, sales: 0, expenses: 0, todayProduction: 0, low: 0,
  });
  const d = dashboardFigures(s, LATER);
  assert.ok(Object.is(d.cashResult, 0));
  assert.deepEqual(d.counts, { products: 0, materials: 0, sales: 0, expenses: 0 });
  assert.deepEqual([d.lowStock, d.recentProduction], [[], []]);
});

test('recent production: the first six batches of the collection, whatever their dates', () => {
  const production = Array.from({ length: 7 }, (_, i) => ({
    id: `PB-${7 - i}`,
    date: i === 0 ? '2020-01-01' : '2026-09-24',
  }));
  const d = dashboardFigures(docOf({ production }), LATER);
  assert.deepEqual(d.recentProduction.map((b) => b.id), ['PB-7', 'PB-6', 'PB-5', 'PB-4', 'PB-3', 'PB-2']);
});

// ---------------------------------------------------------------------------
// The one-pass snapshot against the per-id definitions, on random documents.

function mulberry32(a) {
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function randomDocument(seedValue, records) {
  const rnd = mulberry32(seedValue);
  const pick = (list) => list[Math.floor(rnd() * list.length)];
  const ids = (prefix, n) => Array.from({ length: n }, (_, i) => `${prefix}-${i + 1}`);
  const materialIds = ids('RM', 40);
  const productIds = ids('PR', 40);
  const customerIds = ids('C', 30);
  const supplierIds = ids('SP', 20);
  const missing = ['RM-999', 'PR-999', 'C-999', 'SP-999', '', null, undefined, 7, 'rm-1'];
  // Fractions and magnitudes whose sums depend on the order of addition.
  const value = () =>
    pick([
      () => rnd() * 1000,
      () => Math.round(rnd() * 100) / 10,
      () => 0.1 * Math.floor(rnd() * 7),
      () => 1e15 + rnd(),
      () => -rnd() * 50,
      () => String(Math.round(rnd() * 1e4) / 100),
      () => ` ${Math.floor(rnd() * 90)} `,
      () => '',
      () => null,
      () => undefined,
      () => 'abc',
      () => pick([NaN, '1e3', true]),
    ])();
  const ref = (known) => (rnd() < 0.85 ? pick(known) : pick(missing));
  const many = (n, make) => Array.from({ length: n }, make);
  const n = Math.floor(records / 6);
  const withDuplicates = (list) => [...list, ...many(5, () => ({ ...pick(list), openingStock: value() }))];
  return {
    settings: {},
    materials: withDuplicates(materialIds.map((id) => ({ id, openingStock: value(), minStock: value() }))),
    products: withDuplicates(productIds.map((id) => ({ id, openingStock: value(), minStock: value() }))),
    customers: customerIds.map((id) => ({ id })),
    suppliers: supplierIds.map((id) => ({ id })),
    purchases: many(n, () => ({
      materialId: ref(materialIds), supplierId: ref(supplierIds),
      qty: value(), rate: value(), total: value(), paid: value(),
    })),
    production: many(n, () => ({
      materialId: ref(materialIds), productId: ref(productIds), rawUsed: value(), producedQty: value(),
    })),
    sales: many(n, () => ({ productId: ref(productIds), customerId: ref(customerIds), qty: value(), total: value(), paid: value() })),
    payments: [
      ...many(n, () => ({ type: pick(['customer', 'supplier', 'other', undefined]), partyId: ref(pick([customerIds, supplierIds])), amount: value() })),
      null, // records are not validated
      'junk',
    ],
    expenses: many(n, () => ({ amount: value() })),
  };
}

test('snapshot answers equal the per-id definitions exactly', () => {
  for (const seedValue of [1, 2, 3]) {
    const s = docOf(randomDocument(seedValue, 6000));
    const figs = figuresOf(s);
    // The one-pass stocks of the invoice form answer as the definition too.
    figs.productStocks = productStocks(s);
    const referenced = new Set();
    for (const key of ARRAYS) {
      for (const r of s[key]) {
        if (r && typeof r === 'object') {
          for (const f of ['id', 'materialId', 'productId', 'customerId', 'supplierId', 'partyId']) referenced.add(r[f]);
        }
      }
    }
    for (const extra of ['nobody', '', null, undefined, 7, '7']) referenced.add(extra);
    let compared = 0;
    for (const id of referenced) {
      for (const fn of [rawStock, productStock, customerDue, supplierDue, avgPurchaseRate]) {
        const expected = fn(s, id);
        const got = figs[fn.name](id);
        assert.ok(Object.is(got, expected), `${fn.name}(${id}) seed ${seedValue}: ${got} !== ${expected}`);
        compared++;
      }
      assert.ok(Object.is(figs.productStocks(id), productStock(s, id)), `productStocks(${id}) seed ${seedValue}`);
    }
    assert.ok(compared > 500, `compared ${compared}`);
    // The page totals built on the snapshot equal those built on the definitions.
    const status = statusFigures(s, LATER, figs);
    assert.ok(Object.is(status.finished, sum(s.products, (p) => productStock(s, p.id))));
    assert.ok(Object.is(status.raw, sum(s.materials, (m) => rawStock(s, m.id))));
    const d = dashboardFigures(s, LATER, figs);
    assert.ok(Object.is(d.rawValue, sum(s.materials, (m) => rawStock(s, m.id) * avgPurchaseRate(s, m.id))));
    assert.ok(Object.is(d.customersDue, sum(s.customers, (c) => customerDue(s, c.id))));
    assert.ok(Object.is(d.suppliersDue, sum(s.suppliers, (c) => supplierDue(s, c.id))));
  }
});
