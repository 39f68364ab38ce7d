// The printable report: money and production totals, the stock of every product with its value at
// the sale price, and the balance of every customer and supplier.
import { app } from '../app-state.js';
import { num } from '../figures.js';
import { money, qty, unitQty } from '../formats.js';
import { esc } from '../esc.js';
import { stat, table, actionBtn } from '../shell/builders.js';
import { setActions, bindButton } from '../shell/ui.js';

// Records are not validated: a collection may hold null or a non-object, or be missing.
const rows = (state, key) => (Array.isArray(state?.[key]) ? state[key] : []);
const isRecord = (r) => r !== null && typeof r === 'object';
const field = (r, name) => (isRecord(r) ? r[name] : undefined);

/** A number field as figures add it: text that is no number counts as 0. */
function n0(v) {
  const x = num(v);
  return x === x ? x : 0;
}

// A reference as the stock figures match it: non-empty text, or a number as its text; anything
// else names no product. Keeps the columns of a row adding up to its current stock.
function refKey(v) {
  if (typeof v === 'string') return v === '' ? undefined : v;
  if (typeof v === 'number') return String(v);
  return undefined;
}

function addTo(map, ref, value) {
  const key = refKey(ref);
  if (key !== undefined) map.set(key, (map.get(key) ?? 0) + value);
}

/**
 * The report's figures from one pass over each collection it reads: the whole-document totals and,
 * per product id, the good quantity produced and the quantity sold.
 * @param {object} state
 */
export function reportFigures(state) {
  let production = 0;
  let rejects = 0;
  const produced = new Map();
  for (const b of rows(state, 'production')) {
    const good = n0(field(b, 'producedQty'));
    production += good;
    rejects += n0(field(b, 'rejectQty'));
    addTo(produced, field(b, 'productId'), good);
  }

  let sales = 0;
  const sold = new Map();
  for (const s of rows(state, 'sales')) {
    sales += n0(field(s, 'total'));
    addTo(sold, field(s, 'productId'), n0(field(s, 'qty')));
  }

  let purchases = 0;
  for (const p of rows(state, 'purchases')) purchases += n0(field(p, 'total'));
  let expenses = 0;
  for (const x of rows(state, 'expenses')) expenses += n0(field(x, 'amount'));
  let waste = 0;
  let recycled = 0;
  for (const w of rows(state, 'waste')) {
    waste += n0(field(w, 'qty'));
    recycled += n0(field(w, 'recycledQty'));
  }

  const perId = (map) => (id) => {
    const key = refKey(id);
    return key === undefined ? 0 : (map.get(key) ?? 0);
  };
  return {
    sales,
    purchases,
    expenses,
    cashResult: sales - purchases - expenses,
    production,
    rejects,
    waste,
    recycled,
    producedOf: perId(produced),
    soldOf: perId(sold),
  };
}

/** The report's markup; `figs` is the draw's stock and dues snapshot. */
export function reportsMarkup(state, figs) {
  const r = reportFigures(state);
  const moneyCards = [
    stat('বিক্রয়', money(r.sales), 'সকল বিক্রয়', 'var(--gold)'),
    stat('কাঁচামাল ক্রয়', money(r.purchases), 'সকল ক্রয়', 'var(--purple)'),
    stat('অন্যান্য খরচ', money(r.expenses), 'কারখানা খরচ', 'var(--red)'),
    stat('ক্যাশ ফলাফল', money(r.cashResult), 'Sales - Purchase - Expense', r.cashResult >= 0 ? 'var(--green)' : 'var(--red)'),
  ].join('');
  const outputCards = [
    stat('মোট উৎপাদন', `${qty(r.production)} পিস`, 'Good Qty', 'var(--purple)'),
    stat('Reject', `${qty(r.rejects)} পিস`, 'Rejected Qty', 'var(--red)'),
    stat('Waste/Recycled', `${qty(r.waste)} / ${qty(r.recycled)} কেজি`, 'Total / Recycled', 'var(--gold)'),
  ].join('');

  const stockRows = rows(state, 'products')
    .filter(isRecord)
    .map((p) => {
      const stock = figs.productStock(p.id);
      return (
        `<tr><td class="mono">${esc(p.code)}</td><td>${esc(p.name)}</td><td>${qty(p.openingStock)}</td>` +
        `<td>${qty(r.producedOf(p.id))}</td><td>${qty(r.soldOf(p.id))}</td>` +
        `<td><b>${esc(unitQty(stock, p.unit))}</b></td><td>${money(p.salePrice)}</td>` +
        `<td>${money(stock * n0(p.salePrice))}</td></tr>`
      );
    })
    .join('');
  const stock =
    '<div class="card" style="margin-bottom:10px"><h3>পণ্য স্টক রিপোর্ট</h3>' +
    table(['কোড', 'পণ্য', 'Opening', 'উৎপাদন', 'বিক্রয়', 'বর্তমান', 'দর', 'স্টক মূল্য'], stockRows) +
    '</div>';

  const dues = (title, key, dueOf) =>
    `<div class="card"><h3>${title}</h3>` +
    rows(state, key)
      .filter(isRecord)
      .map((party) => `<div class="reportline"><span>${esc(party.name)}</span><b>${money(dueOf(party.id))}</b></div>`)
      .join('') +
    '</div>';

  const gap = 'style="margin-bottom:10px"';
  return (
    `<div class="grid g4" ${gap}>${moneyCards}</div>` +
    `<div class="grid g3" ${gap}>${outputCards}</div>` +
    stock +
    `<div class="grid g2">${dues('ক্রেতা বাকি', 'customers', figs.customerDue)}` +
    `${dues('সাপ্লায়ার বাকি', 'suppliers', figs.supplierDue)}</div>`
  );
}

/** Prints the page: the print style sheet leaves only the report. */
export function printReport() {
  window.print();
}

export function renderReports(c, figs) {
  setActions(actionBtn('printReport', 'প্রিন্ট', 'secondary'));
  c.innerHTML = reportsMarkup(app.state, figs);
  bindButton('printReport', printReport);
}
