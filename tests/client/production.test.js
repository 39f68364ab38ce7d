import { test } from 'node:test';
import assert from 'node:assert/strict';

import { defaultBatchNo } from '../../client/pages/batch-number.js';

test('defaultBatchNo: the day without hyphens and the count plus one, at least two digits', () => {
  const cases = [
    ['2026-09-24', 0, 'BT-20260924-01'],
    ['2026-09-24', 2, 'BT-20260924-03'],
    ['2026-09-24', 9, 'BT-20260924-10'],
    ['2026-09-24', 99, 'BT-20260924-100'], // no upper limit
    ['2027-01-05', 1233, 'BT-20270105-1234'],
  ];
  for (const [day, count, expected] of cases) assert.equal(defaultBatchNo(day, count), expected, `${day} ${count}`);
});
