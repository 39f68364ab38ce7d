import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  toPoisha, roundPoisha, lineFigures, invoiceKey, invoiceLines, groupInvoices, invoiceTotals, spreadPaid, timeOfDay, PARTY,
} from '../../client/domain/invoice-lines.js';

test('toPoisha: to the nearest poisha, halves away from zero, on the amount as written', () => {
  const cases = [
    [0, 0], [1, 100], [0.005, 1], [-0.005, -1], [0.0049, 0], [2.675, 268], [-2.675, -268], [1.005, 101],
    [3 * 0.1, 30], [1.115, 112], [0.1 + 0.2, 30], [1e-9, 0], ['12.345', 1235], ['x', 0], [null, 0],
  ];
  for (const [amount, poisha] of cases) assert.equal(toPoisha(amount), poisha, String(amount));
  assert.equal(roundPoisha(10.125), 10.13);
  assert.equal(roundPoisha(-0.001), 0);
});

test('lineFigures: VAT on the value after discount, total of value − discount + VAT, each to the poisha', () => {
  const cases = [
    // a line of today: qty × rate, no VAT
    [{ qty: 3, rate: 250 }, { value: 750, discount: 0, net: 750, vat: 0, total: 750 }],
    [{ qty: 3, rate: 0.1 }, { value: 0.3, discount: 0, net: 0.3, vat: 0, total: 0.3 }],
    [{ qty: 10, rate: 120, discount: 50, vatRate: 15 }, { value: 1200, discount: 50, net: 1150, vat: 172.5, total: 1322.5 }],
    // 7 × 33.33 = 233.31; − 1.01 = 232.30; 7.5 % = 17.4225 → 17.42
    [{ qty: 7, rate: 33.33, discount: 1.01, vatRate: 7.5 }, { value: 233.31, discount: 1.01, net: 232.3, vat: 17.42, total: 249.72 }],
    // a half poisha of VAT goes up: 0.1 × 5 % = 0.005
    [{ qty: 1, rate: 0.1, vatRate: 5 }, { value: 0.1, discount: 0, net: 0.1, vat: 0.01, total: 0.11 }],
    // a return line: negative throughout, the halves away from zero the other way
    [{ qty: -1, rate: 0.1, vatRate: 5 }, { value: -0.1, discount: 0, net: -0.1, vat: -0.01, total: -0.11 }],
    [{ qty: -2, rate: 120, discount: -10, vatRate: 15 }, { value: -240, discount: -10, net: -230, vat: -34.5, total: -264.5 }],
    // text fields as a form gives them
    [{ qty: '2', rate: '99.995', discount: '', vatRate: '' }, { value: 199.99, discount: 0, net: 199.99, vat: 0, total: 199.99 }],
  ];
  for (const [line, want] of cases) {
    const got = lineFigures(line);
    assert.deepEqual({ value: got.value, discount: got.discount, net: got.net, vat: got.vat, total: got.total }, want, JSON.stringify(line));
  }
});

const sale = (id, invoice, customerId, date, extra = {}) => ({ id, invoice, customerId, customer: `name ${customerId}`, date, ...extra });

test('invoices: lines sharing number, customer and date; an older twin number with another customer or date stays apart', () => {
  const sales = [
    sale('S-5', 'PL-0003', 'C-1', '2026-03-02', { productId: 'PR-1' }),
    sale('S-4', 'PL-0003', 'C-1', '2026-03-02', { productId: 'PR-2' }),
    sale('S-3', 'PL-0003', 'C-2', '2026-03-02'),
    null,
    sale('S-2', 'PL-0003', 'C-1', '2026-03-01'),
    sale('S-1', 'PL-0001', 'C-1', '2026-03-01'),
    { id: 'S-0', invoice: 'PL-0001', customerId: null, customer: 'walk-in', date: '2026-03-01' },
    { id: 'S-00', invoice: 'PL-0001', customerId: '', customer: 'walk-in', date: '2026-03-01' },
  ];
  assert.deepEqual(invoiceLines(sales, sales[1]).map((s) => s.id), ['S-5', 'S-4']);
  assert.deepEqual(invoiceLines(sales, sales[2]).map((s) => s.id), ['S-3']);
  assert.deepEqual(invoiceLines(sales, sales[4]).map((s) => s.id), ['S-2']);
  // without a reference the name copy tells the customer
  assert.deepEqual(invoiceLines(sales, sales[6]).map((s) => s.id), ['S-0', 'S-00']);
  assert.deepEqual(groupInvoices(sales).map((g) => g.map((s) => s.id)), [['S-5', 'S-4'], ['S-3'], ['S-2'], ['S-1'], ['S-0', 'S-00']]);
  assert.deepEqual(invoiceLines(sales, null), []);
  // purchases tie their lines by supplier
  const bills = [
    { id: 'PU-2', invoice: 'B-7', supplierId: 'SP-1', date: '2026-01-05' },
    { id: 'PU-1', invoice: 'B-7', supplierId: 'SP-2', date: '2026-01-05' },
  ];
  assert.notEqual(invoiceKey(bills[0], PARTY.purchases), invoiceKey(bills[1], PARTY.purchases));
  assert.equal(invoiceKey(bills[0]), invoiceKey(bills[1]), 'as sales the two share no customer field and look alike');
});

test('invoiceTotals: added in poisha, due of total − paid', () => {
  const lines = [
    { qty: 10, rate: 120, discount: 50, vat: 172.5, total: 1322.5, paid: 1000 },
    { qty: 3, rate: 0.1, total: 0.30000000000000004, paid: 0 },
    { qty: 7, rate: 33.33, discount: 1.01, vat: 17.42, total: 249.72, paid: 0.1 },
  ];
  assert.deepEqual(invoiceTotals(lines), { value: 1433.61, discount: 51.01, net: 1382.6, vat: 189.92, total: 1572.52, paid: 1000.1, due: 572.42 });
  assert.deepEqual(invoiceTotals([]), { value: 0, discount: 0, net: 0, vat: 0, total: 0, paid: 0, due: 0 });
});

test('spreadPaid: each line up to its total in line order, the last takes the rest', () => {
  const cases = [
    ['nothing paid', [100, 50.5], 0, [0, 0]],
    ['part paid', [100, 50.5, 20], 120.25, [100, 20.25, 0]],
    ['all paid', [100, 50.5], 150.5, [100, 50.5]],
    ['overpaid: the credit stays on the last line', [100, 50.5], 200, [100, 100]],
    ['one line', [75], 80, [80]],
    ['a line of zero takes nothing', [0, 10, 5], 12, [0, 10, 2]],
    ['a negative line (a return typed in) takes nothing', [-10, 30], 25, [0, 25]],
    ['poisha noise', [0.1, 0.2, 0.3], 0.6, [0.1, 0.2, 0.3]],
    ['a refund over return lines', [-264.5, -0.11], -264.61, [-264.5, -0.11]],
    ['a part refund', [-100, -50], -120, [-100, -20]],
    ['no lines', [], 50, []],
  ];
  for (const [what, totals, paid, want] of cases) {
    const got = spreadPaid(totals, paid);
    assert.deepEqual(got, want, what);
    if (totals.length) assert.equal(toPoisha(got.reduce((a, b) => a + b, 0)), toPoisha(paid), `${what}: adds up`);
  }
});

test('timeOfDay: hours and minutes of the given zone, 24-hour', () => {
  const now = Date.UTC(2026, 11, 18, 14, 5, 59);
  assert.equal(timeOfDay(now, 0), '14:05');
  assert.equal(timeOfDay(now, 360), '20:05');
  assert.equal(timeOfDay(now, 600), '00:05');
});
