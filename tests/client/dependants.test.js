import { test } from 'node:test';
import assert from 'node:assert/strict';

import { dependantsOf, deleteQuestion, PLAIN_QUESTION } from '../../client/domain/dependants.js';
import { app } from '../../client/app-state.js';
import { seed } from '../../client/domain/seed.js';

test('dependantsOf counts the records that refer to the record, by id, with the figure it carries', () => {
  const s = seed();
  const cases = [
    ['customers', 'C-1', { counts: { sales: 1, payments: 1 }, due: 3800 }],
    ['customers', 'C-2', { counts: { sales: 1, payments: 0 }, due: 0 }],
    ['suppliers', 'SP-1', { counts: { purchases: 1, payments: 0 }, due: 21500 }],
    ['materials', 'RM-1', { counts: { purchases: 1, batches: 1 }, stock: 1520, unit: 'কেজি' }],
    ['materials', 'RM-2', { counts: { purchases: 0, batches: 1 }, stock: 705, unit: 'কেজি' }],
    ['products', 'PR-1', { counts: { batches: 1, sales: 1, quality: 1 }, stock: 460, unit: 'পিস' }],
    ['machines', 'MC-1', { counts: { batches: 1 } }],
    ['machines', 'MC-9', { counts: { batches: 0 } }],
    ['sales', 'S-1', null],
    ['workers', 'W-1', null],
  ];
  for (const [key, id, expected] of cases) assert.deepEqual(dependantsOf(s, key, id), expected, `${key} ${id}`);

  // A payment of the other type names no customer; an empty or missing reference names nothing.
  s.payments.push({ id: 'PAY-8', type: 'supplier', partyId: 'C-1', amount: 5 }, { id: 'PAY-9', type: 'customer', partyId: '' });
  s.sales.push(null, { id: 'S-9', customerId: 'C-1', total: 100, paid: 100 });
  assert.deepEqual(dependantsOf(s, 'customers', 'C-1'), { counts: { sales: 2, payments: 1 }, due: 3800 });
  assert.deepEqual(dependantsOf({}, 'customers', 'C-1'), { counts: { sales: 0, payments: 0 }, due: 0 });
});

test('deleteQuestion names what depends on the record, in the client formats', () => {
  const s = seed();
  // Twelve sales of the customer with ৳ 5,200 still owed on them, as a clerk would meet it.
  s.sales = Array.from({ length: 12 }, (_, i) => ({ id: `S-${i}`, customerId: 'C-2', total: 1000, paid: 1000 }));
  s.sales[0] = { ...s.sales[0], total: 6000, paid: 800 };
  const cases = [
    ['customers', 'C-2', 'এই ক্রেতার ১২টি বিক্রয় ও ৳ ৫,২০০ বাকি আছে; ডিলিট করলে এই বাকি আর হিসাবে আসবে না।\nতবুও ডিলিট করবেন?'],
    ['customers', 'C-1', 'এই ক্রেতার ১টি পেমেন্ট ও ৳ -২,০০০ বাকি আছে; ডিলিট করলে এই বাকি আর হিসাবে আসবে না।\nতবুও ডিলিট করবেন?'],
    ['suppliers', 'SP-1', 'এই সাপ্লায়ারের ১টি ক্রয় ও ৳ ২১,৫০০ বাকি আছে; ডিলিট করলে এই বাকি আর হিসাবে আসবে না।\nতবুও ডিলিট করবেন?'],
    ['materials', 'RM-1', 'এই কাঁচামালের ১টি ক্রয় ও ১টি উৎপাদন ব্যাচ আছে; ডিলিট করলে এর স্টক (১,৫২০ কেজি) আর হিসাবে আসবে না।\nতবুও ডিলিট করবেন?'],
    // (its demo sale is gone with the sales replaced above)
    ['products', 'PR-2', 'এই পণ্যের ১টি উৎপাদন ব্যাচ ও ১টি QC এন্ট্রি আছে; ডিলিট করলে এর স্টক (১,৪৮০ পিস) আর হিসাবে আসবে না।\nতবুও ডিলিট করবেন?'],
    ['machines', 'MC-1', 'এই মেশিনের ১টি উৎপাদন ব্যাচ আছে; ডিলিট করলে রেকর্ডগুলো থেকে যাবে, কিন্তু এটির হিসাব আর কোথাও দেখা যাবে না।\nতবুও ডিলিট করবেন?'],
    // nothing refers to it: the question as it always was
    ['suppliers', 'SP-9', PLAIN_QUESTION],
    ['machines', 'MC-9', PLAIN_QUESTION],
    ['expenses', 'X-1', PLAIN_QUESTION],
  ];
  for (const [key, id, expected] of cases) assert.equal(deleteQuestion(s, key, id), expected, `${key} ${id}`);

  // A product whose stock is back at zero: its records stay, and no stock figure is named.
  s.products.push({ id: 'PR-9', unit: 'পিস', openingStock: 0 });
  s.sales.push({ id: 'S-99', productId: 'PR-9', qty: 0 });
  assert.equal(
    deleteQuestion(s, 'products', 'PR-9'),
    'এই পণ্যের ১টি বিক্রয় আছে; ডিলিট করলে রেকর্ডগুলো থেকে যাবে, কিন্তু এটির হিসাব আর কোথাও দেখা যাবে না।\nতবুও ডিলিট করবেন?',
  );
});

test('deleteQuestion follows the language of the labels', () => {
  app.lang = 'en';
  try {
    assert.equal(
      deleteQuestion(seed(), 'suppliers', 'SP-1'),
      'This supplier has ১ purchases and ৳ ২১,৫০০ due; deleting it takes this due out of every total.\nDelete anyway?',
    );
    assert.equal(deleteQuestion(seed(), 'suppliers', 'SP-9'), 'Delete this record?');
  } finally {
    app.lang = 'bn';
  }
});
