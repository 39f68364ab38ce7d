import { test } from 'node:test';
import assert from 'node:assert/strict';

import { toPoisha } from '../../client/domain/invoice-lines.js';
import { returnableLines, returnLines, returnProblems, returnsAgainst, isReturn } from '../../client/domain/sales-returns.js';

const sale = (id, invoice, customerId, date, extra = {}) => ({ id, invoice, customerId, customer: `name ${customerId}`, date, ...extra });

const original = [
  sale('S-3', 'PL-0009', 'C-1', '2026-04-01', { productId: 'PR-1', product: 'Bucket', unit: 'পিস', qty: 10, rate: 120, discount: 50, vatRate: 15, vat: 172.5, total: 1322.5 }),
  sale('S-2', 'PL-0009', 'C-1', '2026-04-01', { productId: 'PR-2', product: 'Jug', unit: 'পিস', qty: 4, rate: 80, discount: 0, vatRate: 0, vat: 0, total: 320 }),
  sale('S-1', 'PL-0009', 'C-1', '2026-04-01', { productId: 'PR-1', product: 'Bucket', unit: 'পিস', qty: 5, rate: 110, total: 550 }),
];
const ret = (id, productId, qty, extra = {}) => sale(id, 'CR-0001', 'C-1', '2026-04-03', { kind: 'return', returnOf: 'PL-0009', productId, qty, ...extra });

test('returnableLines: sold − returned per line; returns of a product fill its lines in line order', () => {
  const fresh = returnableLines(original, original);
  assert.deepEqual(fresh.map((r) => [r.sold, r.returned, r.left]), [[10, 0, 10], [4, 0, 4], [5, 0, 5]]);
  const sales = [
    ret('S-9', 'PR-1', -12),
    ret('S-8', 'PR-2', -1.5),
    // another customer's return against the same number, and a return of another invoice: not these
    sale('S-7', 'CR-0002', 'C-2', '2026-04-03', { kind: 'return', returnOf: 'PL-0009', productId: 'PR-1', qty: -3 }),
    sale('S-6', 'CR-0003', 'C-1', '2026-04-03', { kind: 'return', returnOf: 'PL-0008', productId: 'PR-1', qty: -3 }),
    // a sale with a stray returnOf is no return
    sale('S-5', 'PL-0010', 'C-1', '2026-04-03', { returnOf: 'PL-0009', productId: 'PR-1', qty: 3 }),
    ...original,
  ];
  assert.deepEqual(returnsAgainst(sales, original).map((r) => r.id), ['S-9', 'S-8']);
  assert.deepEqual(returnableLines(sales, original).map((r) => [r.returned, r.left]), [[10, 0], [1.5, 2.5], [2, 3]]);
  // more came back than the lines sold (an invoice edited down after its return): nothing is left
  const over = [ret('S-9', 'PR-2', -6), ...original];
  assert.deepEqual(returnableLines(over, original).map((r) => r.left), [10, 0, 5]);
  assert.equal(isReturn(sales[0]), true);
  assert.equal(isReturn(original[0]), false);
});

test('returnProblems: more than is left, a negative quantity, nothing returned', () => {
  const rows = [{ left: 10 }, { left: 2.5 }, { left: 0 }];
  assert.deepEqual(returnProblems(rows, [10, 2.5, 0]), { over: [], negative: [], nothing: false });
  assert.deepEqual(returnProblems(rows, [11, '2.6', 1]), { over: [0, 1, 2], negative: [], nothing: false });
  assert.deepEqual(returnProblems(rows, [-1, '', 0]), { over: [], negative: [0], nothing: true });
  assert.deepEqual(returnProblems(rows, [0.1 + 0.2, 0, 0]), { over: [], negative: [], nothing: false });
});

test('returnLines: negative lines with the discount in proportion and VAT as for their quantity', () => {
  const rows = returnableLines(original, original);
  const lines = returnLines(rows, [3, 0, 5], { refund: false });
  assert.deepEqual(lines, [
    // 3 of 10 buckets: discount 15 of 50; 3 × 120 − 15 = 345; VAT 51.75
    { productId: 'PR-1', product: 'Bucket', unit: 'পিস', qty: -3, rate: 120, discount: -15, vatRate: 15, vat: -51.75, total: -396.75, paid: 0 },
    { productId: 'PR-1', product: 'Bucket', unit: 'পিস', qty: -5, rate: 110, discount: 0, vatRate: 0, vat: 0, total: -550, paid: 0 },
  ]);
  const refunded = returnLines(rows, [3, 1, 0], { refund: true });
  assert.deepEqual(refunded.map((l) => [l.total, l.paid]), [[-396.75, -396.75], [-80, -80]]);
  // returned in three parts, the discount comes back whole: 50 × 3/10, 50 × 3/10, 50 × 4/10 in poisha
  const odd = [{ ...original[0], qty: 3, discount: 10 }];
  let sales = [...odd];
  const parts = [];
  for (const q of [1, 1, 1]) {
    const [line] = returnLines(returnableLines(sales, odd), [q]);
    parts.push(line.discount);
    sales = [ret(`S-r${parts.length}`, 'PR-1', line.qty), ...sales];
  }
  assert.deepEqual(parts, [-3.33, -3.34, -3.33]);
  assert.equal(toPoisha(parts.reduce((a, b) => a + b, 0)), -1000);
  assert.deepEqual(returnLines(rows, [0, 0, 0]), []);
});
