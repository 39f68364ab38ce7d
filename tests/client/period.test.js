import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  presetPeriod,
  periodOf,
  withBound,
  inPeriod,
  beforePeriod,
  addDays,
  periodWords,
  PERIOD_PRESETS,
} from '../../client/domain/period.js';
import { csvText, csvCell } from '../../client/domain/csv.js';

test('presets stand for their days, at month and year edges and on a leap day', () => {
  const cases = [
    // today, preset, from, to
    ['2026-12-15', 'all', '', ''],
    ['2026-12-15', 'today', '2026-12-15', '2026-12-15'],
    ['2026-12-15', 'last7', '2026-12-09', '2026-12-15'],
    ['2026-03-03', 'last7', '2026-02-25', '2026-03-03'],
    ['2024-03-03', 'last7', '2024-02-26', '2024-03-03'],
    ['2027-01-04', 'last7', '2026-12-29', '2027-01-04'],
    ['2026-12-15', 'thisMonth', '2026-12-01', '2026-12-31'],
    ['2024-02-29', 'thisMonth', '2024-02-01', '2024-02-29'],
    ['2026-02-10', 'thisMonth', '2026-02-01', '2026-02-28'],
    ['2026-03-31', 'lastMonth', '2026-02-01', '2026-02-28'],
    ['2024-03-31', 'lastMonth', '2024-02-01', '2024-02-29'],
    ['2027-01-01', 'lastMonth', '2026-12-01', '2026-12-31'],
    ['2026-12-15', 'thisYear', '2026-01-01', '2026-12-31'],
    ['2027-01-01', 'lastYear', '2026-01-01', '2026-12-31'],
    ['2026-12-15', 'no-such-preset', '', ''],
  ];
  for (const [day, preset, from, to] of cases) {
    const p = presetPeriod(preset, day);
    assert.deepEqual([p.from, p.to], [from, to], `${preset} on ${day}`);
  }
  assert.equal(addDays('2024-02-28', 1), '2024-02-29');
  assert.equal(addDays('2023-02-28', 1), '2023-03-01');
  assert.equal(addDays('not a date', 1), '');
});

test('bounds are inclusive text comparisons; undated records show only without bounds', () => {
  const dec = { preset: 'custom', from: '2026-12-01', to: '2026-12-31' };
  const cases = [
    ['2026-12-01', dec, true],
    ['2026-12-31', dec, true],
    ['2026-11-30', dec, false],
    ['2027-01-01', dec, false],
    ['', dec, false],
    [undefined, dec, false],
    ['', { preset: 'all', from: '', to: '' }, true],
    [null, { preset: 'all', from: '', to: '' }, true],
    ['1999-01-01', { preset: 'custom', from: '', to: '2026-12-31' }, true],
    ['', { preset: 'custom', from: '', to: '2026-12-31' }, false],
    ['2030-01-01', { preset: 'custom', from: '2026-12-01', to: '' }, true],
  ];
  for (const [date, period, expected] of cases) {
    assert.equal(inPeriod(date, period), expected, `${date} in ${period.from}..${period.to}`);
  }
  // Before the start: earlier dates and undated records; nothing without a start.
  assert.equal(beforePeriod('2026-11-30', dec), true);
  assert.equal(beforePeriod('2026-12-01', dec), false);
  assert.equal(beforePeriod('', dec), true);
  assert.equal(beforePeriod('2026-11-30', { preset: 'all', from: '', to: '' }), false);
});

test('a kept period is repaired and its preset worked out anew for the day', () => {
  assert.deepEqual(periodOf({ preset: 'thisMonth', from: '2026-11-01', to: '2026-11-30' }, '2026-12-15'), {
    preset: 'thisMonth',
    from: '2026-12-01',
    to: '2026-12-31',
  });
  assert.deepEqual(periodOf({ preset: 'custom', from: '2026-01-05', to: 'junk' }, '2026-12-15'), {
    preset: 'custom',
    from: '2026-01-05',
    to: '',
  });
  assert.deepEqual(periodOf(null, '2026-12-15'), { preset: 'all', from: '', to: '' });
  assert.deepEqual(periodOf({ preset: '__proto__' }, '2026-12-15'), { preset: 'all', from: '', to: '' });
  // Typing a date makes the period custom and keeps the other bound.
  assert.deepEqual(withBound(presetPeriod('thisMonth', '2026-12-15'), 'to', '2026-12-20'), {
    preset: 'custom',
    from: '2026-12-01',
    to: '2026-12-20',
  });
  assert.equal(PERIOD_PRESETS[0][1], 'সব সময়');
});

test('the period in words', () => {
  assert.equal(periodWords({ preset: 'all', from: '', to: '' }), 'সব সময়');
  assert.equal(periodWords({ preset: 'all', from: '', to: '' }, 'en'), 'All time');
  assert.equal(
    periodWords(presetPeriod('thisMonth', '2026-12-15')),
    'এই মাস (০১ ডিসে, ২০২৬ – ৩১ ডিসে, ২০২৬)',
  );
  assert.equal(periodWords(presetPeriod('today', '2026-12-15')), 'আজ (১৫ ডিসে, ২০২৬)');
  assert.equal(periodWords({ preset: 'custom', from: '2026-12-01', to: '' }), '০১ ডিসে, ২০২৬ থেকে');
  assert.equal(periodWords({ preset: 'custom', from: '', to: '2026-12-31' }), '৩১ ডিসে, ২০২৬ পর্যন্ত');
});

test('CSV cells: numbers plain, texts quoted with quotes doubled, missing empty', () => {
  assert.equal(csvCell(12.5), '12.5');
  assert.equal(csvCell(-3), '-3');
  assert.equal(csvCell(NaN), '"NaN"');
  assert.equal(csvCell(null), '');
  assert.equal(csvCell('a "b", c\nd'), '"a ""b"", c\nd"');
  assert.equal(csvText(['তারিখ', 'টাকা'], [['2026-12-01', 100], ['', 0.5]]), '\uFEFF"তারিখ","টাকা"\n"2026-12-01",100\n"",0.5');
});
