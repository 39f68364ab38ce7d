// Stock, dues, averages and totals, computed from the record collections.
// Nothing is stored in the document. `figuresOf(state)` makes them in one pass
// over each collection; `kept-figures.js` keeps the same sums up to date from
// each change instead. The plain per-id functions below are the definitions
// both must equal to the last bit: every sum here is exact and rounded once
// (`exact-sum.js`), so its value does not depend on the order of its terms.
import { ExactSum } from './exact-sum.js';

/** Numeric text: an optional sign, decimal digits with an optional fraction,
 *  an optional exponent. Hex, "Infinity" and digit groups are not numbers. */
const DECIMAL = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;

/**
 * A value as a number: missing, null, empty text, white space, false, 0 and
 * NaN give 0; a number gives itself; true gives 1; numeric text gives its
 * number; any other text (or an object) gives NaN.
 * @param {*} v
 * @returns {number}
 */
export function num(v) {
  if (typeof v === 'number') return Number.isNaN(v) ? 0 : v;
  if (v === undefined || v === null || v === false) return 0;
  if (v === true) return 1;
  if (typeof v === 'string') {
    const t = v.trim();
    if (t === '') return 0;
    return DECIMAL.test(t) ? Number(t) : NaN;
  }
  return NaN;
}

/** `num`, with NaN (text that is no number) counting as 0. Every number field
 *  a figure reads goes through this, so one bad value cannot blank a total. */
export function n0(v) {
  const x = num(v);
  return x === x ? x : 0;
}

/**
 * The total of `num(f(x))` over the list, exact and rounded once; a term that
 * is not a number adds 0.
 * @template T
 * @param {T[]} list
 * @param {(x: T) => *} f
 * @returns {number}
 */
export function sum(list, f) {
  const total = new ExactSum();
  for (const x of list) total.add(n0(f(x)));
  return total.value();
}

/** Minutes east of UTC of the PC's own time zone at the moment `now` (UTC+6 gives 360). */
export function localOffset(now = Date.now()) {
  return -new Date(now).getTimezoneOffset();
}

/**
 * The PC's local calendar date as year-month-day: the day changes at local midnight, so the night
 * shift's records carry the day they were made on.
 * @param {number} [now]  time in ms since the epoch
 * @param {number} [offset]  minutes east of UTC; the PC's own zone at `now` when not given
 * @returns {string}
 */
export function today(now = Date.now(), offset = localOffset(now)) {
  return new Date(now + offset * 60000).toISOString().slice(0, 10);
}

/** A reference as a comparable text; null, empty and non-text references name
 *  nothing (undefined), so they never match a record. */
export function refKey(v) {
  if (typeof v === 'string') return v === '' ? undefined : v;
  if (typeof v === 'number') return String(v);
  return undefined;
}

/** Whether a stored reference names the record with this id (whole texts; empty names none). */
export function matches(ref, id) {
  const key = refKey(ref);
  return key !== undefined && key === refKey(id);
}

/** A collection of the document; a missing or broken one is empty. */
export function rows(state, key) {
  const list = state?.[key];
  return Array.isArray(list) ? list : [];
}

/** Whether an entry of a collection is a record at all: collections are not validated and may
 *  hold null or a non-object, which has no fields. */
export const isRecord = (r) => r !== null && typeof r === 'object';

/** A field of a record; anything that is no record has no fields. */
export function field(record, name) {
  return isRecord(record) ? record[name] : undefined;
}

function openingOf(list, id) {
  const record = list.find((r) => matches(field(r, 'id'), id));
  return n0(field(record, 'openingStock'));
}

function over(state, key, refField, id) {
  return rows(state, key).filter((r) => matches(field(r, refField), id));
}

function paymentsOf(state, type, id) {
  return over(state, 'payments', 'partyId', id).filter((p) => field(p, 'type') === type);
}

// What a sale or purchase leaves owed: total − paid as plain arithmetic, so a record whose total
// or paid is missing (or no number) adds 0, rather than counting its whole total as owed.
export const owed = (r) => n0(field(r, 'total') - field(r, 'paid'));
const get = (name) => (r) => field(r, name);

// ---------------------------------------------------------------------------
// Reference definitions: one scan of the collections per call.

/** Opening stock + purchased qty − raw used in batches, for a material id. */
export function rawStock(state, id) {
  return (
    openingOf(rows(state, 'materials'), id) +
    sum(over(state, 'purchases', 'materialId', id), get('qty')) -
    sum(over(state, 'production', 'materialId', id), get('rawUsed'))
  );
}

/** Opening stock + produced qty − sold qty, for a product id. */
export function productStock(state, id) {
  return (
    openingOf(rows(state, 'products'), id) +
    sum(over(state, 'production', 'productId', id), get('producedQty')) -
    sum(over(state, 'sales', 'productId', id), get('qty'))
  );
}

/** Unpaid sale totals − customer payments, for a customer id. */
export function customerDue(state, id) {
  return (
    sum(over(state, 'sales', 'customerId', id), owed) -
    sum(paymentsOf(state, 'customer', id), get('amount'))
  );
}

/** Unpaid purchase totals − supplier payments, for a supplier id. */
export function supplierDue(state, id) {
  return (
    sum(over(state, 'purchases', 'supplierId', id), owed) -
    sum(paymentsOf(state, 'supplier', id), get('amount'))
  );
}

/** Σ qty×rate / Σ qty over a material's purchases, the divisor at least 1;
 *  0 without purchases. The stored `total` is not used. */
export function avgPurchaseRate(state, id) {
  const bought = over(state, 'purchases', 'materialId', id);
  if (bought.length === 0) return 0;
  const value = sum(bought, (p) => n0(field(p, 'qty')) * n0(field(p, 'rate')));
  return value / Math.max(1, sum(bought, get('qty')));
}

// ---------------------------------------------------------------------------
// One-pass snapshot for a draw.

/** Per-id sums, each exact (see `sum`): a value can be added and taken away again. */
export class Sums {
  constructor() {
    this.map = new Map();
  }
  add(ref, value, sign = 1) {
    const key = refKey(ref);
    if (key === undefined) return;
    let total = this.map.get(key);
    if (!total) this.map.set(key, (total = new ExactSum()));
    if (sign > 0) total.add(n0(value));
    else total.remove(n0(value));
  }
  remove(ref, value) {
    this.add(ref, value, -1);
  }
  of(id) {
    const key = refKey(id);
    const total = key === undefined ? undefined : this.map.get(key);
    return total ? total.value() : 0;
  }
  /** Each key with its total. */
  *entries() {
    for (const [key, total] of this.map) yield [key, total.value()];
  }
}

/** The `openingStock` of the record with an id, for every id of a collection. */
export function openings(list) {
  const map = new Map();
  for (const r of list) {
    const key = refKey(field(r, 'id'));
    // The first record with an id is the one a lookup by that id finds.
    if (key !== undefined && !map.has(key)) map.set(key, n0(field(r, 'openingStock')));
  }
  return (id) => {
    const key = refKey(id);
    return key === undefined ? 0 : (map.get(key) ?? 0);
  };
}

/** The key of the sums that run over a whole collection. */
export const ALL = 'all';

/**
 * What each record of the collections that figures count adds to the document's sums: calls
 * `add(sum, key, value)` for each. Opening stocks are read from the (small) item lists instead.
 */
export const COUNTED = {
  purchases(p, add) {
    const material = field(p, 'materialId');
    add('bought', material, field(p, 'qty'));
    add('boughtValue', material, n0(field(p, 'qty')) * n0(field(p, 'rate')));
    add('owedSupplier', field(p, 'supplierId'), owed(p));
    add('purchases', ALL, field(p, 'total'));
  },
  production(b, add) {
    add('used', field(b, 'materialId'), field(b, 'rawUsed'));
    add('produced', field(b, 'productId'), field(b, 'producedQty'));
    // Only a text date can be today; refKey drops the rest, as the comparison with today would.
    add('producedOn', typeof field(b, 'date') === 'string' ? field(b, 'date') : undefined, field(b, 'producedQty'));
  },
  sales(s, add) {
    add('sold', field(s, 'productId'), field(s, 'qty'));
    add('owedCustomer', field(s, 'customerId'), owed(s));
    add('sales', ALL, field(s, 'total'));
  },
  payments(p, add) {
    const type = field(p, 'type');
    if (type === 'customer') add('paidByCustomers', field(p, 'partyId'), field(p, 'amount'));
    else if (type === 'supplier') add('paidToSuppliers', field(p, 'partyId'), field(p, 'amount'));
  },
  expenses(x, add) {
    add('expenses', ALL, field(x, 'amount'));
  },
  waste(w, add) {
    add('waste', ALL, field(w, 'qty'));
  },
};

/** The named per-key sums that COUNTED fills. */
export class Tally {
  constructor() {
    this.sums = new Map();
  }
  add(name, key, value, sign = 1) {
    let sums = this.sums.get(name);
    if (!sums) this.sums.set(name, (sums = new Sums()));
    sums.add(key, value, sign);
  }
  of(name, key) {
    const sums = this.sums.get(name);
    return sums ? sums.of(key) : 0;
  }
}

/** A tally of every counted record of a document. */
export function tallyOf(state) {
  const tally = new Tally();
  const add = (name, key, value) => tally.add(name, key, value);
  for (const [key, count] of Object.entries(COUNTED)) {
    for (const r of rows(state, key)) count(r, add);
  }
  return tally;
}

/**
 * The figures of a document from its tally: the per-id figures, the totals of whole collections
 * and the production of a day. Opening stocks come from the item lists as they are now.
 * @param {object} state
 * @param {Tally} tally
 */
export function figuresFrom(state, tally) {
  const materialOpening = openings(rows(state, 'materials'));
  const productOpening = openings(rows(state, 'products'));
  const of = (name) => (id) => tally.of(name, id);
  const bought = of('bought');
  return {
    rawStock: (id) => materialOpening(id) + bought(id) - tally.of('used', id),
    productStock: (id) => productOpening(id) + tally.of('produced', id) - tally.of('sold', id),
    customerDue: (id) => tally.of('owedCustomer', id) - tally.of('paidByCustomers', id),
    supplierDue: (id) => tally.of('owedSupplier', id) - tally.of('paidToSuppliers', id),
    // Without purchases both sums are 0, and 0 / 1 gives the 0 the definition asks.
    avgPurchaseRate: (id) => tally.of('boughtValue', id) / Math.max(1, bought(id)),
    /** The total of a whole collection: 'sales', 'purchases' (their `total`), 'expenses'
     *  (`amount`), 'waste' (`qty`). */
    total: (name) => tally.of(name, ALL),
    /** The good quantity of the batches dated `day`. */
    producedOn: (day) => tally.of('producedOn', day),
  };
}

/**
 * The per-id figures of a document, from one pass over each collection.
 * Answers equal `rawStock(state, id)` and the other per-id functions exactly.
 * Build one per draw; it does not follow later changes of the document.
 * @param {object} state
 * @returns {{rawStock(id: string): number, productStock(id: string): number,
 *   customerDue(id: string): number, supplierDue(id: string): number,
 *   avgPurchaseRate(id: string): number, total(name: string): number,
 *   producedOn(day: string): number}}
 */
export function figuresOf(state) {
  return figuresFrom(state, tallyOf(state));
}

// ---------------------------------------------------------------------------
// Page figures.

/**
 * The status panel's figures. `low` counts materials and products whose stock
 * is at or below their own `minStock`, or at or below the setting `lowRaw` /
 * `lowProduct` where `minStock` is 0, empty or missing (an empty setting
 * counts as 0).
 * @param {object} state
 * @param {number} [now]
 * @param {ReturnType<typeof figuresOf>} [figs]  the draw's snapshot, if built
 * @returns {{finished: number, raw: number, sales: number, expenses: number,
 *   todayProduction: number, low: number}}
 */
export function statusFigures(state, now = Date.now(), figs = figuresOf(state)) {
  const settings = state?.settings ?? {};
  const isLow = (stock, record, fallback) => {
    const own = num(field(record, 'minStock'));
    return stock <= (own === 0 ? num(settings[fallback]) : own);
  };
  let low = 0;
  for (const m of rows(state, 'materials')) {
    if (isLow(figs.rawStock(field(m, 'id')), m, 'lowRaw')) low++;
  }
  for (const p of rows(state, 'products')) {
    if (isLow(figs.productStock(field(p, 'id')), p, 'lowProduct')) low++;
  }
  return {
    finished: sum(rows(state, 'products'), (p) => figs.productStock(field(p, 'id'))),
    raw: sum(rows(state, 'materials'), (m) => figs.rawStock(field(m, 'id'))),
    sales: figs.total('sales'),
    expenses: figs.total('expenses'),
    todayProduction: figs.producedOn(today(now)),
    low,
  };
}

/** How many recent batches the dashboard lists. */
export const RECENT_BATCHES = 6;

/**
 * Everything the dashboard shows. `lowStock` uses each item's own `minStock`
 * alone (0 or empty lists an item only at stock 0 or less): materials first,
 * then products, each in collection order. `recentProduction` is the first
 * six batches of the collection, the most recently added.
 * @param {object} state
 * @param {number} [now]
 * @param {ReturnType<typeof figuresOf>} [figs]  the draw's snapshot, if built
 * @returns {{todayProduction: number, finishedStock: number, rawValue: number,
 *   waste: number, sales: number, purchases: number, expenses: number,
 *   cashResult: number, customersDue: number, suppliersDue: number,
 *   counts: {products: number, materials: number, sales: number, expenses: number},
 *   lowStock: {kind: 'material'|'product', record: object, stock: number}[],
 *   recentProduction: object[]}}
 */
export function dashboardFigures(state, now = Date.now(), figs = figuresOf(state)) {
  const materials = rows(state, 'materials');
  const products = rows(state, 'products');
  const idOf = get('id');

  const lowStock = [];
  for (const record of materials) {
    const stock = figs.rawStock(idOf(record));
    if (stock <= num(field(record, 'minStock'))) lowStock.push({ kind: 'material', record, stock });
  }
  for (const record of products) {
    const stock = figs.productStock(idOf(record));
    if (stock <= num(field(record, 'minStock'))) lowStock.push({ kind: 'product', record, stock });
  }

  const sales = figs.total('sales');
  const purchases = figs.total('purchases');
  const expenses = figs.total('expenses');
  return {
    todayProduction: figs.producedOn(today(now)),
    finishedStock: sum(products, (p) => figs.productStock(idOf(p))),
    rawValue: sum(materials, (m) => figs.rawStock(idOf(m)) * figs.avgPurchaseRate(idOf(m))),
    waste: figs.total('waste'),
    sales,
    purchases,
    expenses,
    cashResult: sales - purchases - expenses,
    customersDue: sum(rows(state, 'customers'), (c) => figs.customerDue(idOf(c))),
    suppliersDue: sum(rows(state, 'suppliers'), (s) => figs.supplierDue(idOf(s))),
    counts: {
      products: products.length,
      materials: materials.length,
      sales: rows(state, 'sales').length,
      expenses: rows(state, 'expenses').length,
    },
    lowStock,
    recentProduction: rows(state, 'production').slice(0, RECENT_BATCHES),
  };
}

/**
 * Every product's stock from one pass over the batches and the sales: what `productStock` gives
 * for each id, for a form that asks for many products at once.
 * @param {object} state
 * @returns {(id: string) => number}
 */
export function productStocks(state) {
  const opening = openings(rows(state, 'products'));
  const produced = new Sums();
  const sold = new Sums();
  for (const b of rows(state, 'production')) produced.add(field(b, 'productId'), field(b, 'producedQty'));
  for (const s of rows(state, 'sales')) sold.add(field(s, 'productId'), field(s, 'qty'));
  return (id) => opening(id) + produced.of(id) - sold.of(id);
}
