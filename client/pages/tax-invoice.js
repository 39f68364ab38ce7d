// The VAT papers of a sale: the tax invoice "মূসক-৬.৩" in two copies, and the credit note of a
// return ("মূসক-৬.৭" once the factory has a BIN). Whole HTML documents as text, written into a
// window of their own. Pure: every value from the records or the settings passes through `esc`.
import { esc } from '../esc.js';
import { n0 } from '../domain/figures.js';
import { money, qty, fmtDate, fmtTime } from '../domain/formats.js';
import { invoiceTotals, roundPoisha } from '../domain/invoice-lines.js';
import { amountInWordsLine } from '../domain/amount-words.js';
import { businessHead, PRINT_STYLE } from './invoice.js';

/** The heading lines of the tax invoice, top to bottom. */
export const TAX_INVOICE_HEAD = Object.freeze([
  'গণপ্রজাতন্ত্রী বাংলাদেশ সরকার',
  'জাতীয় রাজস্ব বোর্ড',
  'কর চালানপত্র',
  '[বিধি ৪০ এর উপ-বিধি (১) এর দফা (গ) ও দফা (চ) দ্রষ্টব্য]',
  'মূসক-৬.৩',
]);

/** The columns of the tax invoice's table, numbered (১) to (১১) under their heads. */
export const TAX_INVOICE_COLUMNS = Object.freeze([
  'ক্রমিক',
  'পণ্য বা সেবার বর্ণনা',
  'সরবরাহের একক',
  'পরিমাণ',
  'একক মূল্য (টাকায়)',
  'মোট মূল্য (টাকায়)',
  'সম্পূরক শুল্কের হার',
  'সম্পূরক শুল্কের পরিমাণ',
  'মূল্য সংযোজন করের হার',
  'মূল্য সংযোজন কর এর পরিমাণ',
  'সকল প্রকার শুল্ক ও করসহ মূল্য',
]);

/** The two copies, each on a page of its own. */
export const COPIES = Object.freeze(['প্রথম কপি', 'দ্বিতীয় কপি']);

/** No supplementary duty is kept: its two columns show this. */
const NONE = '—';

const TAX_STYLE =
  PRINT_STYLE +
  '@page{size:A4 portrait;margin:10mm}' +
  'body{padding:0;font-size:12px}' +
  '.copy{position:relative}' +
  '.copy + .copy{break-before:page;page-break-before:always}' +
  '.copy-name{position:absolute;top:0;right:0;border:1px solid #111;padding:2px 8px;font-size:11px}' +
  '.gov{text-align:center;line-height:1.5}.gov .form-no{font-weight:700}' +
  '.blocks{display:grid;grid-template-columns:1fr 1fr;gap:4px 24px;margin-top:10px}' +
  '.blocks div{display:flex;gap:6px}.blocks b{white-space:nowrap}' +
  '.lines th,.lines td{padding:4px;font-size:10.5px;text-align:center}' +
  '.lines td.text{text-align:left}' +
  '.sign{display:grid;grid-template-columns:2fr 1fr 1fr;gap:20px;margin-top:36px}' +
  '.sign div{border-top:1px solid #111;padding-top:4px}';

const amount = (v) => qty(roundPoisha(v));
const percent = (v) => `${qty(n0(v))}%`;
const dash = (v) => (v === undefined || v === null || v === '' ? NONE : v);

/** A label and its value in a block of the head; the value escaped, "—" when empty. */
const pair = (label, value) => `<div><b>${label}:</b> <span>${esc(dash(value))}</span></div>`;

/** The value of a line after its discount, before VAT: its total less its VAT, as stored. */
const netOf = (line) => roundPoisha(n0(line.total) - n0(line.vat));

function taxTable(lines) {
  const head = TAX_INVOICE_COLUMNS.map((c) => `<th>${c}</th>`).join('');
  const numbers = TAX_INVOICE_COLUMNS.map((_, i) => `<th>(${qty(i + 1)})</th>`).join('');
  const body = lines
    .map(
      (l, i) =>
        '<tr>' +
        `<td>${qty(i + 1)}</td><td class="text">${esc(l.product)}</td><td>${esc(dash(l.unit))}</td>` +
        `<td>${qty(l.qty)}</td><td>${amount(l.rate)}</td><td>${amount(netOf(l))}</td>` +
        `<td>${NONE}</td><td>${NONE}</td><td>${percent(l.vatRate)}</td><td>${amount(l.vat)}</td><td>${amount(l.total)}</td>` +
        '</tr>',
    )
    .join('');
  const t = invoiceTotals(lines);
  const totalRow =
    `<tr class="sum"><th colspan="5">সর্বমোট</th><th>${amount(t.total - t.vat)}</th><th>${NONE}</th><th>${NONE}</th>` +
    `<th></th><th>${amount(t.vat)}</th><th>${amount(t.total)}</th></tr>`;
  return `<table class="lines"><thead><tr>${head}</tr><tr>${numbers}</tr></thead><tbody>${body}${totalRow}</tbody></table>`;
}

/** The place for the signature of the factory's responsible person, and its seal. */
function signatures(settings) {
  return (
    '<div class="sign">' +
    `<div>প্রতিষ্ঠান কর্তৃপক্ষের দায়িত্বপ্রাপ্ত ব্যক্তির নাম ও পদবী: ${esc(settings.signatory ?? '')}</div>` +
    '<div>স্বাক্ষর</div><div>সীল</div></div>'
  );
}

/**
 * The tax invoice of a sale invoice's lines: two copies, each a page of its own.
 * @param {object[]} lines  the invoice's lines, in line order
 * @param {object} settings
 * @param {object|undefined} customer  the customer record as it is now (its BIN and address)
 * @returns {string}
 */
export function taxInvoiceDocument(lines, settings = {}, customer) {
  const s = settings || {};
  const first = lines[0] || {};
  const copy = (name) =>
    `<section class="copy"><div class="copy-name">${name}</div>` +
    `<div class="gov">${TAX_INVOICE_HEAD.map((t, i) => (i === TAX_INVOICE_HEAD.length - 1 ? `<div class="form-no">${t}</div>` : `<div>${t}</div>`)).join('')}</div>` +
    '<div class="blocks">' +
    pair('নিবন্ধিত ব্যক্তির নাম', s.businessName) +
    pair('নিবন্ধিত ব্যক্তির বিআইএন', s.bin) +
    pair('চালানপত্র ইস্যুর ঠিকানা', s.address) +
    '<div></div>' +
    pair('ক্রেতার নাম', first.customer) +
    pair('ক্রেতার বিআইএন', customer?.bin) +
    pair('ক্রেতার ঠিকানা', customer?.address) +
    pair('সরবরাহের গন্তব্যস্থল', first.destination) +
    pair('যানবাহনের প্রকৃতি ও নম্বর', first.vehicle) +
    pair('চালানপত্র নম্বর', first.invoice) +
    pair('ইস্যুর তারিখ', fmtDate(first.date)) +
    pair('ইস্যুর সময়', first.time ? fmtTime(first.time) : '') +
    '</div>' +
    taxTable(lines) +
    signatures(s) +
    '</section>';
  return (
    `<!doctype html><html><head><meta charset="utf-8"><title>${esc(first.invoice)} মূসক-৬.৩</title>` +
    `<style>${TAX_STYLE}</style></head><body>${COPIES.map(copy).join('')}</body></html>`
  );
}

/** The columns of a credit note's table. */
export const CREDIT_NOTE_COLUMNS = Object.freeze([
  'ক্রমিক', 'পণ্য', 'একক', 'ফেরত পরিমাণ', 'একক মূল্য', 'ছাড়', 'মূল্য (ভ্যাট ছাড়া)', 'ভ্যাট হার', 'ভ্যাট', 'মোট',
]);

/**
 * The credit note of a return: the original invoice it returns against (number and date), the
 * reason, the lines with what they take back, the VAT it reduces and how the money goes back.
 * Amounts are shown as what is credited (without their minus sign). With the factory's BIN set it
 * is the VAT form "মূসক-৬.৭".
 * @param {object[]} lines  the return's lines
 * @param {object[]} original  the lines of the invoice returned against (empty when it is gone)
 * @param {object} settings
 * @param {object|undefined} customer
 * @returns {string}
 */
export function creditNoteDocument(lines, original, settings = {}, customer) {
  const s = settings || {};
  const first = lines[0] || {};
  const vatForm = Boolean(s.bin);
  const t = invoiceTotals(lines);
  const abs = (v) => Math.abs(n0(v));
  const rows = lines
    .map(
      (l, i) =>
        '<tr>' +
        `<td>${qty(i + 1)}</td><td class="text">${esc(l.product)}</td><td>${esc(dash(l.unit))}</td><td>${qty(abs(l.qty))}</td>` +
        `<td>${money(l.rate)}</td><td>${money(abs(l.discount))}</td><td>${money(abs(netOf(l)))}</td>` +
        `<td>${percent(l.vatRate)}</td><td>${money(abs(l.vat))}</td><td>${money(abs(l.total))}</td>` +
        '</tr>',
    )
    .join('');
  const refund = abs(t.paid);
  const against = roundPoisha(abs(t.total) - refund);
  const head = vatForm
    ? `<div class="gov">${TAX_INVOICE_HEAD.slice(0, 2).map((x) => `<div>${x}</div>`).join('')}<div>ক্রেডিট নোট</div><div class="form-no">মূসক-৬.৭</div></div>`
    : `${businessHead(s)}<h3>ক্রেডিট নোট ${esc(first.invoice)}</h3>`;
  const seller = vatForm
    ? pair('নিবন্ধিত ব্যক্তির নাম', s.businessName) + pair('নিবন্ধিত ব্যক্তির বিআইএন', s.bin) + pair('ঠিকানা', s.address) + '<div></div>'
    : '';
  return (
    `<!doctype html><html><head><meta charset="utf-8"><title>${esc(first.invoice)}</title>` +
    `<style>${TAX_STYLE}</style></head><body>${head}` +
    '<div class="blocks">' +
    seller +
    pair('ক্রেডিট নোট নং', first.invoice) +
    pair('ইস্যুর তারিখ', fmtDate(first.date)) +
    pair('মূল চালান নং', first.returnOf) +
    pair('মূল চালানের তারিখ', original[0] ? fmtDate(original[0].date) : '') +
    pair('ক্রেতার নাম', first.customer) +
    pair('ক্রেতার বিআইএন', customer?.bin) +
    pair('ক্রেতার ঠিকানা', customer?.address) +
    pair('ইস্যুর সময়', first.time ? fmtTime(first.time) : '') +
    pair('ফেরতের কারণ', first.note) +
    '</div>' +
    `<table class="lines"><thead><tr>${CREDIT_NOTE_COLUMNS.map((c) => `<th>${c}</th>`).join('')}</tr></thead><tbody>${rows}</tbody></table>` +
    '<table class="totals">' +
    `<tr><th>মূল্য (ভ্যাট ছাড়া)</th><td>${money(abs(t.total - t.vat))}</td></tr>` +
    `<tr><th>ভ্যাট হ্রাস</th><td>${money(abs(t.vat))}</td></tr>` +
    `<tr><th>মোট ক্রেডিট</th><td>${money(abs(t.total))}</td></tr>` +
    `<tr><th>নগদ ফেরত</th><td>${money(refund)}</td></tr>` +
    `<tr><th>বাকি থেকে বাদ</th><td>${money(against)}</td></tr>` +
    '</table>' +
    `<p class="words">${esc(amountInWordsLine(t.total))}</p>` +
    (vatForm ? signatures(s) : '') +
    '</body></html>'
  );
}

