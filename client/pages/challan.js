// The delivery challan of a sale invoice: what the truck carries, to whom and where, without any
// price, with the receiver's acknowledgement and the two signatures. A whole HTML document as
// text; pure, every value from the records or the settings through `esc`.
import { esc } from '../esc.js';
import { n0 } from '../domain/figures.js';
import { qty, unitQty, fmtDate, fmtTime } from '../domain/formats.js';
import { businessHead, PRINT_STYLE } from './invoice.js';

/** The columns of the challan's table. */
export const CHALLAN_COLUMNS = Object.freeze(['ক্রমিক', 'পণ্য', 'একক', 'পরিমাণ']);

/** The receiver's acknowledgement under the lines. */
export const RECEIVED_LINE = 'উপরোক্ত মালামাল ভালো অবস্থায় বুঝিয়া পাইলাম';

const CHALLAN_STYLE =
  PRINT_STYLE +
  '.info{display:grid;grid-template-columns:1fr 1fr;gap:4px 24px;margin-top:12px}' +
  '.info div{display:flex;gap:6px}' +
  '.lines td:nth-child(4),.lines th:nth-child(4){text-align:right}' +
  '.sign{display:flex;justify-content:space-between;margin-top:56px}' +
  '.sign div{border-top:1px solid #111;padding-top:4px;min-width:200px;text-align:center}';

const dash = (v) => (v === undefined || v === null || v === '' ? '—' : v);
const pair = (label, value) => `<div><b>${label}:</b> <span>${esc(dash(value))}</span></div>`;

/**
 * The quantity of the lines added up by unit, units in the order they first come.
 * @param {object[]} lines
 * @returns {{unit: string, qty: number}[]}
 */
export function quantitiesByUnit(lines) {
  const byUnit = new Map();
  for (const l of lines) {
    const unit = l.unit === undefined || l.unit === null ? '' : String(l.unit);
    byUnit.set(unit, (byUnit.get(unit) ?? 0) + n0(l.qty));
  }
  return [...byUnit].map(([unit, q]) => ({ unit, qty: Math.round(q * 1e6) / 1e6 }));
}

/**
 * The delivery challan of an invoice's lines.
 * @param {object[]} lines  in line order
 * @param {object} settings
 * @param {object|undefined} customer  the customer record as it is now (phone and address)
 * @returns {string}
 */
export function challanDocument(lines, settings = {}, customer) {
  const first = lines[0] || {};
  const rows = lines
    .map((l, i) => `<tr><td>${qty(i + 1)}</td><td>${esc(l.product)}</td><td>${esc(dash(l.unit))}</td><td>${qty(l.qty)}</td></tr>`)
    .join('');
  const totals = quantitiesByUnit(lines)
    .map((t) => `<tr class="sum"><th colspan="3">মোট</th><th>${esc(unitQty(t.qty, t.unit))}</th></tr>`)
    .join('');
  return (
    `<!doctype html><html><head><meta charset="utf-8"><title>${esc(first.invoice)} ডেলিভারি চালান</title>` +
    `<style>${CHALLAN_STYLE}</style></head><body>` +
    businessHead(settings) +
    '<h3>ডেলিভারি চালান</h3>' +
    '<div class="info">' +
    pair('চালান নং', first.invoice) +
    pair('তারিখ', fmtDate(first.date)) +
    pair('সময়', first.time ? fmtTime(first.time) : '') +
    pair('ক্রেতা', first.customer) +
    pair('ফোন', customer?.phone) +
    pair('ঠিকানা', customer?.address) +
    pair('গন্তব্য', first.destination) +
    pair('যানবাহন', first.vehicle) +
    '</div>' +
    `<table class="lines"><thead><tr>${CHALLAN_COLUMNS.map((c) => `<th>${c}</th>`).join('')}</tr></thead>` +
    `<tbody>${rows}${totals}</tbody></table>` +
    `<p class="received">${RECEIVED_LINE}</p>` +
    '<div class="sign"><div>গ্রহীতার স্বাক্ষর</div><div>প্রেরকের স্বাক্ষর</div></div>' +
    '</body></html>'
  );
}
