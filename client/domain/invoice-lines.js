// The figures of an invoice of several lines: each line's value, discount, VAT and total to the
// poisha, the lines that make up one invoice, the invoice's totals and the amount paid spread over
// its lines. Sales and purchases alike: a supplier bill is an invoice of purchase lines.
// Pure: the records come in, numbers and lists go out.
import { n0, isRecord, refKey } from './figures.js';

/**
 * An amount in whole poisha, rounded to the nearest poisha with halves away from zero. The amount
 * is first read to fifteen significant digits, so that the noise of binary arithmetic (3 × 0.1 is
 * 0.30000000000000004, 1.115 may come out as 1.1149999999999998) does not decide a half.
 * Text that is no number counts as 0.
 * @param {*} amount  taka
 * @returns {number}  poisha, a whole number
 */
export function toPoisha(amount) {
  const x = n0(amount);
  if (!Number.isFinite(x) || x === 0) return 0;
  const abs = Math.abs(x);
  // Far below half a poisha; and a number this small would be written in exponent form.
  if (abs < 1e-6) return 0;
  // Past fifteen digits the text would turn exponential; a poisha there is below the precision.
  const poisha = abs >= 1e13 ? Math.round(abs * 100) : Math.round(Number(`${Number(abs.toPrecision(15))}e2`));
  return x < 0 ? -poisha : poisha;
}

/** An amount rounded to the poisha, in taka. */
export function roundPoisha(amount) {
  const p = toPoisha(amount);
  return p === 0 ? 0 : p / 100;
}

/**
 * One line's figures. `vat` = (qty × rate − discount) × vatRate / 100 and `total` = qty × rate −
 * discount + vat, each rounded to the poisha; `value` (qty × rate) and `net` (value − discount)
 * are rounded for display and sums. A line without discount and VAT totals qty × rate.
 * Purchases have no discount: leave it out.
 * @param {{qty?: *, rate?: *, discount?: *, vatRate?: *}} line
 * @returns {{value: number, discount: number, net: number, vatRate: number, vat: number, total: number}}
 */
export function lineFigures(line) {
  const gross = n0(line?.qty) * n0(line?.rate);
  const discount = n0(line?.discount);
  const vatRate = n0(line?.vatRate);
  const vat = roundPoisha(((gross - discount) * vatRate) / 100);
  return {
    value: roundPoisha(gross),
    discount,
    net: roundPoisha(gross - discount),
    vatRate,
    vat,
    total: roundPoisha(gross - discount + vat),
  };
}

/** The fields that tie the lines of one invoice together: the party's reference (its name copy
 *  where the line has no reference) by collection. */
export const PARTY = Object.freeze({
  sales: { ref: 'customerId', name: 'customer' },
  purchases: { ref: 'supplierId', name: 'supplier' },
});

const text = (v) => (v === undefined || v === null ? '' : String(v));

/**
 * What the lines of one invoice share: the invoice number, the party and the date. Records that
 * share a number but differ in party or date are invoices of their own.
 * @param {object} record
 * @param {{ref: string, name: string}} [party]
 * @returns {string}
 */
export function invoiceKey(record, party = PARTY.sales) {
  const ref = refKey(record?.[party.ref]);
  const who = ref === undefined ? `name:${text(record?.[party.name])}` : `id:${ref}`;
  return `${text(record?.invoice)}\u0000${who}\u0000${text(record?.date)}`;
}

/**
 * The lines of the invoice that `record` belongs to, in collection order (the invoice's line
 * order: a saved invoice's lines stand together, first line first). `record` itself is one of
 * them when it is in the list.
 * @param {object[]} list  the sales or purchases
 * @param {object} record
 * @param {{ref: string, name: string}} [party]
 * @returns {object[]}
 */
export function invoiceLines(list, record, party = PARTY.sales) {
  if (!isRecord(record)) return [];
  const number = text(record.invoice);
  const key = invoiceKey(record, party);
  const lines = [];
  for (const r of Array.isArray(list) ? list : []) {
    // The number first: one comparison of text for nearly every record of a large collection.
    if (isRecord(r) && text(r.invoice) === number && invoiceKey(r, party) === key) lines.push(r);
  }
  return lines;
}

/**
 * Every invoice of a collection: its lines in collection order, invoices in the order of their
 * first line.
 * @param {object[]} list
 * @param {{ref: string, name: string}} [party]
 * @returns {object[][]}
 */
export function groupInvoices(list, party = PARTY.sales) {
  const groups = new Map();
  for (const r of Array.isArray(list) ? list : []) {
    if (!isRecord(r)) continue;
    const key = invoiceKey(r, party);
    const lines = groups.get(key);
    if (lines) lines.push(r);
    else groups.set(key, [r]);
  }
  return [...groups.values()];
}

/**
 * The totals of an invoice's lines as stored, added in whole poisha: value (qty × rate), discount,
 * VAT, total (what the party owes), paid and due (total − paid).
 * @param {object[]} lines
 * @returns {{value: number, discount: number, net: number, vat: number, total: number, paid: number, due: number}}
 */
export function invoiceTotals(lines) {
  let value = 0;
  let discount = 0;
  let vat = 0;
  let total = 0;
  let paid = 0;
  for (const l of lines || []) {
    if (!isRecord(l)) continue;
    value += toPoisha(n0(l.qty) * n0(l.rate));
    discount += toPoisha(l.discount);
    vat += toPoisha(l.vat);
    total += toPoisha(l.total);
    paid += toPoisha(l.paid);
  }
  const taka = (p) => (p === 0 ? 0 : p / 100);
  return {
    value: taka(value),
    discount: taka(discount),
    net: taka(value - discount),
    vat: taka(vat),
    total: taka(total),
    paid: taka(paid),
    due: taka(total - paid),
  };
}

/**
 * The amount paid on an invoice, spread over its lines in line order: each line takes up to its
 * own total, the last line takes whatever is left, so that an overpayment stays on the invoice as
 * the party's credit. A refund (a negative amount on a return) is spread the same way over the
 * negative totals. Worked in whole poisha.
 * @param {number[]} totals  the lines' totals, in line order
 * @param {*} paid
 * @returns {number[]}  each line's paid amount; their sum is `paid` to the poisha
 */
export function spreadPaid(totals, paid) {
  const count = Array.isArray(totals) ? totals.length : 0;
  if (count === 0) return [];
  const sign = toPoisha(paid) < 0 ? -1 : 1;
  let left = sign * toPoisha(paid);
  const shares = totals.map((t, i) => {
    if (i === count - 1) return left;
    const take = Math.min(left, Math.max(0, sign * toPoisha(t)));
    left -= take;
    return take;
  });
  return shares.map((p) => (p === 0 ? 0 : (sign * p) / 100));
}

/**
 * The time of day at `now` as "HH:MM", 24-hour, in the zone `offset` minutes east of UTC (the
 * PC's own zone when not given): the time of issue a new invoice proposes.
 * @param {number} [now]
 * @param {number} [offset]
 * @returns {string}
 */
export function timeOfDay(now = Date.now(), offset = -new Date(now).getTimezoneOffset()) {
  return new Date(now + offset * 60000).toISOString().slice(11, 16);
}

/** The most lines one invoice takes. */
export const MAX_LINES = 100;
