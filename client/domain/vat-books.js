// The two VAT books of a period: every sale and return line (the sales book) and every purchase
// line (the purchase book) dated in the period, for the VAT office or the accountant.
// Pure: the document and the period ({from, to}, both bounds inclusive) come in.
import { n0, isRecord, refKey, rows } from './figures.js';
import { inPeriod } from './period.js';
import { groupInvoices, roundPoisha, PARTY } from './invoice-lines.js';

/** The header of the sales book, in column order. */
export const SALES_BOOK_HEADER = Object.freeze([
  'তারিখ', 'চালান নং', 'ক্রেতা', 'ক্রেতার বিআইএন', 'পণ্য', 'পরিমাণ', 'একক', 'মূল্য (ভ্যাট ছাড়া)', 'ভ্যাট', 'মোট',
]);

/** The header of the purchase book, in column order. */
export const PURCHASE_BOOK_HEADER = Object.freeze([
  'তারিখ', 'চালান নং', 'সাপ্লায়ার', 'সাপ্লায়ারের বিআইএন', 'কাঁচামাল', 'পরিমাণ', 'একক', 'মূল্য (ভ্যাট ছাড়া)', 'ভ্যাট', 'মোট',
]);

const text = (v) => (v === undefined || v === null ? '' : String(v));

/** The BIN of each party by id, as the party's record holds it now. */
function binsOf(state, key) {
  const bins = new Map();
  for (const r of rows(state, key)) {
    const id = refKey(r?.id);
    if (id !== undefined && !bins.has(id)) bins.set(id, text(r.bin));
  }
  return (id) => bins.get(refKey(id)) ?? '';
}

/** The lines of a collection dated in the period, a book's order: invoices by date and time,
 *  the earliest entered first among equals, each invoice's lines in line order. */
function bookLines(list, period, party) {
  const dated = list.filter((r) => isRecord(r) && inPeriod(r.date, period));
  // Collections are newest first: reversed, equal dates keep the order they were entered in.
  const invoices = groupInvoices(dated, party).reverse();
  const when = (lines) => `${text(lines[0].date)} ${text(lines[0].time)}`;
  invoices.sort((a, b) => (when(a) < when(b) ? -1 : when(a) > when(b) ? 1 : 0));
  return invoices.flat();
}

function bookRow(r, partyName, bin, item) {
  return [
    text(r.date), text(r.invoice), text(r[partyName]), bin, text(r[item]), n0(r.qty), text(r.unit),
    roundPoisha(n0(r.total) - n0(r.vat)), n0(r.vat), n0(r.total),
  ];
}

/**
 * The rows of the sales book: one per sale or return line dated in the period.
 * @param {object} state
 * @param {{from?: string, to?: string}} period
 * @returns {(string|number)[][]}
 */
export function salesBookRows(state, period) {
  const bin = binsOf(state, 'customers');
  return bookLines(rows(state, 'sales'), period, PARTY.sales).map((s) => bookRow(s, 'customer', bin(s.customerId), 'product'));
}

/**
 * The rows of the purchase book: one per purchase line dated in the period.
 * @param {object} state
 * @param {{from?: string, to?: string}} period
 * @returns {(string|number)[][]}
 */
export function purchaseBookRows(state, period) {
  const bin = binsOf(state, 'suppliers');
  return bookLines(rows(state, 'purchases'), period, PARTY.purchases).map((p) => bookRow(p, 'supplier', bin(p.supplierId), 'material'));
}

/**
 * The file name of a book: `sales-book-FROM-TO.csv` or `purchase-book-FROM-TO.csv`; an open start
 * is written "start", an open end as today.
 * @param {'sales'|'purchase'} kind
 * @param {{from?: string, to?: string}} period
 * @param {string} today
 */
export function bookName(kind, period, today) {
  return `${kind}-book-${period?.from || 'start'}-${period?.to || today}.csv`;
}
