// Sales of finished products to customers: the list of sale and return lines, the papers of an
// invoice (the invoice, the VAT tax invoice, the delivery challan, a return's credit note), the
// whole-invoice delete and the sales export. The forms live beside it: sale-form.js (an invoice)
// and sale-return.js (a return).
import { app } from '../app-state.js';
import { owed, matches, refKey } from '../domain/figures.js';
import { esc } from '../esc.js';
import { tr } from '../domain/i18n.js';
import { invoiceLines, PARTY } from '../domain/invoice-lines.js';
import { isReturn } from '../domain/sales-returns.js';
import { invoiceDeleteQuestion } from '../domain/dependants.js';
import { actionBtn } from '../shell/builders.js';
import { setActions, bindButton, delRecords } from '../shell/ui.js';
import { rowButton, rowButtons, findRecord } from '../shell/records.js';
import { download } from '../shell/download.js';
import { invoiceDocument } from './invoice.js';
import { taxInvoiceDocument, creditNoteDocument } from './tax-invoice.js';
import { challanDocument } from './challan.js';
import { saleForm } from './sale-form.js';
import { returnForm } from './sale-return.js';
import { salesCSV, SALES_CSV_NAME } from './sales-csv.js';
import { recordList, refFilter, TRADE_SUMS } from '../shell/filter-bar.js';
import { textCol, dateCol, qtyCol, moneyCol, actionCol } from '../shell/columns.js';

export { saleForm };

/** The print dialog opens this long after a paper is written, once its logo has loaded. */
const PRINT_DELAY_MS = 350;

/** The invoice number, with a tag on a return's lines (which the search finds as well). */
function invoiceColumn() {
  const base = textCol('চালান', (s) => s.invoice, { bold: true });
  const tag = () => tr('ফেরত', 'Return');
  return {
    ...base,
    cell: (s) => `<b>${esc(base.text(s))}</b>${isReturn(s) ? ` <span class="tag warn">${tag()}</span>` : ''}`,
    search: (s) => (isReturn(s) ? `${base.text(s)} ${tag()}` : base.text(s)),
  };
}

/** The buttons of a line's row: a sale's papers, its return, edit and delete; a return's credit
 *  note and delete. The VAT invoice once the factory has a BIN. Ids travel as data. */
function lineButtons(s) {
  const print = rowButton('print', s.id, 'প্রিন্ট');
  if (isReturn(s)) return `${print} ${rowButton('del', s.id, 'ডিলিট', 'danger')}`;
  const tax = app.state.settings?.bin ? ` ${rowButton('tax', s.id, tr('মূসক-৬.৩', 'Mushak-6.3'))}` : '';
  return `${print}${tax} ${rowButton('challan', s.id, tr('চালান', 'Challan'))} ${rowButton('return', s.id, tr('ফেরত', 'Return'))} ${rowButtons(s.id)}`;
}

/** The sales list's columns: said once for the rows, the search, the sorting and the CSV file. */
const SALE_COLUMNS = [
  invoiceColumn(),
  dateCol('তারিখ', (s) => s.date),
  textCol('পণ্য', (s) => s.product),
  textCol('ক্রেতা', (s) => s.customer),
  qtyCol('পরিমাণ', (s) => s.qty, (s) => s.unit),
  moneyCol('দর', (s) => s.rate),
  moneyCol('মোট', (s) => s.total),
  moneyCol('পরিশোধ', (s) => s.paid),
  moneyCol('বাকি', owed),
  actionCol(lineButtons),
];

/** What the sales list's status line adds up; the quantity only while the shown sales share a unit. */
const SALE_SUMS = [{ key: 'qty', label: ['পরিমাণ', 'Quantity'], value: (s) => s.qty, unit: (s) => s.unit }, ...TRADE_SUMS];

export function renderSales(c) {
  setActions(actionBtn('addSale', '+ বিক্রয়') + actionBtn('csvSale', 'CSV', 'secondary'));
  const sales = app.state.sales;
  recordList(c, {
    collection: 'sales',
    records: sales,
    columns: SALE_COLUMNS,
    onEdit: saleForm,
    onDelete: deleteInvoice,
    buttons: { print: printInvoice, tax: printTaxInvoice, challan: printChallan, return: returnForm },
    dated: true,
    filters: [
      refFilter('product', ['পণ্য', 'Product'], 'products', sales, 'productId', 'product'),
      refFilter('customer', ['ক্রেতা', 'Customer'], 'customers', sales, 'customerId', 'customer'),
    ],
    due: owed,
    sums: SALE_SUMS,
    // The sales file keeps its own format, of the shown sales in the shown order.
    csv: { button: 'csvSale', download: exportCSV },
  });
  bindButton('addSale', () => saleForm());
}

/** The lines of the invoice of the sale line with this id, and its customer as recorded now. */
function invoiceOf(id) {
  const sale = findRecord('sales', id);
  if (!sale) return null;
  return { sale, lines: invoiceLines(app.state.sales, sale, PARTY.sales), customer: findRecord('customers', sale.customerId) };
}

/** The lines of the invoice a return returns against (the same number, the same customer). */
function originalOf(ret) {
  const first = app.state.sales.find(
    (s) => s && !isReturn(s) && String(s.invoice ?? '') === String(ret.returnOf ?? '') &&
      (refKey(ret.customerId) === undefined ? s.customer === ret.customer : matches(s.customerId, ret.customerId)),
  );
  return first ? invoiceLines(app.state.sales, first, PARTY.sales) : [];
}

/** Writes a paper into a window of its own and prints it there; a window the browser refuses
 *  prints nothing. */
function printPaper(html) {
  const win = window.open('', '_blank', 'width=760,height=820');
  if (!win) return;
  win.document.open();
  win.document.write(html);
  win.document.close();
  setTimeout(() => {
    if (!win.closed) win.print();
  }, PRINT_DELAY_MS);
}

/** Prints the invoice of the sale line with this id, or the credit note of a return's. A line
 *  that is gone prints nothing. */
export function printInvoice(id) {
  const found = invoiceOf(id);
  if (!found) return;
  const settings = app.state.settings;
  if (isReturn(found.sale)) printPaper(creditNoteDocument(found.lines, originalOf(found.sale), settings, found.customer));
  else printPaper(invoiceDocument(found.lines, settings, found.customer));
}

/** Prints the VAT tax invoice "মূসক-৬.৩" of the invoice of the sale line with this id. */
export function printTaxInvoice(id) {
  const found = invoiceOf(id);
  if (found) printPaper(taxInvoiceDocument(found.lines, app.state.settings, found.customer));
}

/** Prints the delivery challan of the invoice of the sale line with this id. */
export function printChallan(id) {
  const found = invoiceOf(id);
  if (found) printPaper(challanDocument(found.lines, app.state.settings, found.customer));
}

/** Deletes the whole invoice (or return) of the line with this id, once the user confirms the
 *  question that names its lines. */
function deleteInvoice(id) {
  const found = invoiceOf(id);
  if (!found) return delRecords('sales', [id], tr('তথ্যটি ডিলিট করবেন?', 'Delete this record?'));
  return delRecords('sales', found.lines.map((l) => l.id), invoiceDeleteQuestion(found.lines));
}

/** Downloads the given sales (by default every sale) as a CSV file; anything else given, such as
 *  the event of a click, counts as nothing given. */
export function exportCSV(sales) {
  download(SALES_CSV_NAME, salesCSV(Array.isArray(sales) ? sales : app.state.sales), 'text/csv');
}
