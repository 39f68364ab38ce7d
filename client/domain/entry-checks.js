// The checks of a record form before it is saved: errors that keep the form open with a message on
// the field, and concerns that the user confirms (a negative entry is sometimes a return typed that
// way; a paid amount above the total; an invoice number in use). Pure: the values come in.
import { num } from './figures.js';
import { qty, money, fmtDate } from './formats.js';
import { tr } from './i18n.js';
import { recordWithNumber, numberKey } from './numbering.js';

// Texts of this file, in both languages.
export const TEXTS = {
  nameNeeded: () => tr('নাম দিন', 'Enter a name'),
  negative: (list) => tr(`ঋণাত্মক সংখ্যা: ${list} (ফেরত হলে ঠিক আছে)।`, `Negative entry: ${list} (fine for a return).`),
  overpaid: (paid, total) => tr(`পরিশোধ (${paid}) মোটের (${total}) চেয়ে বেশি।`, `Paid (${paid}) is more than the total (${total}).`),
  numberInUse: (number, what) => tr(`চালান ${number} আগে থেকেই আছে: ${what}।`, `Invoice ${number} is already in use: ${what}.`),
  saveAnyway: () => tr('তবুও সংরক্ষণ করবেন?', 'Save anyway?'),
};

const getter = (values) => (typeof values?.get === 'function' ? (n) => values.get(n) : (n) => values?.[n]);

/**
 * What stands against saving a form's values.
 * - `required`: names of fields that need some text other than white space;
 * - `nonNegative`: [name, label] of number fields that should be 0 or more;
 * - `paid`: { total, paid } of a purchase or sale, when it has them.
 * @param {FormData|object} values
 * @param {{required?: string[], nonNegative?: [string, string][], paid?: {total: number, paid: number}}} rules
 * @returns {{errors: [string, string][], concerns: string[]}}  errors by field name; concerns as texts
 */
export function entryProblems(values, { required = [], nonNegative = [], paid } = {}) {
  const get = getter(values);
  const errors = [];
  for (const name of required) {
    const v = get(name);
    if (v === undefined || v === null || String(v).trim() === '') errors.push([name, TEXTS.nameNeeded()]);
  }
  const concerns = [];
  const negatives = nonNegative.filter(([name]) => num(get(name)) < 0).map(([name, label]) => `${label} ${qty(get(name))}`);
  if (negatives.length) concerns.push(TEXTS.negative(negatives.join(', ')));
  if (paid && paid.paid > Math.max(paid.total, 0)) concerns.push(TEXTS.overpaid(money(paid.paid), money(paid.total)));
  return { errors, concerns };
}

/**
 * The checks of a sale or purchase: its quantity, rate and paid amount, a paid amount above its
 * total, and its invoice number when another record of `list` (not `exceptId`, the one edited)
 * has it, named by its date, its party (`partyField`) and its total.
 * @param {FormData|object} values
 * @param {object[]} list  the sales or purchases
 * @param {*} exceptId
 * @param {string} partyField  "customer" or "supplier"
 */
export function tradeProblems(values, list, exceptId, partyField) {
  const get = getter(values);
  const problems = entryProblems(values, {
    nonNegative: [['qty', 'পরিমাণ'], ['rate', 'দর'], ['paid', 'পরিশোধ']],
    paid: { total: num(get('qty')) * num(get('rate')), paid: num(get('paid')) },
  });
  const twin = recordWithNumber(list, 'invoice', get('invoice'), exceptId);
  if (twin) problems.concerns.push(numberInUse(get('invoice'), twin, twin[partyField]));
  return problems;
}

/**
 * The concern about an invoice number that `other` already carries, naming that record: its date,
 * its party and its total.
 * @param {string} number
 * @param {object} other  the sale or purchase that has the number
 * @param {string} party  the name shown for it (customer or supplier)
 * @returns {string}
 */
export function numberInUse(number, other, party) {
  const what = [fmtDate(other.date), party, money(other.total)].filter((t) => t !== undefined && t !== null && t !== '').join(', ');
  return TEXTS.numberInUse(String(number).trim(), what);
}

// The line fields an invoice form checks for a negative entry, with their labels.
const LINE_NUMBERS = [['qty', 'পরিমাণ'], ['rate', 'দর'], ['discount', 'ছাড়'], ['vatRate', 'ভ্যাট %']];

/**
 * The checks of an invoice of several lines before it is saved: a negative quantity, rate,
 * discount or VAT rate on any line (named with its line's number) or a negative paid amount, a
 * paid amount above the invoice's total, and its number when a line of another invoice of `list`
 * carries it (the invoice's own stored lines, `ownIds`, aside).
 * @param {FormData|object} values  the form's head fields (`invoice`, `paid`)
 * @param {object[]} lines  the lines as they will be saved
 * @param {object[]} list  the sales or purchases
 * @param {*[]} ownIds  ids of the invoice's stored lines
 * @param {string} partyField  "customer" or "supplier"
 * @returns {{errors: [string, string][], concerns: string[]}}
 */
export function invoiceProblems(values, lines, list, ownIds, partyField) {
  const get = getter(values);
  const negatives = [];
  // The line is named only where there is more than one.
  const which = (i) => (lines.length > 1 ? ` (${tr('লাইন', 'line')} ${qty(i + 1)})` : '');
  lines.forEach((line, i) => {
    for (const [name, label] of LINE_NUMBERS) {
      if (num(line[name]) < 0) negatives.push(`${label} ${qty(line[name])}${which(i)}`);
    }
  });
  const paid = num(get('paid'));
  if (paid < 0) negatives.push(`পরিশোধ ${qty(paid)}`);
  const concerns = [];
  if (negatives.length) concerns.push(TEXTS.negative(negatives.join(', ')));
  const total = lines.reduce((s, l) => s + num(l.total), 0);
  if (paid > Math.max(total, 0)) concerns.push(TEXTS.overpaid(money(paid), money(total)));
  const own = new Set(ownIds.map(String));
  const key = numberKey(get('invoice'));
  const twin = key === '' ? undefined : (list || []).find((r) => r && typeof r === 'object' && !own.has(String(r.id)) && numberKey(r.invoice) === key);
  if (twin) concerns.push(numberInUse(get('invoice'), twin, twin[partyField]));
  return { errors: [], concerns };
}
