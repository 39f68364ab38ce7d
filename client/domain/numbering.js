// Proposed invoice and batch numbers, and the test of whether a number is already in use.
// Pure: the callers hand in the records.
import { isRecord } from './figures.js';

/**
 * A number as compared for "already in use": trimmed, its trailing digits without their leading
 * zeros, so PL-0003, PL-3 and " PL-0003 " are one number, while PL-00A1 is a number of its own.
 * Empty text (and a missing value) is no number at all.
 * @param {*} text
 * @returns {string}
 */
export function numberKey(text) {
  if (text === undefined || text === null) return '';
  const t = String(text).trim();
  // By hand rather than by pattern: a proposal reads the number of every sale of the document.
  let end = t.length;
  while (end > 0 && isDigit(t.charCodeAt(end - 1))) end--;
  let first = end;
  while (first < t.length - 1 && t.charCodeAt(first) === ZERO) first++;
  return first === end ? t : t.slice(0, end) + t.slice(first);
}

const ZERO = 48;
const isDigit = (c) => c >= ZERO && c <= ZERO + 9;

/**
 * The prefix, "-" and `count` + 1 zero-padded to `width` digits (never cut); when a number in
 * `used` is that number, the next higher one that none of them is, with the same prefix and
 * padding. Numbers of another form (PL-00A1, RP-1001 under the prefix PL) never block a proposal.
 * @param {string} prefix
 * @param {number} width
 * @param {number} count  how many records the collection holds
 * @param {Iterable<*>} used  the numbers the records carry
 * @returns {string}
 */
export function proposeNumber(prefix, width, count, used) {
  const taken = new Set();
  for (const u of used) {
    const key = numberKey(u);
    if (key !== '') taken.add(key);
  }
  let n = count + 1;
  const text = (k) => `${prefix}-${String(k).padStart(width, '0')}`;
  while (taken.has(numberKey(text(n)))) n++;
  return text(n);
}

/**
 * The next invoice number of a collection: "PL-" and the count of sales plus one in four digits,
 * or the next higher number that no sale carries.
 * @param {string} prefix
 * @param {object[]} [list]  the sales or purchases
 * @returns {string}
 */
export function nextInvoice(prefix, list) {
  const records = list || [];
  return proposeNumber(prefix, 4, records.length, records.map((r) => (isRecord(r) ? r.invoice : undefined)));
}

/**
 * The first record of `list` other than the one with id `exceptId` whose `field` is the number
 * `number`, or undefined (also for an empty number).
 * @param {object[]} list
 * @param {string} field  "invoice" or "batchNo"
 * @param {*} number
 * @param {*} [exceptId]  the record being edited
 * @returns {object|undefined}
 */
export function recordWithNumber(list, field, number, exceptId) {
  const key = numberKey(number);
  if (key === '') return undefined;
  const except = exceptId === undefined || exceptId === null ? undefined : String(exceptId);
  return (list || []).find((r) => isRecord(r) && (except === undefined || String(r.id) !== except) && numberKey(r[field]) === key);
}

/**
 * The next invoice number of a collection whose invoices may have several lines: the prefix and
 * the count of its invoices (lines that share number, party and date count once) plus one, or the
 * next higher number that no line carries. Lines of another prefix (a return's "CR-" among the
 * sales) count as invoices all the same when they are in `list`: hand in the lines to count.
 * @param {string} prefix
 * @param {object[]} list
 * @param {{ref: string, name: string}} party  whose reference ties an invoice's lines
 * @returns {string}
 */
export function nextInvoiceOf(prefix, list, party) {
  const records = (list || []).filter(isRecord);
  const invoices = new Set();
  for (const r of records) invoices.add(`${r.invoice ?? ''}\u0000${r[party.ref] ?? r[party.name] ?? ''}\u0000${r.date ?? ''}`);
  return proposeNumber(prefix, 4, invoices.size, records.map((r) => r.invoice));
}
