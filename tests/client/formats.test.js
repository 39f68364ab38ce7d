import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

import { money, qty, unitQty, fmtDate, fmtDateTime, fileSize } from '../../client/domain/formats.js';
import { esc } from '../../client/esc.js';

test('qty and money: bn-BD digits, Indian groups, at most two decimals', () => {
  const cases = [
    [0, '০'],
    [4, '৪'],
    [4.5, '৪.৫'],
    [-4.5, '-৪.৫'],
    [1.2345, '১.২৩'],
    [2.675, '২.৬৮'],
    [0.125, '০.১৩'], // half away from zero
    [-0.125, '-০.১৩'],
    [-0.001, '০'], // rounds to zero: no minus sign
    [1234567.891, '১২,৩৪,৫৬৭.৮৯'],
    [100600, '১,০০,৬০০'],
    [-100600, '-১,০০,৬০০'],
    [10000000, '১,০০,০০,০০০'],
    ['12.5', '১২.৫'],
    [' 7 ', '৭'],
    ['', '০'],
    [undefined, '০'],
    [null, '০'],
    [NaN, '০'],
    ['abc', '০'],
  ];
  for (const [value, expected] of cases) {
    const label = `qty(${JSON.stringify(value)})`;
    assert.equal(qty(value), expected, label);
    assert.equal(money(value), `৳ ${expected}`, label);
  }
  assert.equal(money(), '৳ ০');
});

test('unitQty: the quantity, a space and the unit', () => {
  const cases = [
    [[120, 'কেজি'], '১২০ কেজি'],
    [[4.5, 'পিস'], '৪.৫ পিস'],
    [['', 'কেজি'], '০ কেজি'],
    [[-3, 'কেজি'], '-৩ কেজি'],
    [[5, ''], '৫'],
    [[5], '৫'],
    [[5, null], '৫'],
  ];
  for (const [args, expected] of cases) assert.equal(unitQty(...args), expected, JSON.stringify(args));
});

test('fmtDate: Bengali day, short month and year; a dash when empty', () => {
  for (const empty of ['', undefined, null]) assert.equal(fmtDate(empty), '—');
  const parts = (text) => fmtDate(text).match(/^(\S+) (\S+), (\S+)$/).slice(1);
  const [day, september, year] = parts('2026-09-24');
  assert.deepEqual([day, year], ['২৪', '২০২৬']);
  assert.deepEqual(parts('2026-09-01'), ['০১', september, '২০২৬']);
  assert.notEqual(parts('2026-10-01')[1], september);
  assert.deepEqual(parts('0099-12-31').filter((_, i) => i !== 1), ['৩১', '৯৯']);
  // Text that is no valid date shows as it is.
  for (const bad of ['2026-02-30', '2026-13-01', '24/09/2026', 'abc']) assert.equal(fmtDate(bad), bad);
});

test('fmtDate shows the day written in every time zone', () => {
  const dates = ['2026-09-24', '2026-01-01', '2026-12-31', '2026-03-08', '2026-11-01', '2024-02-29'];
  const moduleUrl = new URL('../../client/domain/formats.js', import.meta.url).href;
  const script = `
    const { fmtDate } = await import(${JSON.stringify(moduleUrl)});
    const offset = new Date(2026, 8, 24).getTimezoneOffset();
    console.log(JSON.stringify({ offset, out: ${JSON.stringify(dates)}.map(fmtDate) }));
  `;
  const zones = ['Asia/Dhaka', 'America/New_York', 'Pacific/Kiritimati', 'Pacific/Pago_Pago', 'UTC'];
  const results = zones.map((TZ) =>
    JSON.parse(
      execFileSync(process.execPath, ['--input-type=module', '-e', script], {
        env: { ...process.env, TZ },
        encoding: 'utf8',
      }),
    ),
  );
  // The zones really differ (Dhaka +6, New York −4, Kiritimati +14, Pago Pago −11, UTC).
  assert.deepEqual(results.map((r) => r.offset), [-360, 240, -840, 660, 0]);
  const here = dates.map(fmtDate);
  for (const [i, r] of results.entries()) assert.deepEqual(r.out, here, zones[i]);
  assert.deepEqual(here[0].split(' ')[0], '২৪');
});

test('fmtDateTime shows the local date and time of a moment', () => {
  const moduleUrl = new URL('../../client/domain/formats.js', import.meta.url).href;
  const moment = Date.UTC(2026, 11, 14, 20, 30, 59);
  const script = `
    const { fmtDateTime } = await import(${JSON.stringify(moduleUrl)});
    console.log(JSON.stringify(fmtDateTime(${moment})));
  `;
  const shown = (TZ) => JSON.parse(execFileSync(process.execPath, ['--input-type=module', '-e', script], { env: { ...process.env, TZ }, encoding: 'utf8' }));
  // Dhaka is already on the next day; New York is still on the 14th.
  assert.equal(shown('Asia/Dhaka'), '১৫ ডিসে, ২০২৬ ০২:৩০ AM');
  assert.equal(shown('America/New_York'), '১৪ ডিসে, ২০২৬ ০৩:৩০ PM');
  assert.match(fmtDateTime(moment), /^\S+ \S+, \S+ \S+ (AM|PM)$/);
});

test('fileSize: bytes, KB, MB and GB of 1024 with one decimal at most', () => {
  const cases = [
    [0, '০ B'],
    [1023, '১,০২৩ B'],
    [1024, '১ KB'],
    [1536, '১.৫ KB'],
    [3.23e6, '৩.১ MB'],
    [1024 * 1024 * 1024 * 2.25, '২.৩ GB'],
    [1024 ** 4, '১,০২৪ GB'],
    [undefined, '০ B'],
    [-5, '০ B'],
  ];
  for (const [bytes, expected] of cases) assert.equal(fileSize(bytes), expected, String(bytes));
});

test('esc escapes the five HTML metacharacters and nothing else', () => {
  const cases = [
    [`<img src=x onerror="alert('1')">`, '&lt;img src=x onerror=&quot;alert(&#39;1&#39;)&quot;&gt;'],
    ['Tom & Jerry', 'Tom &amp; Jerry'],
    ['&amp;', '&amp;amp;'],
    ['রহিম প্লাস্টিক হাউস', 'রহিম প্লাস্টিক হাউস'],
    [0, '0'],
    [12.5, '12.5'],
    [null, ''],
    [undefined, ''],
  ];
  for (const [value, expected] of cases) assert.equal(esc(value), expected, String(value));
});
