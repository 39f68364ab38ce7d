import { test } from 'node:test';
import assert from 'node:assert/strict';

import { numberKey, proposeNumber, nextInvoice, recordWithNumber } from '../../client/domain/numbering.js';

const sales = (...invoices) => invoices.map((invoice, i) => ({ id: `S-${i + 1}`, invoice }));

test('numberKey: one key for one number, whatever its padding and surrounding space', () => {
  const cases = [
    ['PL-0003', 'PL-3'],
    [' PL-3 ', 'PL-3'],
    ['PL-0000', 'PL-0'],
    ['PL-00A1', 'PL-00A1'],
    ['RP-1001', 'RP-1001'],
    ['pl-0003', 'pl-3'], // another prefix
    ['', ''],
    ['   ', ''],
    [null, ''],
    [undefined, ''],
    [42, '42'],
  ];
  for (const [text, key] of cases) assert.equal(numberKey(text), key, String(text));
});

test('nextInvoice: the count plus one, or the next higher number that no record has', () => {
  const cases = [
    ['empty list', 'RP', [], 'RP-0001'],
    ['no list', 'RP', undefined, 'RP-0001'],
    ['the demo sales', 'PL', sales('PL-0001', 'PL-0002'), 'PL-0003'],
    ['the demo purchases: other numbers never block', 'RP', sales('RP-1001', 'RP-1002'), 'RP-0003'],
    // PL-0001 … PL-0003, then PL-0001 deleted: the count gives PL-0003, which the third sale has
    ['after a delete', 'PL', sales('PL-0003', 'PL-0002'), 'PL-0004'],
    ['after two deletes in a row', 'PL', sales('PL-0005', 'PL-0004', 'PL-0003'), 'PL-0006'],
    ['a gap is not filled below the count', 'PL', sales('PL-0009', 'PL-0001'), 'PL-0003'],
    ['odd numbers stand for themselves', 'PL', sales('PL-00A1', 'PL-0002'), 'PL-0003'],
    ['an odd number and a taken one', 'PL', sales('PL-00A1', 'PL-0003', 'PL-0004'), 'PL-0005'],
    ['unpadded and spaced numbers are the same number', 'PL', sales(' PL-3', 'PL-4 '), 'PL-0005'],
    ['null and number-less records', 'PL', [null, { id: 'S-9' }, { id: 'S-8', invoice: '' }], 'PL-0004'],
  ];
  for (const [what, prefix, list, expected] of cases) assert.equal(nextInvoice(prefix, list), expected, what);
  // Past four digits the number grows, and a taken five-digit number is skipped too.
  const full = Array.from({ length: 9999 }, (_, i) => ({ id: `S-${i}`, invoice: `PL-${String(i + 1).padStart(4, '0')}` }));
  assert.equal(nextInvoice('PL', full), 'PL-10000');
  full[0] = { id: 'S-0', invoice: 'PL-10000' };
  assert.equal(nextInvoice('PL', full), 'PL-10001');
});

test('proposeNumber keeps the prefix and padding of the proposal', () => {
  assert.equal(proposeNumber('BT-20260924', 2, 0, ['BT-20260924-01', 'BT-20260924-2']), 'BT-20260924-03');
  assert.equal(proposeNumber('X', 6, 4, ['X-000005']), 'X-000006');
});

test('recordWithNumber finds another record with the number, never the one edited', () => {
  const list = sales('PL-0002', 'PL-0001', 'PL-00A1');
  assert.equal(recordWithNumber(list, 'invoice', 'PL-0001')?.id, 'S-2');
  assert.equal(recordWithNumber(list, 'invoice', ' PL-1')?.id, 'S-2', 'the same number written otherwise');
  assert.equal(recordWithNumber(list, 'invoice', 'PL-0001', 'S-2'), undefined, 'the record itself');
  assert.equal(recordWithNumber(list, 'invoice', 'PL-0003'), undefined);
  assert.equal(recordWithNumber(list, 'invoice', 'PL-00A1')?.id, 'S-3');
  assert.equal(recordWithNumber(list, 'invoice', ''), undefined, 'an empty number clashes with nothing');
  assert.equal(recordWithNumber([...list, { id: 'S-9', invoice: '' }], 'invoice', '  '), undefined);
  assert.equal(recordWithNumber([null, ...list], 'invoice', 'PL-0002')?.id, 'S-1');
});
