// The printable invoice of a sale: every line of its invoice, the totals, the amount in words, the
// customer's contacts and BIN. A whole HTML document as text, written into a window of its own.
// Pure: every value from the records or the settings passes through `esc`; no script goes in.
import { esc } from '../esc.js';
import { money, qty, unitQty, fmtDate, fmtTime } from '../domain/formats.js';
import { resolvedLogo } from '../domain/document.js';
import { invoiceTotals } from '../domain/invoice-lines.js';
import { amountInWordsLine } from '../domain/amount-words.js';

/** The style of the invoice and of the other papers of a sale. */
export const PRINT_STYLE =
  'body{font-family:Arial,"Noto Sans Bengali",sans-serif;padding:30px;color:#111}' +
  '.head{display:flex;gap:16px;align-items:center;border-bottom:2px solid #0369a1;padding-bottom:14px}' +
  '.head img{width:80px;height:80px;object-fit:contain}' +
  'table{width:100%;border-collapse:collapse;margin-top:18px}' +
  'th,td{border:1px solid #bbb;padding:9px}' +
  'th{text-align:left;background:#f5f5f5}' +
  '.info{display:grid;grid-template-columns:1fr 1fr;gap:4px 24px;margin-top:12px}' +
  '.lines td,.lines th{padding:6px}' +
  '.totals{width:auto;margin-left:auto}.totals th{min-width:140px}.totals td{text-align:right;min-width:120px}' +
  '.words{font-weight:700}';

/** The business head of a printout: logo, name, address and phone as the settings are now, and
 *  the factory's BIN once it has one. */
export function businessHead(settings = {}) {
  const s = settings || {};
  const bin = s.bin ? `<br>বিআইএন: ${esc(s.bin)}` : '';
  return (
    `<div class="head"><img src="${esc(resolvedLogo(s))}" alt=""><div>` +
    `<h2>${esc(s.businessName)}</h2><p>${esc(s.address)}<br>${esc(s.phone)}${bin}</p></div></div>`
  );
}

/** The columns of the invoice's table of lines. */
export const INVOICE_COLUMNS = Object.freeze(['ক্রমিক', 'পণ্য', 'পরিমাণ', 'দর', 'ছাড়', 'ভ্যাট', 'মোট']);

/**
 * The invoice document of a sale invoice's lines, with the business head as the settings are now
 * and the customer's phone, address and BIN as the customer's record holds them now.
 * @param {object[]} lines  the invoice's lines, in line order
 * @param {object} settings
 * @param {object|undefined} customer
 * @returns {string}
 */
export function invoiceDocument(lines, settings = {}, customer) {
  const s = settings || {};
  const first = lines[0] || {};
  const t = invoiceTotals(lines);
  const info = [
    ['তারিখ', fmtDate(first.date)],
    ...(first.time ? [['সময়', fmtTime(first.time)]] : []),
    ['ক্রেতা', first.customer],
    ['ফোন', customer?.phone],
    ['ঠিকানা', customer?.address],
    ['বিআইএন', customer?.bin],
  ]
    .map(([label, value]) => `<div>${label}: ${esc(value === undefined || value === null || value === '' ? '—' : value)}</div>`)
    .join('');
  const rows = lines
    .map(
      (l, i) =>
        `<tr><td>${qty(i + 1)}</td><td>${esc(l.product)}</td><td>${esc(unitQty(l.qty, l.unit))}</td><td>${money(l.rate)}</td>` +
        `<td>${money(l.discount)}</td><td>${money(l.vat)}</td><td>${money(l.total)}</td></tr>`,
    )
    .join('');
  const totals = [
    ['উপমোট', t.value],
    ['ছাড়', t.discount],
    ['ভ্যাট', t.vat],
    ['সর্বমোট', t.total],
    ['পরিশোধ', t.paid],
    ['বাকি', t.due],
  ]
    .map(([label, value]) => `<tr><th>${label}</th><td>${money(value)}</td></tr>`)
    .join('');
  return (
    `<!doctype html><html><head><meta charset="utf-8"><title>${esc(first.invoice)}</title>` +
    `<style>${PRINT_STYLE}</style></head><body>` +
    businessHead(s) +
    `<h3>বিক্রয় চালান ${esc(first.invoice)}</h3>` +
    `<div class="info">${info}</div>` +
    `<table class="lines"><thead><tr>${INVOICE_COLUMNS.map((c) => `<th>${c}</th>`).join('')}</tr></thead><tbody>${rows}</tbody></table>` +
    `<table class="totals">${totals}</table>` +
    `<p class="words">${esc(amountInWordsLine(t.total))}</p>` +
    `<p class="note">${esc(s.invoiceNote)}</p>` +
    '</body></html>'
  );
}
