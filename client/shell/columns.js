// The columns of a record list, each said once: its head, the text it shows for a record (which
// the search reads), its cell markup, how it sorts and what it gives the CSV file. Pure: markup
// is built as text, every value through `esc`.
import { esc } from '../esc.js';
import { num } from '../domain/figures.js';
import { money, qty, unitQty, fmtDate, TAKA } from '../domain/formats.js';
import { orDash } from './records.js';
import { fold } from '../domain/filter.js';

const shown = (v) => (v === undefined || v === null ? '' : String(v));
const plainNumber = (v) => {
  const n = num(v);
  return Number.isFinite(n) ? n : 0;
};

/**
 * A number as the search reads it: its own digits and, when it has more than two decimals, the
 * two the page shows. The page's text differs from this only by its digit script and digit
 * groups, which the search sets aside (`fold`); formatting thirty thousand rows through `Intl` for
 * the search alone would cost a second.
 */
function numberWords(v) {
  const n = plainNumber(v);
  // Most amounts have two decimals at most; the rest are rounded as the page rounds them.
  return Math.round(n * 100) / 100 === n ? String(n) : `${n} ${TWO_DECIMALS.format(n)}`;
}
const TWO_DECIMALS = new Intl.NumberFormat('en-US', { maximumFractionDigits: 2, useGrouping: false, signDisplay: 'negative' });

// Dates repeat from row to row: each is formatted (and folded) for the search once.
const dateWords = new Map();
function dateText(v) {
  const key = shown(v);
  let text = dateWords.get(key);
  if (text === undefined) dateWords.set(key, (text = fold(`${fmtDate(v)}\n${key}`)));
  return text;
}

/**
 * A column. `text(r)` is the shown text; `cell(r)` its markup (by default the text, escaped);
 * `search(r)` what the search reads of it (by default the shown text); `value(r)` what it sorts
 * by, of the kind `sort` ("text", "number", "date", or null for a column that does not sort);
 * `csv` the [header, value(r)] fields it adds to a CSV row; `derived` marks a figure worked out
 * from other records (a stock, a due), which can change while the record stays as it is;
 * `className` the cell's class.
 */
function column(head, { text, cell, search, value, sort = 'text', csv, derived = false, className = '' }) {
  return {
    head,
    key: head,
    text,
    cell: cell || ((r) => esc(text(r))),
    search: search || text,
    value: value || text,
    sort,
    csv: csv === undefined ? [[head, text]] : csv,
    derived,
    className,
  };
}

/** Text as stored: `bold`, `mono` (monospaced cell) and `dash` ("—" for empty) change the look. */
export function textCol(head, get, { bold = false, mono = false, dash = false, derived = false } = {}) {
  const text = (r) => shown(dash ? orDash(get(r)) : get(r));
  return column(head, {
    text,
    cell: bold ? (r) => `<b>${esc(text(r))}</b>` : undefined,
    value: get,
    csv: [[head, (r) => shown(get(r))]],
    derived,
    // Names and notes wrap in a narrow list; codes (bold or monospaced) stay on one line.
    className: mono ? 'mono' : bold ? '' : 'wrap',
  });
}

/** A stored year-month-day date, shown in the client's date format and exported as stored. */
export function dateCol(head, get) {
  return column(head, {
    text: (r) => fmtDate(get(r)),
    search: (r) => dateText(get(r)),
    value: get,
    sort: 'date',
    csv: [[head, (r) => shown(get(r))]],
  });
}

/** An amount in taka; marked `money`, so that a list drawn for a role that sees no money leaves
 *  it out. */
export function moneyCol(head, get, { derived = false } = {}) {
  const col = column(head, {
    text: (r) => money(get(r)),
    search: (r) => `${TAKA}${numberWords(get(r))}`,
    value: get,
    sort: 'number',
    csv: [[head, (r) => plainNumber(get(r))]],
    derived,
  });
  return { ...col, money: true };
}

/**
 * A quantity with the unit `unitOf(r)` (none when it gives nothing); `bold` for a stock figure.
 * The CSV gets the plain number and, with `csvUnit`, the unit in a column of that name after it.
 */
export function qtyCol(head, get, unitOf, { bold = false, derived = false, csvUnit = '' } = {}) {
  const text = unitOf ? (r) => unitQty(get(r), unitOf(r)) : (r) => qty(get(r));
  const csv = [[head, (r) => plainNumber(get(r))]];
  if (csvUnit) csv.push([csvUnit, (r) => shown(unitOf(r))]);
  return column(head, {
    text,
    cell: bold ? (r) => `<b>${esc(text(r))}</b>` : undefined,
    search: unitOf ? (r) => `${numberWords(get(r))} ${shown(unitOf(r))}` : (r) => numberWords(get(r)),
    value: get,
    sort: 'number',
    csv,
    derived,
  });
}

/** A status or result as a tag: class `ok` when it is `good`, `otherwise` for any other. */
export function tagCol(head, get, good, otherwise) {
  return column(head, {
    text: (r) => shown(get(r)),
    cell: (r) => `<span class="tag ${get(r) === good ? 'ok' : otherwise}">${esc(get(r))}</span>`,
    value: get,
  });
}

/** The action cell: row buttons, which neither sort, nor export, nor are searched. */
export function actionCol(buttons, head = 'অ্যাকশন') {
  return { head, key: head, text: () => '', cell: buttons, search: () => '', value: () => '', sort: null, csv: [], action: true, className: 'row-actions' };
}

/** The markup of one row of `columns` for a record. */
export function rowMarkup(columns, r) {
  let html = '<tr>';
  for (const c of columns) html += c.className ? `<td class="${c.className}">${c.cell(r)}</td>` : `<td>${c.cell(r)}</td>`;
  return `${html}</tr>`;
}

/** The CSV header and rows of `columns` for the records, in their order. */
export function csvRows(columns, records) {
  const fields = columns.flatMap((c) => c.csv);
  return { header: fields.map(([h]) => h), rows: records.map((r) => fields.map(([, get]) => get(r))) };
}
