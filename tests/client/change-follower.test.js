// Following the host's versions: another's change lists applied once each and in order, the
// page's own skipped, gaps filled from the host, a whole load when the host no longer holds them;
// and change lists applied to a document as the host applies them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ChangeFollower } from '../../client/domain/change-follower.js';
import { applyChanges, changeSummary } from '../../client/domain/apply-changes.js';

const put = (id, extra = {}) => ({ op: 'put', collection: 'sales', record: { id, ...extra } });
const msg = (version, changes = [put('s' + version)], user = { id: 'u2', name: 'রহিম' }) => ({ version, changes, user });

/** A follower over a host that holds the lists `held` (by version) from `oldest` on. */
function harness({ held = [], oldest = 0, wholeVersion = 100 } = {}) {
  const log = [];
  const host = new Map(held.map((m) => [m.version, m]));
  const f = new ChangeFollower({
    apply: (m) => log.push(['apply', m.version]),
    reload: async () => {
      log.push(['reload']);
      return wholeVersion;
    },
    since: async (n) => {
      log.push(['since', n]);
      if (n < oldest) throw Object.assign(new Error('gone'), { status: 410 });
      return { version: Math.max(n, ...host.keys()), lists: [...host.values()].filter((m) => m.version > n).sort((a, b) => a.version - b.version) };
    },
  });
  return { f, log };
}

test('messages in order are applied once; the page own lists and old ones are skipped', async () => {
  const { f, log } = harness();
  f.start(5);
  f.ownVersion(7); // the page's own save answered before the socket brought 6 and 7
  for (const v of [5, 6, 7, 8, 8]) await f.receive(msg(v));
  assert.deepEqual(log, [['apply', 6], ['apply', 8]]);
  assert.equal(f.seen, 8);
  assert.equal(f.own.size, 0);
});

test('a gap is filled from the host, in order, without applying twice', async () => {
  const { f, log } = harness({ held: [msg(11), msg(12), msg(13)] });
  f.start(10);
  await f.receive(msg(13));
  assert.deepEqual(log, [['since', 10], ['apply', 11], ['apply', 12], ['apply', 13]]);
  assert.equal(f.seen, 13);
});

test('the whole document is loaded when the host no longer holds the lists, or on a whole save', async () => {
  for (const [name, setup, expected] of [
    ['410 on a gap', (f) => f.receive(msg(30)), [['since', 10], ['reload']]],
    ['a whole save', (f) => f.receive({ version: 11, reload: true, user: {} }), [['reload']]],
    ['catch-up after a dropped socket', (f) => f.catchUp(), [['since', 10], ['reload']]],
  ]) {
    const { f, log } = harness({ oldest: 20, wholeVersion: 40 });
    f.start(10);
    await setup(f);
    assert.deepEqual(log, expected, name);
    assert.equal(f.seen, 40, name);
  }
});

test('messages wait while a dialog is open or a save is on its way, then run in order', async () => {
  const { f, log } = harness();
  f.start(1);
  f.setDialog(true);
  await f.receive(msg(2));
  f.hold();
  await f.setDialog(false);
  await f.receive(msg(3));
  assert.deepEqual(log, [], 'nothing applied while held');
  f.ownVersion(4);
  await f.receive(msg(4));
  await f.release();
  assert.deepEqual(log, [['apply', 2], ['apply', 3]]);
  assert.equal(f.seen, 4);
});

test('a host that cannot be reached leaves the follower where it was, to try again', async () => {
  const log = [];
  let reachable = false;
  const f = new ChangeFollower({
    apply: (m) => log.push(m.version),
    reload: async () => 0,
    since: async () => {
      if (!reachable) throw new Error('offline');
      return { version: 3, lists: [msg(2), msg(3)] };
    },
  });
  f.start(1);
  await f.receive(msg(3));
  assert.deepEqual(log, []);
  assert.equal(f.seen, 1);
  reachable = true;
  await f.catchUp();
  assert.deepEqual(log, [2, 3]);
});

test('change lists apply as the host applies them', () => {
  const settings = { businessName: 'A' };
  const doc = { sales: [{ id: 'a', n: 1 }, null, { id: 2, n: 2 }], expenses: [{ id: 'e' }], settings };
  const before = doc.sales;
  applyChanges(doc, [
    { op: 'put', collection: 'sales', record: { id: 'a', n: 10 } }, // replaced in place
    { op: 'put', collection: 'sales', record: { id: 'b', n: 3 } }, // new: goes first
    { op: 'remove', collection: 'sales', id: '2' }, // the number 2 reads as "2"
    { op: 'put', collection: 'unknown', record: { id: 'x' } }, // left out
    { op: 'settings', settings: { businessName: 'B' } },
  ]);
  assert.deepEqual(doc.sales, [{ id: 'b', n: 3 }, { id: 'a', n: 10 }, null]);
  assert.deepEqual(before, [{ id: 'a', n: 1 }, null, { id: 2, n: 2 }], 'the old list is not changed in place');
  assert.equal(doc.settings.businessName, 'B');
  assert.equal(doc.expenses.length, 1);
  assert.ok(!('unknown' in doc));

  const had = (c, id) => (doc[c] ?? []).some((r) => r?.id === id);
  assert.deepEqual(changeSummary([put('a')], had), { kind: 'change', collection: 'sales' });
  assert.deepEqual(changeSummary([put('new')], had), { kind: 'add', collection: 'sales' });
  assert.deepEqual(changeSummary([{ op: 'remove', collection: 'expenses', id: 'e' }], had), { kind: 'remove', collection: 'expenses' });
  assert.deepEqual(changeSummary([{ op: 'settings', settings: {} }], had), { kind: 'settings', collection: 'settings' });
});
