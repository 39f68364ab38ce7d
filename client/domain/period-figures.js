// Figures over a period of time, from one pass over each collection: the report's totals over the
// records dated in the period, every product's stock at its start and end, every party's balance
// at its end, an estimated profit, the same figures by month and by day for the charts and the
// CSV, and the largest customers and products. Pure: the caller passes the period ({from, to},
// both bounds inclusive, empty for none) and today's date (year-month-day).
//
// Flows (sales, production, the charts, the top lists) count the records dated in the period.
// Balances at a date count every record dated up to it, and an undated record as one of the
// earliest: before any start, never after an end. Without bounds every record counts, and the
// figures equal the whole-document figures of `figures.js` to the last bit.
import { field, n0, openings, owed, refKey, rows, Sums } from './figures.js';
import { addDays, inPeriod, monthBounds } from './period.js';

/** How many customers and products the top lists hold. */
export const TOP = 10;
/** How many products the production chart stacks apart; the rest stack as one. */
export const CHART_PRODUCTS = 6;
/** Months charted for all time: the twelve ending with the current month. */
export const ALL_TIME_MONTHS = 12;

const BEFORE = -1;
const IN = 0;
const AFTER = 1;

const ISO_DATE = /^\d{4}-\d{2}-\d{2}$/;
const isDated = (date) => date !== undefined && date !== null && date !== '';
const dayOf = (date) => (typeof date === 'string' && ISO_DATE.test(date) ? date : undefined);

/** The period with its bounds in order: a start after the end is taken as the end. */
export function orderedPeriod(period) {
  const from = period?.from || '';
  const to = period?.to || '';
  const preset = period?.preset ?? (from || to ? 'custom' : 'all');
  return from && to && from > to ? { preset, from: to, to: from } : { preset, from, to };
}

// Where a record's date lies against the period.
function placer(period) {
  if (!period.from && !period.to) return () => IN;
  return (date) => {
    if (inPeriod(date, period)) return IN;
    return period.to && isDated(date) && String(date) > period.to ? AFTER : BEFORE;
  };
}

// ---------------------------------------------------------------------------------------------
// Months and days.

/** The months from the month of `from` to the month of `to` (dates), as year-month texts. */
export function monthKeys(from, to) {
  const keys = [];
  if (!dayOf(from) || !dayOf(to)) return keys;
  const last = to.slice(0, 7);
  for (let first = monthBounds(from).from; first.slice(0, 7) <= last; first = monthBounds(first, 1).from) {
    keys.push(first.slice(0, 7));
  }
  return keys;
}

/** The days from `from` to `to`, both included. */
export function dayKeys(from, to) {
  const keys = [];
  if (!dayOf(from) || !dayOf(to)) return keys;
  for (let day = from; day <= to; day = addDays(day, 1)) keys.push(day);
  return keys;
}

/** Whether the days `from` to `to` make less than two months: the day after `to` comes before
 *  the same day two months after `from` (the month's last day where it has no such day). */
export function underTwoMonths(from, to) {
  const target = monthBounds(from, 2);
  const day = Math.min(Number(from.slice(8, 10)), Number(target.to.slice(8, 10)));
  return addDays(to, 1) < `${target.from.slice(0, 8)}${String(day).padStart(2, '0')}`;
}

// The days a period stands for: an open side ends at the first (or last) date of its records,
// and on the right never before today.
function daysOf(period, today, first, last) {
  const to = period.to || [today, last, period.from].filter(Boolean).sort().pop();
  const from = period.from || (first && first < to ? first : to);
  return { from, to };
}

/**
 * The days a chart of the period spans and whether it goes by month or by day. All time is the
 * twelve months ending with the current month. An open side of a period ends at the first (or
 * last) date of its records, and on the right never before today; under two months go by day.
 * @param {{from: string, to: string}} period  ordered
 * @param {string} today
 * @param {{first?: string, last?: string}} dated  the first and last date of the records in it
 */
export function chartSpan(period, today, { first, last } = {}) {
  if (!period.from && !period.to) {
    return { by: 'month', from: monthBounds(today, 1 - ALL_TIME_MONTHS).from, to: monthBounds(today).to };
  }
  const { from, to } = daysOf(period, today, first, last);
  return { by: underTwoMonths(from, to) ? 'day' : 'month', from, to };
}

// ---------------------------------------------------------------------------------------------
// The cost of a batch's raw material.

/**
 * The cost of the raw material a batch used: `rawUsed` × the material's average purchase rate
 * (Σ qty × rate ÷ Σ qty, the divisor at least 1) over its purchases dated on or before the
 * batch's date. Without such a purchase, or for an undated batch, the average over all its
 * purchases (`avgPurchaseRate`), where undated purchases count too.
 * @param {object} state
 * @returns {(batch: object) => number}
 */
export function batchCost(state) {
  const all = new Map(); // material → {qty, value} over all purchases
  const dated = new Map(); // material → [date, qty, value][]
  for (const p of rows(state, 'purchases')) {
    const key = refKey(field(p, 'materialId'));
    if (key === undefined) continue;
    const qty = n0(field(p, 'qty'));
    const value = qty * n0(field(p, 'rate'));
    const sums = all.get(key) ?? { qty: 0, value: 0 };
    sums.qty += qty;
    sums.value += value;
    all.set(key, sums);
    const date = field(p, 'date');
    if (isDated(date)) {
      if (!dated.has(key)) dated.set(key, []);
      dated.get(key).push([String(date), qty, value]);
    }
  }
  // Per material: its dated purchases in date order, with running sums.
  const running = new Map();
  for (const [key, list] of dated) {
    list.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
    let qty = 0;
    let value = 0;
    running.set(key, {
      dates: list.map((p) => p[0]),
      qty: list.map((p) => (qty += p[1])),
      value: list.map((p) => (value += p[2])),
    });
  }
  const average = (key) => {
    const sums = all.get(key);
    return sums ? sums.value / Math.max(1, sums.qty) : 0;
  };
  const rateOn = (key, date) => {
    const r = running.get(key);
    if (!r || !isDated(date)) return average(key);
    // The last purchase dated on or before the day.
    let lo = 0;
    let hi = r.dates.length;
    const day = String(date);
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (r.dates[mid] <= day) lo = mid + 1;
      else hi = mid;
    }
    return lo === 0 ? average(key) : r.value[lo - 1] / Math.max(1, r.qty[lo - 1]);
  };
  return (batch) => {
    const key = refKey(field(batch, 'materialId'));
    const used = n0(field(batch, 'rawUsed'));
    return key === undefined || used === 0 ? 0 : used * rateOn(key, field(batch, 'date'));
  };
}

// ---------------------------------------------------------------------------------------------
// One pass.

// The flows of one month (or day).
function newBucket() {
  return {
    sales: 0,
    salesVat: 0, // the output VAT inside the sales
    purchases: 0,
    expenses: 0,
    rawCost: 0,
    production: 0,
    rejects: 0,
    waste: 0,
    recycled: 0,
    products: new Map(), // good quantity by product key ('' for a batch without a product)
  };
}
const EMPTY = Object.freeze({ ...newBucket(), products: new Map() });

/**
 * Flows by month, and by the chart's unit (the month again, or the day), of dated records; also
 * the first and last of their dates. `at(date)` picks the buckets of a date (false for a date
 * that is no year-month-day), then `add(flow, value)` adds to both.
 */
function bucketsBy(unit) {
  const months = new Map();
  const charted = unit === 'day' ? new Map() : months;
  const b = {
    months,
    charted,
    first: undefined,
    last: undefined,
    month: EMPTY,
    chart: EMPTY,
    day: undefined, // the day of `month` and `chart`
    at(date) {
      // Collections are kept newest first: most records share the day of the one before.
      if (date === b.day && date !== undefined) return true;
      const day = dayOf(date);
      if (day === undefined) return false;
      b.day = day;
      if (b.first === undefined || day < b.first) b.first = day;
      if (b.last === undefined || day > b.last) b.last = day;
      const key = day.slice(0, 7);
      b.month = months.get(key);
      if (!b.month) months.set(key, (b.month = newBucket()));
      if (charted === months) {
        b.chart = b.month;
      } else {
        b.chart = charted.get(day);
        if (!b.chart) charted.set(day, (b.chart = newBucket()));
      }
      return true;
    },
    add(flow, value) {
      b.month[flow] += value;
      if (b.chart !== b.month) b.chart[flow] += value;
    },
  };
  return b;
}

// The first and last date of the dated records in a period whose one side is open, for the
// days its chart spans; a pass over the dates alone.
function datedRange(state, period) {
  let first;
  let last;
  for (const key of ['sales', 'purchases', 'expenses', 'production', 'waste']) {
    for (const r of rows(state, key)) {
      const day = dayOf(field(r, 'date'));
      if (day === undefined || !inPeriod(day, period)) continue;
      if (first === undefined || day < first) first = day;
      if (last === undefined || day > last) last = day;
    }
  }
  return { first, last };
}

// Names of referenced records: the record's own name, else the name copy on the newest record
// of `collection` that refers to it (collections are newest first), else the id. Looked up only
// for the few ids a chart names.
function namer(state, own, collection, refField, copyField) {
  const names = new Map();
  for (const r of rows(state, own)) {
    const key = refKey(field(r, 'id'));
    if (key !== undefined && !names.has(key)) names.set(key, field(r, 'name'));
  }
  return (key) => {
    let name = names.get(key);
    if (!names.has(key)) {
      const copy = rows(state, collection).find((r) => refKey(field(r, refField)) === key && isDated(field(r, copyField)));
      name = field(copy, copyField);
    }
    return isDated(name) ? String(name) : key;
  };
}

function topOf(sums, nameOf, n = TOP) {
  return [...sums.entries()]
    .filter(([, value]) => value > 0)
    .sort((a, b) => b[1] - a[1])
    .slice(0, n)
    .map(([id, value]) => ({ id, name: nameOf(id), value }));
}

const rejectRate = (b) => {
  const made = b.production + b.rejects;
  return made > 0 ? (100 * b.rejects) / made : 0;
};

/**
 * Everything the reports page shows for a period, from one pass over each collection it reads.
 * @param {object} state
 * @param {{preset?: string, from?: string, to?: string}} period
 * @param {string} today  year-month-day
 */
export function periodReport(state, period, today) {
  const p = orderedPeriod(period);
  const place = placer(p);
  const halfOpen = Boolean(p.from) !== Boolean(p.to);
  const span = chartSpan(p, today, halfOpen ? datedRange(state, p) : {});
  const at = bucketsBy(span.by);
  const costOf = batchCost(state);

  let production = 0;
  let rejects = 0;
  let rawCost = 0;
  const producedBefore = new Sums();
  const produced = new Sums();
  for (const b of rows(state, 'production')) {
    const where = place(field(b, 'date'));
    const good = n0(field(b, 'producedQty'));
    if (where === BEFORE) producedBefore.add(field(b, 'productId'), good);
    if (where !== IN) continue;
    const rejected = n0(field(b, 'rejectQty'));
    const cost = costOf(b);
    production += good;
    rejects += rejected;
    rawCost += cost;
    produced.add(field(b, 'productId'), good);
    if (at.at(field(b, 'date'))) {
      at.add('production', good);
      at.add('rejects', rejected);
      at.add('rawCost', cost);
      const key = refKey(field(b, 'productId')) ?? '';
      at.chart.products.set(key, (at.chart.products.get(key) ?? 0) + good);
    }
  }

  let sales = 0;
  let outputVat = 0;
  const soldBefore = new Sums();
  const sold = new Sums();
  const owedCustomer = new Sums();
  const byCustomer = new Sums();
  for (const s of rows(state, 'sales')) {
    const where = place(field(s, 'date'));
    if (where === AFTER) continue;
    owedCustomer.add(field(s, 'customerId'), owed(s));
    const qty = n0(field(s, 'qty'));
    if (where === BEFORE) {
      soldBefore.add(field(s, 'productId'), qty);
      continue;
    }
    const total = n0(field(s, 'total'));
    const vat = n0(field(s, 'vat'));
    sales += total;
    outputVat += vat;
    sold.add(field(s, 'productId'), qty);
    byCustomer.add(field(s, 'customerId'), total);
    if (at.at(field(s, 'date'))) {
      at.add('sales', total);
      at.add('salesVat', vat);
    }
  }

  let purchases = 0;
  let inputVat = 0;
  const owedSupplier = new Sums();
  for (const pu of rows(state, 'purchases')) {
    const where = place(field(pu, 'date'));
    if (where === AFTER) continue;
    owedSupplier.add(field(pu, 'supplierId'), owed(pu));
    if (where !== IN) continue;
    const total = n0(field(pu, 'total'));
    purchases += total;
    inputVat += n0(field(pu, 'vat'));
    if (at.at(field(pu, 'date'))) at.add('purchases', total);
  }

  let expenses = 0;
  for (const x of rows(state, 'expenses')) {
    if (place(field(x, 'date')) !== IN) continue;
    const amount = n0(field(x, 'amount'));
    expenses += amount;
    if (at.at(field(x, 'date'))) at.add('expenses', amount);
  }

  let waste = 0;
  let recycled = 0;
  for (const w of rows(state, 'waste')) {
    if (place(field(w, 'date')) !== IN) continue;
    const qty = n0(field(w, 'qty'));
    const back = n0(field(w, 'recycledQty'));
    waste += qty;
    recycled += back;
    if (at.at(field(w, 'date'))) {
      at.add('waste', qty);
      at.add('recycled', back);
    }
  }

  const paidByCustomers = new Sums();
  const paidToSuppliers = new Sums();
  for (const pay of rows(state, 'payments')) {
    if (place(field(pay, 'date')) === AFTER) continue;
    const type = field(pay, 'type');
    if (type === 'customer') paidByCustomers.add(field(pay, 'partyId'), field(pay, 'amount'));
    else if (type === 'supplier') paidToSuppliers.add(field(pay, 'partyId'), field(pay, 'amount'));
  }

  const openingStock = openings(rows(state, 'products'));
  const openingOf = (id) => openingStock(id) + producedBefore.of(id) - soldBefore.of(id);
  const productName = namer(state, 'products', 'sales', 'productId', 'product');
  const batchProductName = namer(state, 'products', 'production', 'productId', 'product');
  const customerName = namer(state, 'customers', 'sales', 'customerId', 'customer');
  const csv = daysOf(p, today, at.first, at.last);
  return {
    period: p,
    sales,
    purchases,
    expenses,
    cashResult: sales - purchases - expenses,
    production,
    rejects,
    waste,
    recycled,
    rawCost,
    // VAT collected on sales is owed to the state, not earned: the profit counts sales without it.
    outputVat,
    inputVat,
    payableVat: outputVat - inputVat,
    profit: sales - outputVat - rawCost - expenses,
    openingOf,
    producedOf: (id) => produced.of(id),
    soldOf: (id) => sold.of(id),
    closingOf: (id) => openingOf(id) + produced.of(id) - sold.of(id),
    customerDueAt: (id) => owedCustomer.of(id) - paidByCustomers.of(id),
    supplierDueAt: (id) => owedSupplier.of(id) - paidToSuppliers.of(id),
    chart: chartSeries(at.charted, span, batchProductName),
    months: monthRows(at.months, monthKeys(csv.from, csv.to)),
    topCustomers: topOf(byCustomer, customerName),
    topProducts: topOf(sold, productName),
  };
}

function monthRows(months, keys) {
  return keys.map((month) => {
    const b = months.get(month) ?? EMPTY;
    return {
      month,
      sales: b.sales,
      purchases: b.purchases,
      expenses: b.expenses,
      cashResult: b.sales - b.purchases - b.expenses,
      profit: b.sales - b.salesVat - b.rawCost - b.expenses,
      production: b.production,
      rejects: b.rejects,
      waste: b.waste,
      recycled: b.recycled,
    };
  });
}

function chartSeries(charted, span, productName) {
  const keys = span.by === 'day' ? dayKeys(span.from, span.to) : monthKeys(span.from, span.to);
  const buckets = keys.map((k) => charted.get(k) ?? EMPTY);
  const col = (f) => buckets.map(f);

  // The products that made the most over the span, each stacked apart; the rest as one.
  const made = new Map();
  for (const b of buckets) for (const [key, q] of b.products) made.set(key, (made.get(key) ?? 0) + q);
  const apart = [...made]
    .filter(([key, q]) => key !== '' && q > 0)
    .sort((a, b) => b[1] - a[1])
    .slice(0, CHART_PRODUCTS)
    .map(([key]) => key);
  const products = apart.map((key) => ({
    id: key,
    name: productName(key),
    values: col((b) => b.products.get(key) ?? 0),
  }));
  const isApart = new Set(apart);
  const rest = col((b) => {
    let q = 0;
    for (const [key, v] of b.products) if (!isApart.has(key)) q += v;
    return q;
  });
  if (rest.some((v) => v !== 0)) products.push({ id: null, name: null, values: rest });

  return {
    ...span,
    keys,
    sales: col((b) => b.sales),
    purchases: col((b) => b.purchases),
    expenses: col((b) => b.expenses),
    cashResult: col((b) => b.sales - b.purchases - b.expenses),
    production: col((b) => b.production),
    rejects: col((b) => b.rejects),
    rejectRate: col(rejectRate),
    waste: col((b) => b.waste),
    recycled: col((b) => b.recycled),
    products,
  };
}

/** The header of the monthly CSV, in column order. */
export const MONTHLY_CSV_HEADER = Object.freeze([
  'মাস',
  'বিক্রয়',
  'ক্রয়',
  'খরচ',
  'ক্যাশ ফলাফল',
  'আনুমানিক লাভ',
  'উৎপাদন',
  'রিজেক্ট',
  'বর্জ্য',
  'রিসাইকেল',
]);

// A sum as the CSV writes it: to two decimals at most, as the page shows it, so that the noise
// of adding binary fractions (0.1 + 0.2) does not reach the spreadsheet.
const plain = (x) => Number(x.toFixed(2));

/** The monthly CSV's rows: the month as year-month, then the plain numbers. */
export function monthlyCsvRows(months) {
  return months.map((m) => [
    m.month,
    ...[m.sales, m.purchases, m.expenses, m.cashResult, m.profit, m.production, m.rejects, m.waste, m.recycled].map(plain),
  ]);
}

/** How many days the dashboard's chart shows. */
export const RECENT_DAYS = 30;

/** The `count` days ending with `today`. */
export function recentDayKeys(today, count = RECENT_DAYS) {
  return dayKeys(addDays(today, 1 - count), today);
}

/**
 * Sales (by `total`) and good production of each of the `count` days ending with `today`, from
 * one pass over the sales and the batches: the dashboard's chart.
 */
export function recentDays(state, today, count = RECENT_DAYS) {
  const keys = recentDayKeys(today, count);
  const [from, to] = [keys[0], keys[keys.length - 1]];
  const at = new Map(keys.map((k, i) => [k, i]));
  // The days compare as text first: most records lie outside them, and a comparison costs less
  // than a lookup.
  const index = (r) => {
    const date = field(r, 'date');
    return typeof date === 'string' && date >= from && date <= to ? at.get(date) : undefined;
  };
  const sales = keys.map(() => 0);
  const production = keys.map(() => 0);
  for (const s of rows(state, 'sales')) {
    const i = index(s);
    if (i !== undefined) sales[i] += n0(field(s, 'total'));
  }
  for (const b of rows(state, 'production')) {
    const i = index(b);
    if (i !== undefined) production[i] += n0(field(b, 'producedQty'));
  }
  return { keys, sales, production };
}
