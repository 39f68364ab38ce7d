// What each role may open and see in the client: the same rules the host enforces.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mayOpen, mayDelete, mayManage, seesMoney, roleLabel } from '../../client/domain/roles.js';

const PAGES = ['dashboard', 'materials', 'purchases', 'production', 'products', 'machines', 'workers', 'quality', 'waste', 'sales', 'customers', 'suppliers', 'payments', 'expenses', 'reports', 'settings', 'activity'];

test('pages by role', () => {
  const open = (role) => PAGES.filter((p) => mayOpen(role, p));
  assert.deepEqual(open('owner'), PAGES);
  assert.deepEqual(open('accountant'), PAGES.filter((p) => p !== 'settings' && p !== 'activity'));
  assert.deepEqual(open('storekeeper'), ['dashboard', 'materials', 'production', 'products', 'machines', 'quality', 'waste']);
  assert.deepEqual(open('someone'), open('storekeeper'), 'an unknown role gets the least');
});

test('buttons and money by role', () => {
  const rows = [
    // role, delete, manage (backup, restore, users), money
    ['owner', true, true, true],
    ['accountant', false, false, true],
    ['storekeeper', false, false, false],
  ];
  for (const [role, del, manage, money] of rows) {
    assert.deepEqual([mayDelete(role), mayManage(role), seesMoney(role)], [del, manage, money], role);
  }
  assert.equal(roleLabel('accountant'), 'হিসাবরক্ষক');
  assert.equal(roleLabel('storekeeper', 'en'), 'Storekeeper');
});
