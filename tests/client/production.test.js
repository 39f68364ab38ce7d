import { test } from 'node:test';
import assert from 'node:assert/strict';

import { defaultBatchNo } from '../../client/pages/batch-number.js';

const batches = (...numbers) => numbers.map((batchNo, i) => ({ id: `PB-${i}`, batchNo }));
const many = (n) => Array.from({ length: n }, (_, i) => ({ id: `PB-${i}`, batchNo: `X-${i}` }));

test('defaultBatchNo: the day without hyphens and the count plus one, or the next number no batch has', () => {
  const cases = [
    ['2026-09-24', [], 'BT-20260924-01'],
    ['2026-09-24', batches('BT-260924-01', 'BT-260924-02'), 'BT-20260924-03'], // the demo's six-digit dates differ
    ['2026-09-24', many(9), 'BT-20260924-10'],
    ['2026-09-24', many(99), 'BT-20260924-100'], // no upper limit
    ['2027-01-05', many(1233), 'BT-20270105-1234'],
    // three batches of the day, the first deleted: 02 and 03 remain, so 03 is taken
    ['2026-09-24', batches('BT-20260924-03', 'BT-20260924-02'), 'BT-20260924-04'],
    // taken numbers in a row are all skipped; one written without padding counts as the same number
    ['2026-09-24', batches('BT-20260924-3', 'BT-20260924-04', 'BT-20260924-06'), 'BT-20260924-05'],
    // the same number on another day is no clash
    ['2026-09-25', batches('BT-20260924-03', 'BT-20260924-02'), 'BT-20260925-03'],
    // records a restored file may hold: null, no number, a number field
    ['2026-09-24', [null, { id: 'PB-9' }, { id: 'PB-8', batchNo: 3 }], 'BT-20260924-04'],
  ];
  for (const [day, list, expected] of cases) assert.equal(defaultBatchNo(day, list), expected, `${day} ${JSON.stringify(list).slice(0, 80)}`);
  assert.equal(defaultBatchNo('2026-09-24', undefined), 'BT-20260924-01');
});
