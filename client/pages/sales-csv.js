// The sales export as text: every sale one CSV row, every field quoted, numbers unrounded.
// Pure: the caller hands the text to the browser as a download.
import { BOM } from '../domain/csv.js';
import { isRecord } from '../domain/figures.js';

/** The file name of the download. */
export const SALES_CSV_NAME = 'plastic-factory-sales.csv';

/** The header row, in column order. */
export const SALES_CSV_HEADER = Object.freeze(['Invoice', 'Date', 'Product', 'Customer', 'Qty', 'Unit', 'Rate', 'Total', 'Paid', 'Due']);


/** One field: missing gives empty text, a number its own unrounded text; quotes doubled, the
 *  whole enclosed in quotes, so commas and line breaks stay inside the field. */
function cell(value) {
  const text = value === undefined || value === null ? '' : String(value);
  return `"${text.replaceAll('"', '""')}"`;
}

/** What the sale leaves owed, as the sales page shows it: a total or paid amount that is no
 *  number leaves 0 rather than the text NaN. */
function dueOf(sale) {
  const due = sale.total - sale.paid;
  return Number.isNaN(due) ? 0 : due;
}

/**
 * The CSV text of the sales, byte-order mark first: the header row, then one row per sale in
 * list order; rows joined by a line feed, none after the last.
 * @param {object[]} sales
 * @returns {string}
 */
export function salesCSV(sales) {
  const rows = [SALES_CSV_HEADER.map(cell).join(',')];
  for (const s of Array.isArray(sales) ? sales : []) {
    if (!isRecord(s)) continue;
    const fields = [s.invoice, s.date, s.product, s.customer, s.qty, s.unit, s.rate, s.total, s.paid, dueOf(s)];
    rows.push(fields.map(cell).join(','));
  }
  return BOM + rows.join('\n');
}
