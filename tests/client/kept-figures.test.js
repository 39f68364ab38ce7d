// Figures kept up to date from change lists must equal, to the last bit, the figures counted
// afresh from the whole document; and the exact sums under both must be the true sum rounded once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ExactSum, exactTotal } from '../../client/domain/exact-sum.js';
import { figuresOf, statusFigures, dashboardFigures } from '../../client/domain/figures.js';
import { KeptFigures } from '../../client/domain/kept-figures.js';
import { generateDataset, rng } from '../../bench/generate-dataset.mjs';

// The true sum of doubles of the form k·2^-40, rounded once: exact integers after scaling, and
// BigInt → Number rounds to nearest, ties to even.
const SCALE = 2n ** 40n;
function trueSum(values) {
  let total = 0n;
  for (const v of values) total += BigInt(v * 2 ** 40);
  const sign = total < 0n ? -1 : 1;
  const abs = total < 0n ? -total : total;
  // Split so that the division by 2^40 stays exact for the rounded value.
  return (sign * Number(abs)) / Number(SCALE);
}

test('exact sums: rounded once, the same in any order, and a removed term leaves no trace', () => {
  const cases = [
    [[], 0],
    [[0.1, 0.2], 0.30000000000000004],
    [[1e16, 1, 1], 1e16 + 2],
    [[1, 1, 1e16], 1e16 + 2],
    [[1e100, 1, -1e100], 1],
    // Exactly halfway between two doubles: ties go to the even one, with or without more below.
    [[2 ** 53, 1], 2 ** 53],
    [[2 ** 53, 1, 2 ** -60], 2 ** 53 + 2],
    [[2 ** 53 + 2, 1], 2 ** 53 + 4],
    [[Infinity, 5], Infinity],
    [[Infinity, -Infinity], NaN],
  ];
  for (const [values, expected] of cases) {
    assert.ok(Object.is(exactTotal(values), expected), `${values.join(' + ')} = ${exactTotal(values)}`);
    assert.ok(Object.is(exactTotal([...values].reverse()), expected), `reversed: ${values.join(' + ')}`);
  }

  const random = rng(7).next;
  const values = [];
  for (let i = 0; i < 3000; i++) {
    const magnitude = 2 ** Math.floor(random() * 30 - 10);
    values.push(Math.round((random() - 0.4) * magnitude * 2 ** 30) / 2 ** 30);
  }
  const kept = new ExactSum();
  for (const v of values) kept.add(v);
  assert.equal(kept.value(), trueSum(values));
  for (let i = 0; i < values.length; i += 2) kept.remove(values[i]);
  const left = values.filter((_, i) => i % 2 === 1);
  assert.equal(kept.value(), trueSum(left));
  assert.equal(kept.value(), exactTotal(left.reverse()));
  kept.add(Infinity).remove(Infinity);
  assert.equal(kept.value(), trueSum(left), 'an infinity taken away again leaves the finite total');
});

// The client's own ways of changing its document: put replaces the first record with the same id
// in place or inserts at the front, remove drops every record whose id reads the same.
function applyTo(state, change) {
  if (change.op === 'settings') {
    state.settings = { ...state.settings, ...change.settings };
    return;
  }
  const list = state[change.collection].slice();
  if (change.op === 'put') {
    const at = list.findIndex((r) => r && r.id === change.record.id);
    if (at >= 0) list[at] = change.record;
    else list.unshift(change.record);
    state[change.collection] = list;
  } else {
    state[change.collection] = list.filter(
      (r) => !(r && (typeof r.id === 'string' || typeof r.id === 'number') && String(r.id) === String(change.id)),
    );
  }
}

const COLLECTIONS = ['purchases', 'production', 'sales', 'payments', 'expenses', 'waste', 'materials', 'products', 'quality'];

// A change the forms could send, with awkward values among the ordinary ones: poisha amounts,
// numeric text, text that is no number, missing fields, references to nothing.
function randomChange(state, random) {
  const pick = (list) => list[Math.floor(random() * list.length)];
  const money = () => pick([Math.round(random() * 1e7) / 100, '12.35', 'abc', undefined, 0.1, -3.3, 1e-7]);
  const collection = pick(COLLECTIONS);
  const list = state[collection];
  const r = random();
  if (r < 0.05) return { op: 'settings', settings: { lowRaw: Math.round(random() * 500) } };
  if (r < 0.3 && list.length > 0) {
    const victim = pick(list);
    const id = victim && typeof victim === 'object' && victim.id !== undefined ? String(victim.id) : 'nothing';
    return { op: 'remove', collection, id };
  }
  const ids = (key) => state[key].map((x) => x && x.id).filter((x) => typeof x === 'string');
  const existing = r < 0.6 && list.length > 0 ? pick(list) : null;
  const id = existing && typeof existing === 'object' ? existing.id : `${collection}-${Math.floor(random() * 1e9)}`;
  const record = {
    id,
    date: pick(['2026-12-15', '2026-12-14', '2024-01-01', '', undefined]),
    materialId: pick([...ids('materials'), '', 'RM-none']),
    productId: pick([...ids('products'), 'PR-none']),
    customerId: pick([...ids('customers'), undefined]),
    supplierId: pick(ids('suppliers')),
    partyId: pick([...ids('customers'), ...ids('suppliers')]),
    type: pick(['customer', 'supplier', 'other']),
    qty: money(),
    rate: money(),
    total: money(),
    paid: money(),
    amount: money(),
    rawUsed: money(),
    producedQty: money(),
    openingStock: money(),
    minStock: pick([0, 5, '', 1e6]),
  };
  return { op: 'put', collection, record };
}

function assertSameFigures(state, kept, now, step) {
  const fresh = figuresOf(state);
  const figs = kept.figures();
  const ids = (key) => state[key].map((x) => x && x.id);
  for (const id of [...ids('materials'), 'RM-none']) {
    assert.ok(Object.is(figs.rawStock(id), fresh.rawStock(id)), `step ${step}: raw stock of ${id}`);
    assert.ok(Object.is(figs.avgPurchaseRate(id), fresh.avgPurchaseRate(id)), `step ${step}: average rate of ${id}`);
  }
  for (const id of ids('products')) assert.ok(Object.is(figs.productStock(id), fresh.productStock(id)), `step ${step}: stock of ${id}`);
  for (const id of ids('customers')) assert.ok(Object.is(figs.customerDue(id), fresh.customerDue(id)), `step ${step}: due of ${id}`);
  for (const id of ids('suppliers')) assert.ok(Object.is(figs.supplierDue(id), fresh.supplierDue(id)), `step ${step}: due of ${id}`);
  assert.deepEqual(statusFigures(state, now, figs), statusFigures(state, now, fresh), `step ${step}: status panel`);
  assert.deepEqual(dashboardFigures(state, now, figs), dashboardFigures(state, now, fresh), `step ${step}: dashboard`);
}

test('figures kept from random change lists equal the figures counted afresh after every list', () => {
  const state = generateDataset({ seed: 11, scale: 0.02 });
  // Entries that no figure can count, and records sharing an id or carrying a numeric one.
  state.sales.splice(3, 0, null, 'text', { id: state.sales[0].id, productId: state.products[0].id, qty: 2.5, total: 10.05 });
  state.payments.unshift({ id: 77, type: 'customer', partyId: state.customers[0].id, amount: 12.34 });
  const now = Date.parse('2026-12-15T10:00:00Z');
  const kept = new KeptFigures(state);
  assertSameFigures(state, kept, now, 'start');

  const random = rng(2026).next;
  for (let step = 0; step < 400; step++) {
    const changes = [];
    const n = 1 + Math.floor(random() * 4);
    for (let i = 0; i < n; i++) {
      const change = randomChange(state, random);
      applyTo(state, change);
      changes.push(change);
    }
    // The numeric id of a restored file is removed by its text.
    if (step === 100) {
      changes.push({ op: 'remove', collection: 'payments', id: '77' });
      applyTo(state, changes.at(-1));
    }
    kept.apply(changes, state);
    assertSameFigures(state, kept, now, step);
  }
  assert.equal(state.payments.some((p) => p && p.id === 77), false, 'the numeric id went');
});

test('kept figures count afresh when the document was replaced or changed past them', () => {
  const state = generateDataset({ seed: 3, scale: 0.01 });
  const kept = new KeptFigures(state);
  const now = Date.parse('2026-12-15T10:00:00Z');

  // A whole new document (a restore): the next change list finds another object.
  const restored = generateDataset({ seed: 4, scale: 0.01 });
  kept.apply([], restored);
  assertSameFigures(restored, kept, now, 'restore');

  // A sale inserted without its change reaching the kept figures, then another one with it.
  restored.sales = [{ id: 'S-quiet', productId: restored.products[0].id, qty: 1000, total: 99.99 }, ...restored.sales];
  const change = { op: 'put', collection: 'sales', record: { id: 'S-told', productId: restored.products[1].id, qty: 1, total: 1 } };
  applyTo(restored, change);
  kept.apply([change], restored);
  assertSameFigures(restored, kept, now, 'unseen insert');
});

test('work kept per revision is made again after a change, a whole save, another document or key', async () => {
  const { app } = await import('../../client/app-state.js');
  const { perRevision, followChanges, currentFigures } = await import('../../client/data/kept.js');
  let made = 0;
  const get = (key = 'k') => perRevision('test', key, () => ++made);
  app.state = generateDataset({ seed: 5, scale: 0.005 });
  const first = get();
  assert.equal(get(), first, 'the same revision and key: kept');
  assert.equal(get('other'), first + 1, 'another key: made');
  const before = currentFigures().total('expenses');
  const change = { op: 'put', collection: 'expenses', record: { id: 'X-new', amount: 12.5 } };
  app.state.expenses = [change.record, ...app.state.expenses];
  followChanges([change]);
  assert.equal(get('other'), first + 2, 'after a change list: made');
  assert.equal(currentFigures().total('expenses'), figuresOf(app.state).total('expenses'));
  assert.equal(currentFigures().total('expenses') - before, 12.5);
  followChanges(undefined);
  assert.equal(get('other'), first + 3, 'after a whole save: made');
  app.state = generateDataset({ seed: 6, scale: 0.005 });
  assert.equal(get('other'), first + 4, 'another document: made');
});
