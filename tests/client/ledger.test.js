import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  statement,
  stockCard,
  ageing,
  particulars,
  ledgerCSV,
  ageingCSV,
  reminderText,
  ledgerHeads,
  ageingHeads,
} from '../../client/domain/ledger.js';
import { customerDue, supplierDue, rawStock, productStock, figuresOf } from '../../client/domain/figures.js';
import { normalize } from '../../client/domain/document.js';
import { seed } from '../../client/domain/seed.js';
import { generateDataset } from '../../bench/generate-dataset.mjs';

const docOf = (parts) => normalize({ settings: {}, ...parts }, seed());

const sale = (id, date, customerId, qty, total, paid, extra = {}) => ({
  id, invoice: `PL-${id}`, date, productId: 'PR-A', product: 'বালতি', customerId, qty, unit: 'পিস', total, paid, ...extra,
});
const pay = (id, date, type, partyId, amount, method = 'ক্যাশ') => ({ id, date, type, partyId, amount, method });

// Every collection newest first, as the forms keep them.
function fixture() {
  return docOf({
    customers: [
      { id: 'C-A', name: 'আলম স্টোর', phone: '01700000009', address: 'সিলেট' },
      { id: 'C-B', name: 'বশির' },
      { id: 'C-Z', name: 'শূন্য' },
      { id: 'C-O', name: 'অদ্ভুত' },
    ],
    suppliers: [{ id: 'SP-A', name: 'পলি হাউস' }],
    materials: [
      { id: 'RM-A', name: 'PP', unit: 'কেজি', openingStock: 100 },
      { id: 'RM-Q', name: 'নিশ্চল', unit: 'কেজি', openingStock: 7 },
    ],
    products: [{ id: 'PR-A', name: 'বালতি', unit: 'পিস', openingStock: 10 }],
    purchases: [
      { id: 'PU-1', invoice: 'RP-1', date: '2026-01-10', materialId: 'RM-GONE', material: 'পুরনো দানা', supplierId: 'SP-A',
        supplier: 'পলি হাউস', qty: 50, unit: 'কেজি', rate: 10, total: 500, paid: 200 },
      { id: 'PU-2', invoice: 'RP-2', date: '2026-01-09', materialId: 'RM-A', material: 'PP', supplierId: 'SP-A',
        supplier: 'পলি হাউস', qty: 40, unit: 'কেজি', rate: 10, total: 400, paid: 400 },
    ],
    production: [
      { id: 'PB-1', batchNo: 'BT-1', date: '2026-01-09', productId: 'PR-A', product: 'বালতি', materialId: 'RM-A', material: 'PP',
        rawUsed: 15, producedQty: 20 },
    ],
    sales: [
      sale('S-5', '2026-03-10', 'C-A', 2, 500, 0),
      sale('S-4', '2026-03-01', 'C-A', 1, 300, 100), // entered after S-3 on the same day
      sale('S-3', '2026-03-01', 'C-A', 1, 200, 200),
      sale('S-X', '2026-02-01', 'C-GONE', 3, 90, 0, { customer: 'মুছে ফেলা' }), // its customer is deleted
      sale('S-O2', '2026-01-02', 'C-O', 0, '300', '100'), // numeric text counts as its number
      sale('S-O1', '2026-01-01', 'C-O', 0, undefined, 50), // no total: the due counts nothing of it
      sale('S-2', '', 'C-A', 4, 1000, 0), // undated: the oldest
    ],
    payments: [
      pay('PAY-3', '2026-03-01', 'customer', 'C-A', 50, 'বিকাশ'),
      pay('PAY-S', '2026-02-20', 'supplier', 'C-A', 9999), // of the other kind: counts for no one
      pay('PAY-2', '2026-02-15', 'customer', 'C-A', 400),
      pay('PAY-B', '2026-01-05', 'customer', 'C-B', 70, ''), // more than owed: a negative balance
    ],
  });
}

const shape = (ledger) => ledger.lines.map((l) => [l.type, l.record?.id ?? null, l.plus, l.minus, l.balance]);

test('statement: oldest first, undated first, same-day order, brought forward, the period end', () => {
  const doc = fixture();
  const cases = [
    // period, expected lines [type, id, debit, credit, balance], debit sum, credit sum, closing
    [undefined, [
      ['sale', 'S-2', 1000, 0, 1000],
      ['payment', 'PAY-2', null, 400, 600],
      ['sale', 'S-3', 200, 200, 600],
      ['sale', 'S-4', 300, 100, 800],
      ['payment', 'PAY-3', null, 50, 750],
      ['sale', 'S-5', 500, 0, 1250],
    ], 2000, 750, 1250],
    // a start: the undated sale and everything before it carried forward; after the end left out
    [{ preset: 'custom', from: '2026-03-01', to: '2026-03-05' }, [
      ['broughtForward', null, null, null, 600],
      ['sale', 'S-3', 200, 200, 600],
      ['sale', 'S-4', 300, 100, 800],
      ['payment', 'PAY-3', null, 50, 750],
    ], 500, 350, 750],
    // an end alone: the undated sale still stands first, as a line
    [{ preset: 'custom', from: '', to: '2026-02-28' }, [
      ['sale', 'S-2', 1000, 0, 1000],
      ['payment', 'PAY-2', null, 400, 600],
    ], 1000, 400, 600],
    // a period with no records: the brought-forward line alone
    [{ preset: 'custom', from: '2026-04-01', to: '2026-04-30' }, [['broughtForward', null, null, null, 1250]], 0, 0, 1250],
  ];
  for (const [period, lines, debit, credit, closing] of cases) {
    const st = statement(doc, 'customer', 'C-A', period);
    const label = JSON.stringify(period ?? 'all time');
    assert.deepEqual(shape(st), lines, label);
    assert.deepEqual([st.plus, st.minus, st.closing], [debit, credit, closing], label);
    assert.equal(st.party.name, 'আলম স্টোর');
  }
  assert.equal(statement(doc, 'customer', 'C-A').closing, customerDue(doc, 'C-A'));
});

test('statement: overpaid, no movements, odd amounts, suppliers, a deleted material or customer', () => {
  const doc = fixture();
  const cases = [
    ['customer', 'C-B', [['payment', 'PAY-B', null, 70, -70]], -70],
    ['customer', 'C-Z', [], 0],
    // a sale without a total counts nothing, as in the due; text amounts count as numbers
    ['customer', 'C-O', [['sale', 'S-O1', 0, 0, 0], ['sale', 'S-O2', 300, 100, 200]], 200],
    // the purchase of a deleted material stays in its supplier's statement
    ['supplier', 'SP-A', [['purchase', 'PU-2', 400, 400, 0], ['purchase', 'PU-1', 500, 200, 300]], 300],
    // a deleted customer's id still finds its records; no list offers its statement
    ['customer', 'C-GONE', [['sale', 'S-X', 90, 0, 90]], 90],
  ];
  for (const [kind, id, lines, closing] of cases) {
    const st = statement(doc, kind, id);
    assert.deepEqual(shape(st), lines, id);
    assert.equal(st.closing, closing, id);
    assert.equal(st.closing, (kind === 'customer' ? customerDue : supplierDue)(doc, id), `${id} equals its due`);
  }
  assert.equal(statement(doc, 'customer', 'C-GONE').party, undefined);
  assert.equal(particulars('supplier', statement(doc, 'supplier', 'SP-A').lines[1]), 'ক্রয় RP-1 — পুরনো দানা ৫০ কেজি');
});

test('stock cards: opening line, in before out on one date, brought forward, the deleted customer', () => {
  const doc = fixture();
  const cases = [
    ['material', 'RM-A', undefined, [['opening', null, null, null, 100], ['purchase', 'PU-2', 40, null, 140], ['batch', 'PB-1', null, 15, 125]], 125],
    ['material', 'RM-Q', undefined, [['opening', null, null, null, 7]], 7],
    ['product', 'PR-A', undefined, [
      ['opening', null, null, null, 10],
      ['sale', 'S-2', null, 4, 6],
      ['sale', 'S-O1', null, 0, 6],
      ['sale', 'S-O2', null, 0, 6],
      ['batch', 'PB-1', 20, null, 26],
      ['sale', 'S-X', null, 3, 23], // sold to a customer who is gone: still out of stock
      ['sale', 'S-3', null, 1, 22],
      ['sale', 'S-4', null, 1, 21],
      ['sale', 'S-5', null, 2, 19],
    ], 19],
    ['product', 'PR-A', { from: '2026-03-01', to: '' }, [['broughtForward', null, null, null, 23], ['sale', 'S-3', null, 1, 22], ['sale', 'S-4', null, 1, 21], ['sale', 'S-5', null, 2, 19]], 19],
    ['material', 'RM-A', { from: '', to: '2026-01-08' }, [['opening', null, null, null, 100]], 100],
  ];
  for (const [kind, id, period, lines, closing] of cases) {
    const card = stockCard(doc, kind, id, period);
    assert.deepEqual(shape(card), lines, `${id} ${JSON.stringify(period)}`);
    assert.equal(card.closing, closing);
  }
  assert.equal(stockCard(doc, 'material', 'RM-A').closing, rawStock(doc, 'RM-A'));
  assert.equal(stockCard(doc, 'product', 'PR-A').closing, productStock(doc, 'PR-A'));
  const [, purchase, batch] = stockCard(doc, 'material', 'RM-A').lines;
  assert.equal(particulars('material', purchase), 'ক্রয় RP-2 — পলি হাউস');
  assert.equal(particulars('material', batch), 'ব্যাচ BT-1 — বালতি');
  const card = stockCard(doc, 'product', 'PR-A');
  assert.equal(particulars('product', card.lines[4]), 'ব্যাচ BT-1');
  assert.equal(particulars('product', card.lines[5]), 'বিক্রয় PL-S-X — মুছে ফেলা');
});

test('age of dues: pooled credits settle the oldest debts; ages at the bucket edges', () => {
  const doc = fixture();
  // One taka at each age in days before 2026-12-15, and a debt of a date that is no real day.
  const ages = [0, 30, 31, 60, 61, 90, 91, -1];
  const day = (n) => new Date(Date.UTC(2026, 11, 15) - n * 86400000).toISOString().slice(0, 10);
  doc.customers.push({ id: 'C-T', name: 'টেবিল', phone: '018' });
  doc.sales.push(...ages.map((n, i) => sale(`T-${i}`, day(n), 'C-T', 1, 1, 0)), sale('T-bad', '2026-02-30', 'C-T', 1, 1, 0));
  // A refund (negative payment) is a debt of its date; a negative total is a credit.
  doc.customers.push({ id: 'C-R', name: 'ফেরত' });
  doc.sales.push(sale('R-1', '2026-12-01', 'C-R', 1, 100, 0), sale('R-2', '2026-12-02', 'C-R', 1, -30, 0));
  doc.payments.push(pay('R-P', '2026-08-01', 'customer', 'C-R', -50));

  const table = ageing(doc, 'customer', '2026-12-15');
  assert.deepEqual(
    table.rows.map((r) => [r.id, r.name, r.phone, r.due, r.buckets, r.lastPayment]),
    [
      // undated 1000 less the 750 of credits, then what the credits did not reach, by age
      ['C-A', 'আলম স্টোর', '01700000009', 1250, [0, 0, 0, 1250], '2026-03-01'],
      // text amounts and a sale without a total, all over 90 days old
      ['C-O', 'অদ্ভুত', undefined, 200, [0, 0, 0, 200], ''],
      // the refund's 50 is the oldest debt: the credit of 30 leaves 20 of it
      ['C-R', 'ফেরত', undefined, 120, [100, 0, 0, 20], '2026-08-01'],
      // ages 0, 30 and −1; 31 and 60; 61 and 90; 91 and the date that is no day
      ['C-T', 'টেবিল', '018', 9, [3, 2, 2, 2], ''],
    ],
    'overpaid, settled and movement-less customers are left out; largest due first',
  );
  assert.deepEqual(table.total, { due: 1579, buckets: [103, 2, 2, 1472] });

  // Earlier: the same debts are younger. Suppliers: amounts paid at purchase are no payment.
  assert.deepEqual(ageing(doc, 'customer', '2026-04-09').rows[0].buckets, [500, 500, 0, 250]);
  assert.deepEqual(ageing(doc, 'supplier', '2026-04-09').rows.map((r) => [r.id, r.due, r.buckets, r.lastPayment]), [
    ['SP-A', 300, [0, 0, 300, 0], ''],
  ]);
});

test('texts: particulars, heads and CSV in both languages; the reminder', () => {
  const doc = fixture();
  const st = statement(doc, 'customer', 'C-A', { preset: 'custom', from: '2026-03-01', to: '2026-03-05' });
  assert.deepEqual(ledgerHeads('customer'), ['তারিখ', 'বিবরণ', 'ডেবিট', 'ক্রেডিট', 'জের']);
  assert.deepEqual(ledgerHeads('product', 'en'), ['Date', 'Particulars', 'In', 'Out', 'Stock']);
  assert.equal(
    ledgerCSV(st),
    '\uFEFF"তারিখ","বিবরণ","ডেবিট","ক্রেডিট","জের"\n' +
      ',"পূর্বের জের",,,600\n' +
      '"2026-03-01","বিক্রয় PL-S-3 — বালতি ১ পিস",200,200,600\n' +
      '"2026-03-01","বিক্রয় PL-S-4 — বালতি ১ পিস",300,100,800\n' +
      '"2026-03-01","পেমেন্ট (বিকাশ)",,50,750\n' +
      ',"সমাপনী জের",500,350,750',
  );
  assert.equal(
    ledgerCSV(stockCard(doc, 'material', 'RM-Q'), 'en'),
    '\uFEFF"Date","Particulars","In","Out","Stock"\n,"Opening stock",,,7\n,"Closing stock",0,0,7',
  );
  const lines = statement(doc, 'customer', 'C-A').lines;
  assert.deepEqual(lines.slice(0, 2).map((l) => particulars('customer', l, 'en')), ['Sale PL-S-2 — বালতি ৪ পিস', 'Payment (ক্যাশ)']);
  assert.equal(particulars('customer', statement(doc, 'customer', 'C-B').lines[0]), 'পেমেন্ট');
  const bare = docOf({ customers: [{ id: 'C' }], sales: [{ id: 'S', customerId: 'C', total: 1 }] });
  assert.equal(particulars('customer', statement(bare, 'customer', 'C').lines[0]), 'বিক্রয় — ০', 'no invoice, no product');

  assert.equal(
    ageingCSV(ageing(doc, 'supplier', '2026-04-09'), 'en'),
    '\uFEFF"Name","Phone","Due","0–30 days","31–60 days","61–90 days","90+ days","Last payment"\n' +
      '"পলি হাউস","",300,0,0,300,0,""\n"Total",,300,0,0,300,0,',
  );
  assert.deepEqual(ageingHeads(), ['নাম', 'ফোন', 'বাকি', '০–৩০ দিন', '৩১–৬০ দিন', '৬১–৯০ দিন', '৯০+ দিন', 'শেষ পেমেন্ট']);

  const settings = { businessName: 'Tovin Plastic Factory', phone: '01711000000' };
  const cases = [
    ['customer', doc.customers[0], 1250.5, settings,
      'আসসালামু আলাইকুম, আলম স্টোর। Tovin Plastic Factory-এর হিসাবে ১৫ ডিসে, ২০২৬ পর্যন্ত আপনার বকেয়া ৳ ১,২৫০.৫। অনুগ্রহ করে সুবিধামতো সময়ে পরিশোধ করুন। যোগাযোগ: 01711000000। ধন্যবাদ।'],
    ['customer', doc.customers[1], -70, { businessName: '' },
      'আসসালামু আলাইকুম, বশির। আমাদের হিসাবে ১৫ ডিসে, ২০২৬ পর্যন্ত আপনার হিসাবের জের ৳ -৭০। কোনো অমিল থাকলে অনুগ্রহ করে জানাবেন। ধন্যবাদ।'],
    ['supplier', doc.suppliers[0], 300, settings,
      'আসসালামু আলাইকুম, পলি হাউস। Tovin Plastic Factory-এর হিসাবে ১৫ ডিসে, ২০২৬ পর্যন্ত আপনার হিসাবের জের ৳ ৩০০। কোনো অমিল থাকলে অনুগ্রহ করে জানাবেন। যোগাযোগ: 01711000000। ধন্যবাদ।'],
  ];
  for (const [kind, party, closing, s, expected] of cases) {
    assert.equal(reminderText(kind, party, closing, s, '2026-12-15'), expected);
  }
});

/** Every party's statement and every item's card closes on the figure the lists show; within a
 *  poisha where amounts carry fractions, since the ledger adds in date order. */
function assertClosingFigures(doc, exact) {
  const figs = figuresOf(doc);
  const same = (a, b, what) =>
    exact ? assert.equal(a, b, what) : assert.ok(Math.abs(a - b) < 0.005, `${what}: ${a} against ${b}`);
  const checks = [
    ['customer', 'customers', statement, figs.customerDue],
    ['supplier', 'suppliers', statement, figs.supplierDue],
    ['material', 'materials', stockCard, figs.rawStock],
    ['product', 'products', stockCard, figs.productStock],
  ];
  let count = 0;
  for (const [kind, key, ledger, figure] of checks) {
    for (const { id } of doc[key]) {
      same(ledger(doc, kind, id).closing, figure(id), `${kind} ${id}`);
      count++;
    }
  }
  for (const kind of ['customer', 'supplier']) {
    const figure = kind === 'customer' ? figs.customerDue : figs.supplierDue;
    const table = ageing(doc, kind, '2026-12-15');
    const owing = doc[`${kind}s`].filter((p) => Math.round(figure(p.id) * 100) > 0).map((p) => p.id);
    assert.deepEqual(new Set(table.rows.map((r) => r.id)), new Set(owing), `${kind}s in the age of dues`);
    for (const r of table.rows) {
      same(r.due, figure(r.id), `due of ${r.id}`);
      assert.ok(r.buckets.every((x) => x >= 0), `no negative age for ${r.id}`);
      same(r.buckets.reduce((a, b) => a + b, 0), r.due, `ages of ${r.id} add up to the due`);
    }
  }
  return count;
}

test('closing figures equal the figures: the demo data, every party and item', () => {
  assert.equal(assertClosingFigures(seed(), true), 10);
});

test('closing figures equal the figures: a generated data set; a period splits at its start', () => {
  const doc = generateDataset({ scale: 0.04 });
  assert.ok(assertClosingFigures(doc, false) > 400);
  // What is brought forward from a start is the closing of the day before it.
  const busiest = doc.customers.find((c) => doc.sales.filter((s) => s.customerId === c.id).length > 10);
  for (const [kind, id, ledger] of [['customer', busiest.id, statement], ['material', doc.materials[0].id, stockCard]]) {
    const upTo = ledger(doc, kind, id, { from: '', to: '2024-06-30' });
    const from = ledger(doc, kind, id, { from: '2024-07-01', to: '' });
    assert.equal(from.broughtForward, upTo.closing);
    assert.ok(Math.abs(from.broughtForward + from.plus - from.minus - from.closing) < 0.005);
    assert.ok(Math.abs(from.closing - ledger(doc, kind, id).closing) < 1e-6);
  }
});
