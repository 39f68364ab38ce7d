import { test } from 'node:test';
import assert from 'node:assert/strict';

import { entryProblems, numberInUse, tradeProblems } from '../../client/domain/entry-checks.js';
import { isServiceDue, machinesDueForService } from '../../client/domain/service-due.js';
import { restoreQuestion } from '../../client/domain/restore-question.js';
import { seed } from '../../client/domain/seed.js';

const SALE_RULES = { nonNegative: [['qty', 'পরিমাণ'], ['rate', 'দর'], ['paid', 'পরিশোধ']] };

test('entryProblems: a name is needed; negatives and overpayment are asked about, not refused', () => {
  const cases = [
    ['a name of spaces', { name: '  ' }, { required: ['name'] }, [['name', 'নাম দিন']], []],
    ['no name field at all', {}, { required: ['name'] }, [['name', 'নাম দিন']], []],
    ['a name', { name: ' ক ' }, { required: ['name'] }, [], []],
    ['zeros and empties are fine', { qty: '0', rate: '', paid: '0' }, SALE_RULES, [], []],
    ['a return typed as negatives', { qty: '-5', rate: '20', paid: '-2.5' }, SALE_RULES, [], ['ঋণাত্মক সংখ্যা: পরিমাণ -৫, পরিশোধ -২.৫ (ফেরত হলে ঠিক আছে)।']],
    ['paid above the total', { qty: '2', rate: '100', paid: '250' }, { ...SALE_RULES, paid: { total: 200, paid: 250 } }, [], ['পরিশোধ (৳ ২৫০) মোটের (৳ ২০০) চেয়ে বেশি।']],
    ['paid equal to the total', {}, { paid: { total: 200, paid: 200 } }, [], []],
    ['a return not yet refunded', {}, { paid: { total: -500, paid: 0 } }, [], []],
    ['money paid on a return', {}, { paid: { total: -500, paid: 100 } }, [], ['পরিশোধ (৳ ১০০) মোটের (৳ -৫০০) চেয়ে বেশি।']],
  ];
  for (const [what, values, rules, errors, concerns] of cases) {
    assert.deepEqual(entryProblems(values, rules), { errors, concerns }, what);
  }
  // Form data works the same as a plain object.
  const fd = new FormData();
  fd.set('amount', '-1');
  assert.deepEqual(entryProblems(fd, { nonNegative: [['amount', 'পরিমাণ']] }).concerns, ['ঋণাত্মক সংখ্যা: পরিমাণ -১ (ফেরত হলে ঠিক আছে)।']);
});

test('a sale or purchase: its numbers, overpayment, and its invoice number in use by another record', () => {
  const sales = seed().sales;
  const values = { invoice: 'PL-0001', qty: '-1', rate: '10', paid: '5' };
  assert.deepEqual(tradeProblems(values, sales, undefined, 'customer'), {
    errors: [],
    concerns: [
      'ঋণাত্মক সংখ্যা: পরিমাণ -১ (ফেরত হলে ঠিক আছে)।',
      'পরিশোধ (৳ ৫) মোটের (৳ -১০) চেয়ে বেশি।',
      'চালান PL-0001 আগে থেকেই আছে: ২৪ সেপ, ২০২৬, রহিম প্লাস্টিক হাউস, ৳ ২০,৮০০।',
    ],
  });
  // The sale edited is not its own twin.
  assert.deepEqual(tradeProblems({ ...values, qty: '1', paid: '0' }, sales, 'S-1', 'customer'), { errors: [], concerns: [] });
});

test('numberInUse names the record that has the number', () => {
  const sale = seed().sales[0];
  assert.equal(numberInUse(' PL-0001 ', sale, sale.customer), `চালান PL-0001 আগে থেকেই আছে: ২৪ সেপ, ২০২৬, রহিম প্লাস্টিক হাউস, ৳ ২০,৮০০।`);
  assert.equal(numberInUse('PL-1', { total: 5 }, ''), 'চালান PL-1 আগে থেকেই আছে: —, ৳ ৫।');
});

test('machines due for service: next service today or past, never without a date', () => {
  const day = '2026-09-24';
  const cases = [
    ['2026-09-24', true],
    ['2026-09-23', true],
    ['2025-12-31', true],
    ['2026-09-25', false],
    ['', false],
    [undefined, false],
    ['24/09/2026', false],
  ];
  for (const [nextService, due] of cases) assert.equal(isServiceDue({ nextService }, day), due, String(nextService));
  assert.equal(isServiceDue(null, day), false);
  const state = { machines: [{ id: 'A', nextService: '2026-10-01' }, { id: 'B', nextService: '2026-09-01' }, null, { id: 'C', nextService: day }] };
  assert.deepEqual(machinesDueForService(state, day).map((m) => m.id), ['B', 'C']);
  assert.deepEqual(machinesDueForService({}, day), []);
});

test('restoreQuestion names the file and what it holds', () => {
  assert.equal(
    restoreQuestion('backup.json', seed()),
    '"backup.json" ফাইলে ২টি বিক্রয়, ২টি ক্রয় ও ২টি উৎপাদন ব্যাচ আছে।\nরিস্টোর করলে এখনকার সব ডেটা এই ফাইলের ডেটা দিয়ে বদলে যাবে। রিস্টোর করবেন?',
  );
  assert.match(restoreQuestion('x.json', { settings: {}, sales: 'no list' }), /০টি বিক্রয়, ০টি ক্রয় ও ০টি উৎপাদন ব্যাচ/);
});
