// The VAT books of a period, the numbering of invoices of several lines and the checks of an
// invoice before it is saved: pure functions of the records.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { salesBookRows, purchaseBookRows, bookName, SALES_BOOK_HEADER } from '../../client/domain/vat-books.js';
import { nextInvoiceOf } from '../../client/domain/numbering.js';
import { invoiceProblems } from '../../client/domain/entry-checks.js';
import { PARTY } from '../../client/domain/invoice-lines.js';

const line = (id, invoice, date, extra = {}) => ({ id, invoice, date, customerId: 'C-1', customer: 'রহিম', productId: 'PR-1', product: 'বালতি', qty: 1, unit: 'পিস', total: 100, vat: 0, ...extra });

test('sales book: the lines of the period, invoices by date and time in the order entered, lines in line order', () => {
  const state = {
    customers: [{ id: 'C-1', name: 'রহিম', bin: 'BIN-1' }, null],
    sales: [
      // newest first, as the collection keeps them
      line('S-6', 'PL-4', '2026-09-10', { time: '09:00', total: 115, vat: 15 }),
      line('S-5', 'CR-1', '2026-09-10', { time: '08:00', qty: -1, total: -115, vat: -15, kind: 'return' }),
      line('S-4', 'PL-3', '2026-09-05', { product: 'জগ' }),
      line('S-3', 'PL-3', '2026-09-05', { product: 'বোতল', customerId: 'C-gone' }),
      line('S-2', 'PL-2', '2026-09-05'),
      line('S-1', 'PL-1', '2026-08-31'),
      'junk',
    ],
  };
  const rows = salesBookRows(state, { from: '2026-09-01', to: '2026-09-30' });
  assert.deepEqual(rows, [
    ['2026-09-05', 'PL-2', 'রহিম', 'BIN-1', 'বালতি', 1, 'পিস', 100, 0, 100],
    // one number, two customers: two invoices, the one entered first first, each with its own
    // customer's BIN (a gone customer has none)
    ['2026-09-05', 'PL-3', 'রহিম', '', 'বোতল', 1, 'পিস', 100, 0, 100],
    ['2026-09-05', 'PL-3', 'রহিম', 'BIN-1', 'জগ', 1, 'পিস', 100, 0, 100],
    ['2026-09-10', 'CR-1', 'রহিম', 'BIN-1', 'বালতি', -1, 'পিস', -100, -15, -115],
    ['2026-09-10', 'PL-4', 'রহিম', 'BIN-1', 'বালতি', 1, 'পিস', 100, 15, 115],
  ]);
  assert.equal(salesBookRows(state, {}).length, 6, 'no bounds: every line');
  assert.equal(SALES_BOOK_HEADER.length, rows[0].length);
  const purchases = {
    suppliers: [{ id: 'SP-1', bin: 'S-BIN' }],
    purchases: [{ id: 'PU-1', invoice: 'B-1', date: '2026-09-02', supplierId: 'SP-1', supplier: 'পলি', material: 'PP', qty: 10, unit: 'কেজি', vat: 7.5, total: 157.5 }],
  };
  assert.deepEqual(purchaseBookRows(purchases, { from: '2026-09-01' }), [['2026-09-02', 'B-1', 'পলি', 'S-BIN', 'PP', 10, 'কেজি', 150, 7.5, 157.5]]);
  assert.equal(bookName('sales', { from: '2026-09-01', to: '2026-09-30' }, '2026-12-18'), 'sales-book-2026-09-01-2026-09-30.csv');
  assert.equal(bookName('purchase', { from: '', to: '' }, '2026-12-18'), 'purchase-book-start-2026-12-18.csv');
});

test('nextInvoiceOf: invoices of several lines count once', () => {
  const sales = [line('S-3', 'PL-0002', 'd'), line('S-2', 'PL-0002', 'd'), line('S-1', 'PL-0001', 'd'), null];
  assert.equal(nextInvoiceOf('PL', sales, PARTY.sales), 'PL-0003');
  // a twin number of another customer is an invoice of its own
  assert.equal(nextInvoiceOf('PL', [...sales, line('S-0', 'PL-0002', 'd', { customerId: 'C-2' })], PARTY.sales), 'PL-0004');
  assert.equal(nextInvoiceOf('CR', [], PARTY.sales), 'CR-0001');
});

test('invoiceProblems: negatives named by line, overpayment, a number another invoice carries', () => {
  const lines = [{ qty: 2, rate: 10, discount: 0, vatRate: 0, total: 20 }, { qty: -1, rate: 10, discount: -2, vatRate: 0, total: -8 }];
  const list = [line('S-1', 'PL-0007', '2026-09-01', { total: 500 }), line('S-2', 'PL-0008', '2026-09-02')];
  const got = invoiceProblems({ invoice: 'PL-7', paid: 50 }, lines, list, [], 'customer');
  assert.deepEqual(got.errors, []);
  assert.equal(got.concerns.length, 3);
  assert.match(got.concerns[0], /পরিমাণ -১ \(লাইন ২\), ছাড় -২ \(লাইন ২\)/);
  assert.match(got.concerns[1], /পরিশোধ \(৳ ৫০\) মোটের \(৳ ১২\)/);
  assert.match(got.concerns[2], /চালান PL-7 আগে থেকেই আছে: .*রহিম, ৳ ৫০০/);
  // its own stored lines are no twin; a one-line invoice names no line
  const own = invoiceProblems({ invoice: 'PL-0007', paid: 0 }, [{ qty: -1, total: -1 }], list, ['S-1'], 'customer');
  assert.deepEqual(own.concerns, ['ঋণাত্মক সংখ্যা: পরিমাণ -১ (ফেরত হলে ঠিক আছে)।']);
});
