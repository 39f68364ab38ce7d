// Browser mode's hour rule and retention, as pure functions of times.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BROWSER_RETENTION, HOUR_MS, snapshotDue, snapshotsToKeep } from '../../client/domain/snapshot-rules.js';

const at = (text) => Date.parse(`${text}Z`);

test('a save keeps the replaced document when the newest snapshot is more than an hour old', () => {
  const now = at('2026-12-15T10:00:00');
  const cases = [
    [[], true],
    [[now], false],
    [[now - HOUR_MS], false],
    [[now - HOUR_MS - 1], true],
    [[now - 5 * HOUR_MS, now - 10 * 60000], false],
    [[now + 24 * HOUR_MS], true], // dated after now by a clock set back: holds nothing up
    [[now + 24 * HOUR_MS, now - 60000], false],
  ];
  for (const [times, due] of cases) assert.equal(snapshotDue(times, now), due, JSON.stringify(times.map((t) => t - now)));
});

test('browser retention keeps the newest 10 and the newest of each of the last 7 UTC days', () => {
  const now = at('2027-01-01T00:30:00');
  // 10 snapshots of the last minutes use up the newest-10 rule; the days decide the rest.
  const filler = Array.from({ length: 10 }, (_, i) => [now - (i + 1) * 60000, true]);
  const rows = [
    ['2026-12-31T23:59:59', true], // yesterday's newest, across the year's end
    ['2026-12-31T08:00:00', false],
    ['2026-12-26T12:00:00', true], // 6 days back: the 7th day counted
    ['2026-12-25T23:59:59', false], // 7 days back
    ['2026-12-01T00:00:00', false], // no months in browser mode
  ].map(([t, keep]) => [at(t), keep]);
  const all = [...rows, ...filler].reverse();
  const kept = snapshotsToKeep(all.map(([t]) => t), now, BROWSER_RETENTION);
  assert.deepEqual(kept, all.map(([, keep]) => keep));
});

test('hourly snapshots trimmed after each settle on 10 hours and 7 days, and months when asked', () => {
  const now = at('2027-01-01T00:30:00');
  const settle = (policy, days) => {
    let kept = [];
    for (let t = now - days * 24 * HOUR_MS; t <= now; t += HOUR_MS) {
      kept.push(t);
      const keep = snapshotsToKeep(kept, t, policy);
      kept = kept.filter((_, i) => keep[i]);
    }
    return kept.sort((a, b) => a - b);
  };
  const browser = settle(BROWSER_RETENTION, 20);
  // 15:30 .. 00:30 (10 hours, the 31st's newest among them), then 23:30 of 26 .. 30 December.
  assert.equal(browser.length, 10 + 5);
  assert.equal(browser[5], at('2026-12-31T15:30:00'));
  assert.equal(browser[0], at('2026-12-26T23:30:00'));
  // The host's policy, for comparison with its own tests: 24 hours, 28 more days, 10 more months.
  const host = settle({ newest: 24, days: 30, months: 12 }, 400);
  assert.equal(host.length, 24 + 28 + 10);
  assert.equal(host[0], at('2026-02-28T23:30:00'));
});
