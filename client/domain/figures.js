// Stock, dues, averages and totals, computed from the record collections.
// Nothing is stored: every draw computes the figures afresh. A draw builds one
// `figuresOf(state)` (one pass over each collection), asks it per id, and
// throws it away; the plain per-id functions below are the definitions it
// must equal to the last bit.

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
 * Adds `num(f(x))` over the list, in list order, starting from 0; a term that
 * is not a number adds 0.
 * @template T
 * @param {T[]} list
 * @param {(x: T) => *} f
 * @returns {number}
 */
export function sum(list, f) {
  let total = 0;
  for (const x of list) total += n0(f(x));
  return total;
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

/** Per-id running sums, added in collection order exactly as `sum` adds them. */
export class Sums {
  constructor() {
    this.map = new Map();
  }
  add(ref, value) {
    const key = refKey(ref);
    if (key === undefined) return;
    this.map.set(key, (this.map.get(key) ?? 0) + n0(value));
  }
  of(id) {
    const key = refKey(id);
    return key === undefined ? 0 : (this.map.get(key) ?? 0);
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

/**
 * The per-id figures of a document, from one pass over each collection.
 * Answers equal `rawStock(state, id)` and the other per-id functions exactly.
 * Build one per draw; it does not follow later changes of the document.
 * @param {object} state
 * @returns {{rawStock(id: string): number, productStock(id: string): number,
 *   customerDue(id: string): number, supplierDue(id: string): number,
 *   avgPurchaseRate(id: string): number}}
 */
export function figuresOf(state) {
  const materialOpening = openings(rows(state, 'materials'));
  const productOpening = openings(rows(state, 'products'));

  const bought = new Sums(); // purchase qty by material
  const boughtValue = new Sums(); // qty × rate by material
  const owedSupplier = new Sums();
  for (const p of rows(state, 'purchases')) {
    const material = field(p, 'materialId');
    bought.add(material, field(p, 'qty'));
    boughtValue.add(material, n0(field(p, 'qty')) * n0(field(p, 'rate')));
    owedSupplier.add(field(p, 'supplierId'), owed(p));
  }

  const used = new Sums(); // raw used by material
  const produced = new Sums(); // good qty by product
  for (const b of rows(state, 'production')) {
    used.add(field(b, 'materialId'), field(b, 'rawUsed'));
    produced.add(field(b, 'productId'), field(b, 'producedQty'));
  }

  const sold = new Sums(); // qty by product
  const owedCustomer = new Sums();
  for (const s of rows(state, 'sales')) {
    sold.add(field(s, 'productId'), field(s, 'qty'));
    owedCustomer.add(field(s, 'customerId'), owed(s));
  }

  const paidByCustomers = new Sums();
  const paidToSuppliers = new Sums();
  for (const p of rows(state, 'payments')) {
    const type = field(p, 'type');
    if (type === 'customer') paidByCustomers.add(field(p, 'partyId'), field(p, 'amount'));
    else if (type === 'supplier') paidToSuppliers.add(field(p, 'partyId'), field(p, 'amount'));
  }

  return {
    rawStock: (id) => materialOpening(id) + bought.of(id) - used.of(id),
    productStock: (id) => productOpening(id) + produced.of(id) - sold.of(id),
    customerDue: (id) => owedCustomer.of(id) - paidByCustomers.of(id),
    supplierDue: (id) => owedSupplier.of(id) - paidToSuppliers.of(id),
    // Without purchases both sums are 0, and 0 / 1 gives the 0 the definition asks.
    avgPurchaseRate: (id) => boughtValue.of(id) / Math.max(1, bought.of(id)),
  };
}

// ---------------------------------------------------------------------------
// Page figures.

function todaysProduction(state, now) {
  const day = today(now);
  return sum(rows(state, 'production'), (b) =>
    field(b, 'date') === day ? field(b, 'producedQty') : 0,
  );
}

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
    sales: sum(rows(state, 'sales'), get('total')),
    expenses: sum(rows(state, 'expenses'), get('amount')),
    todayProduction: todaysProduction(state, now),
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

  const sales = sum(rows(state, 'sales'), get('total'));
  const purchases = sum(rows(state, 'purchases'), get('total'));
  const expenses = sum(rows(state, 'expenses'), get('amount'));
  return {
    todayProduction: todaysProduction(state, now),
    finishedStock: sum(products, (p) => figs.productStock(idOf(p))),
    rawValue: sum(materials, (m) => figs.rawStock(idOf(m)) * figs.avgPurchaseRate(idOf(m))),
    waste: sum(rows(state, 'waste'), get('qty')),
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
