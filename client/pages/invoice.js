// The printable invoice of one sale: a whole HTML document as text, written into a window of its
// own. Pure: every value from the sale or the settings passes through `esc`; no script goes in.
import { esc } from '../esc.js';
import { money, unitQty, fmtDate } from '../domain/formats.js';
import { resolvedLogo } from '../domain/document.js';

const STYLE =
  'body{font-family:Arial,"Noto Sans Bengali",sans-serif;padding:30px;color:#111}' +
  '.head{display:flex;gap:16px;align-items:center;border-bottom:2px solid #0369a1;padding-bottom:14px}' +
  '.head img{width:80px;height:80px;object-fit:contain}' +
  'table{width:100%;border-collapse:collapse;margin-top:18px}' +
  'th,td{border:1px solid #bbb;padding:9px}' +
  'th{width:32%;text-align:left;background:#f5f5f5}';

/** The eight label and value rows of the invoice, values as display text. */
export function invoiceRows(sale) {
  return [
    ['তারিখ', fmtDate(sale.date)],
    ['ক্রেতা', sale.customer],
    ['পণ্য', sale.product],
    ['পরিমাণ', unitQty(sale.qty, sale.unit)],
    ['দর', money(sale.rate)],
    ['মোট', money(sale.total)],
    ['পরিশোধ', money(sale.paid)],
    ['বাকি', money(sale.total - sale.paid)],
  ];
}

/** The business head of a printout: logo, name, address and phone as the settings are now. */
export function businessHead(settings = {}) {
  const s = settings || {};
  return (
    `<div class="head"><img src="${esc(resolvedLogo(s))}" alt=""><div>` +
    `<h2>${esc(s.businessName)}</h2><p>${esc(s.address)}<br>${esc(s.phone)}</p></div></div>`
  );
}

/**
 * The invoice document of a sale with the business head as the settings are now.
 * @param {object} sale
 * @param {object} settings
 * @returns {string}
 */
export function invoiceDocument(sale, settings = {}) {
  const s = settings || {};
  const rows = invoiceRows(sale)
    .map(([label, value]) => `<tr><th>${label}</th><td>${esc(value)}</td></tr>`)
    .join('');
  return (
    `<!doctype html><html><head><meta charset="utf-8"><title>${esc(sale.invoice)}</title>` +
    `<style>${STYLE}</style></head><body>` +
    businessHead(s) +
    `<h3>বিক্রয় চালান ${esc(sale.invoice)}</h3>` +
    `<table>${rows}</table>` +
    `<p>${esc(s.invoiceNote)}</p>` +
    '</body></html>'
  );
}
