// Goods that come back: what of an invoice is still returnable, and the lines of a return. A return
// is an invoice of sale lines of the kind "return" that name the invoice they return against;
// their quantities, discounts, VAT and totals are negative, so stock comes back and the due falls
// through the same figures as a sale. Pure: the records come in, numbers and lines go out.
import { n0, isRecord, refKey } from './figures.js';
import { lineFigures, roundPoisha, spreadPaid } from './invoice-lines.js';

/** Whether a sale line is a return; a line without a kind is a sale. */
export const isReturn = (r) => isRecord(r) && r.kind === 'return';

const text = (v) => (v === undefined || v === null ? '' : String(v));
/** Who or what a line names: its reference, or its name copy where it has none. */
const refOrName = (r, ref, name) => {
  const key = refKey(r?.[ref]);
  return key === undefined ? `name:${text(r?.[name])}` : `id:${key}`;
};

/**
 * The return lines of the collection that return against the invoice of `lines` (the same number
 * in `returnOf`, the same customer), in collection order.
 * @param {object[]} list  the sales
 * @param {object[]} lines  the lines of the original invoice
 * @returns {object[]}
 */
export function returnsAgainst(list, lines) {
  const first = lines?.[0];
  if (!isRecord(first)) return [];
  const number = text(first.invoice);
  const customer = refOrName(first, 'customerId', 'customer');
  return (Array.isArray(list) ? list : []).filter(
    (r) => isReturn(r) && text(r.returnOf) === number && refOrName(r, 'customerId', 'customer') === customer,
  );
}

/**
 * What of each line of an invoice is still returnable: sold − already returned, never below 0.
 * What came back of a product counts against the invoice's lines of that product in line order,
 * each line up to what it sold (the last such line takes any rest).
 * @param {object[]} list  the sales
 * @param {object[]} lines  the lines of the original invoice, in line order
 * @returns {{line: object, sold: number, returned: number, left: number}[]}
 */
export function returnableLines(list, lines) {
  const back = new Map();
  for (const r of returnsAgainst(list, lines)) {
    const key = refOrName(r, 'productId', 'product');
    back.set(key, (back.get(key) ?? 0) - n0(r.qty));
  }
  const lastOf = new Map();
  (lines || []).forEach((l, i) => lastOf.set(refOrName(l, 'productId', 'product'), i));
  return (lines || []).map((line, i) => {
    const key = refOrName(line, 'productId', 'product');
    const sold = n0(line.qty);
    const pool = back.get(key) ?? 0;
    const returned = lastOf.get(key) === i ? pool : Math.min(pool, Math.max(0, sold));
    back.set(key, pool - returned);
    return { line, sold, returned, left: Math.max(0, roundQty(sold - returned)) };
  });
}

// Quantities may be decimal (kilograms); keep sums free of binary noise.
const roundQty = (q) => Math.round(q * 1e6) / 1e6;

/**
 * What stands against returning `quantities` (one per row of `returnableLines`): the rows asked
 * for more than is left, the rows with a negative quantity, and whether nothing is returned.
 * @param {{left: number}[]} rows
 * @param {*[]} quantities
 * @returns {{over: number[], negative: number[], nothing: boolean}}
 */
export function returnProblems(rows, quantities) {
  const over = [];
  const negative = [];
  let any = false;
  rows.forEach((row, i) => {
    const q = n0(quantities?.[i]);
    if (q < 0) negative.push(i);
    else if (q > row.left + 1e-9) over.push(i);
    if (q > 0) any = true;
  });
  return { over, negative, nothing: !any };
}

/**
 * The lines of a return: one per row with a quantity above 0, in line order, each with the
 * product, unit, rate and VAT rate of the line it returns, the quantity negative, the line's
 * discount in proportion to the quantity (worked on what has come back so far, so that returning
 * everything in parts gives back exactly the discount), VAT and total as a line of that quantity
 * works them out, all negative. `paid` is the line's total when the money is refunded now, else 0
 * (set against the due). Head fields (number, date, customer, …) and ids are the caller's.
 * @param {{line: object, sold: number, returned: number}[]} rows
 * @param {*[]} quantities
 * @param {{refund?: boolean}} [options]
 * @returns {object[]}
 */
export function returnLines(rows, quantities, { refund = false } = {}) {
  const lines = [];
  rows.forEach((row, i) => {
    const q = n0(quantities?.[i]);
    if (!(q > 0)) return;
    const { line, sold, returned } = row;
    const discountTotal = n0(line.discount);
    const share = (k) => (sold > 0 ? roundPoisha((discountTotal * k) / sold) : 0);
    const discount = roundPoisha(share(returned + q) - share(returned));
    const f = lineFigures({ qty: q, rate: line.rate, discount, vatRate: line.vatRate });
    lines.push({
      productId: line.productId ?? null,
      product: line.product ?? '',
      unit: line.unit ?? '',
      qty: -q,
      rate: n0(line.rate),
      discount: negate(discount),
      vatRate: f.vatRate,
      vat: negate(f.vat),
      total: negate(f.total),
    });
  });
  const paid = refund ? spreadPaid(lines.map((l) => l.total), lines.reduce((s, l) => s + l.total, 0)) : lines.map(() => 0);
  return lines.map((l, i) => ({ ...l, paid: paid[i] }));
}

// −0 would be written as 0 in JSON anyway; keep it a plain 0 in memory too.
const negate = (x) => (x === 0 ? 0 : -x);
