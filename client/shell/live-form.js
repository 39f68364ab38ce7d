// Figures that the open record form shows as the user types: stock and due beside their fields, the
// line total and the record's own due, a warning when a quantity is more than the stock. They are
// worked out from the document when the form opens and from the values typed since.
import { num } from '../domain/figures.js';
import { money, unitQty } from '../domain/formats.js';
import { tr } from '../domain/i18n.js';
import { fieldOf } from './form-guard.js';

// Texts of this file, in both languages.
const TEXTS = {
  stock: (v) => tr(`স্টক: ${v}`, `Stock: ${v}`),
  due: (v) => tr(`বর্তমান বাকি: ${v}`, `Current due: ${v}`),
  overStock: (v) => tr(`⚠ স্টকের (${v}) চেয়ে বেশি`, `⚠ More than the stock (${v})`),
  totals: (total, due) => tr(`মোট: ${total} · এই হিসাবের বাকি: ${due}`, `Total: ${total} · Due on this record: ${due}`),
};

/**
 * A figure of one record by id (a stock, a due), worked out the first time an id is asked for and
 * kept while the form is open: one scan of the collections per id rather than per keystroke.
 */
export function perId(figure) {
  const known = new Map();
  return (id) => {
    if (!known.has(id)) known.set(id, figure(id));
    return known.get(id);
  };
}

/** The named control of the open dialog. */
export const control = (name) => document.querySelector(`#modalBody [name="${CSS.escape(name)}"]`);

/** A small line under the named field (made once, then reused); null when there is no field. */
export function hintUnder(name, cls = 'hint') {
  const f = fieldOf(name);
  if (!f) return null;
  let el = f.querySelector(cls.split(' ').map((c) => `.${c}`).join(''));
  if (!el) {
    el = document.createElement('div');
    el.className = cls;
    f.appendChild(el);
  }
  return el;
}

/** A full-width line of the form after the named field. */
export function lineAfter(name) {
  const f = fieldOf(name);
  if (!f) return null;
  const el = document.createElement('div');
  el.className = 'full form-live';
  f.after(el);
  return el;
}

/** Calls `fn` now and whenever one of the named controls changes. */
export function whenChanged(names, fn) {
  for (const name of names) {
    const el = control(name);
    el?.addEventListener('input', fn);
    el?.addEventListener('change', fn);
  }
  fn();
}

/** Whether the user changes the named control from now on; `touched()` tells. */
export function watchTouched(name) {
  let touched = false;
  const el = control(name);
  const mark = () => {
    touched = true;
  };
  el?.addEventListener('input', mark);
  el?.addEventListener('change', mark);
  return () => touched;
}

/**
 * The stock a record may take from: the item's current stock, plus what the record being edited
 * took from the same item (it counts in the current stock already).
 * @param {number} stock  current stock of the chosen item
 * @param {object|undefined} existing  the record being edited
 * @param {string} refField  its reference to the item
 * @param {*} chosenId
 * @param {string} amountField  the quantity it takes
 */
export function availableStock(stock, existing, refField, chosenId, amountField) {
  const same = existing && chosenId !== null && chosenId !== '' && String(existing[refField] ?? '') === String(chosenId);
  const own = same ? num(existing[amountField]) : 0;
  return stock + (own === own ? own : 0);
}

/** Shows the stock under the item's field and a warning under the quantity when it is more. */
export function showStock(itemName, qtyName, stock, unit) {
  const stockLine = hintUnder(itemName);
  const warn = hintUnder(qtyName, 'hint warn-line');
  if (stockLine) stockLine.textContent = stock === undefined ? '' : TEXTS.stock(unitQty(stock, unit));
  if (warn) warn.textContent = stock !== undefined && num(control(qtyName)?.value) > stock ? TEXTS.overStock(unitQty(stock, unit)) : '';
}

/** Shows the party's current due under its field. */
export function showDue(partyName, due) {
  const el = hintUnder(partyName);
  if (el) el.textContent = due === undefined ? '' : TEXTS.due(money(due));
}

/** Keeps the line total (quantity × rate) and this record's due (total − paid) up to date. */
export function liveTotals() {
  const line = lineAfter('paid');
  whenChanged(['qty', 'rate', 'paid'], () => {
    const total = num(control('qty')?.value) * num(control('rate')?.value);
    const due = total - num(control('paid')?.value);
    if (line) line.textContent = TEXTS.totals(money(total), money(due));
  });
}
