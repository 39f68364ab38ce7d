// Sales of finished products to customers, the printable invoice of a sale and the sales export.
import { app } from '../app-state.js';
import { num, today, productStock, customerDue, owed } from '../domain/figures.js';
import { esc } from '../esc.js';
import { uid, PREFIX } from '../domain/document.js';
import { field, selectField, textareaField, actionBtn } from '../shell/builders.js';
import { setActions, bindButton, modal, upsert, nextInvoice } from '../shell/ui.js';
import { rowButtons, findRecord, optionsOf, firstId, keepingOwn, nameCopy } from '../shell/records.js';
import { download } from '../shell/download.js';
import { tradeProblems } from '../domain/entry-checks.js';
import { guard } from '../shell/form-guard.js';
import { control, whenChanged, watchTouched, perId, availableStock, showStock, showDue, liveTotals } from '../shell/live-form.js';
import { invoiceDocument } from './invoice.js';
import { salesCSV, SALES_CSV_NAME } from './sales-csv.js';
import { recordList, refFilter, TRADE_SUMS } from '../shell/filter-bar.js';
import { textCol, dateCol, qtyCol, moneyCol, actionCol } from '../shell/columns.js';

/** The print dialog opens this long after the invoice is written, once its logo has loaded. */
const PRINT_DELAY_MS = 350;

/** The sales list's columns: said once for the rows, the search, the sorting and the CSV file. */
const SALE_COLUMNS = [
  textCol('চালান', (s) => s.invoice, { bold: true }),
  dateCol('তারিখ', (s) => s.date),
  textCol('পণ্য', (s) => s.product),
  textCol('ক্রেতা', (s) => s.customer),
  qtyCol('পরিমাণ', (s) => s.qty, (s) => s.unit),
  moneyCol('দর', (s) => s.rate),
  moneyCol('মোট', (s) => s.total),
  moneyCol('পরিশোধ', (s) => s.paid),
  moneyCol('বাকি', owed),
  actionCol((s) => `<button class="secondary" data-print="${esc(s.id)}">প্রিন্ট</button> ${rowButtons(s.id)}`),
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
    buttons: { print: printInvoice },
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

export function saleForm(id) {
  const existing = findRecord('sales', id);
  const first = (app.state.products || [])[0];
  const s = existing || {
    invoice: nextInvoice('PL', app.state.sales),
    date: today(),
    productId: firstId('products'),
    customerId: firstId('customers'),
    qty: 0,
    // The first product's price; choosing another product puts that one's price in the field.
    rate: num(first?.salePrice) || 0,
    paid: 0,
    note: '',
  };
  const body =
    field('চালান', 'invoice', s.invoice) +
    field('তারিখ', 'date', s.date, 'date') +
    selectField('পণ্য', 'productId', keepingOwn(optionsOf('products'), s.productId, s.product), s.productId) +
    selectField('ক্রেতা', 'customerId', keepingOwn(optionsOf('customers'), s.customerId, s.customer), s.customerId) +
    field('পরিমাণ', 'qty', s.qty, 'number') +
    field('দর', 'rate', s.rate, 'number') +
    field('পরিশোধ', 'paid', s.paid, 'number') +
    textareaField('নোট', 'note', s.note);
  modal(existing ? 'বিক্রয় সম্পাদনা' : 'নতুন বিক্রয়', body, async (fd) => {
    const productId = fd.get('productId');
    const customerId = fd.get('customerId');
    const product = findRecord('products', productId);
    const customer = findRecord('customers', customerId);
    const q = num(fd.get('qty'));
    const r = num(fd.get('rate'));
    guard(tradeProblems(fd, app.state.sales, existing?.id, 'customer'));
    await upsert('sales', {
      ...s,
      id: existing ? existing.id : uid(PREFIX.sales),
      invoice: fd.get('invoice'),
      date: fd.get('date'),
      productId,
      product: nameCopy(product, productId, s, 'productId', 'product'),
      customerId,
      customer: nameCopy(customer, customerId, s, 'customerId', 'customer'),
      qty: q,
      unit: nameCopy(product, productId, s, 'productId', 'unit', 'unit'),
      rate: r,
      total: q * r,
      paid: num(fd.get('paid')),
      note: fd.get('note'),
    });
  });
  saleFormFigures(existing);
}

/** The sale form's live figures: stock and due beside their fields, the totals, and the rate that
 *  follows the product until the user types one. */
function saleFormFigures(existing) {
  const stockOf = perId((id) => productStock(app.state, id));
  const dueOf = perId((id) => customerDue(app.state, id));
  const rateTyped = watchTouched('rate');
  control('productId')?.addEventListener('change', () => {
    if (!rateTyped()) control('rate').value = String(num(findRecord('products', control('productId').value)?.salePrice) || 0);
  });
  whenChanged(['productId', 'qty'], () => {
    const id = control('productId')?.value;
    const product = findRecord('products', id);
    const stock = product ? availableStock(stockOf(id), existing, 'productId', id, 'qty') : undefined;
    showStock('productId', 'qty', stock, product?.unit);
  });
  whenChanged(['customerId'], () => {
    const id = control('customerId')?.value;
    showDue('customerId', findRecord('customers', id) ? dueOf(id) : undefined);
  });
  liveTotals();
}

/** Opens the invoice of the sale in a window of its own and prints it there. A sale that is
 *  gone, or a window the browser refuses, prints nothing. */
export function printInvoice(id) {
  const sale = findRecord('sales', id);
  if (!sale) return;
  const win = window.open('', '_blank', 'width=760,height=820');
  if (!win) return;
  win.document.open();
  win.document.write(invoiceDocument(sale, app.state.settings));
  win.document.close();
  setTimeout(() => {
    if (!win.closed) win.print();
  }, PRINT_DELAY_MS);
}

/** Downloads the given sales (by default every sale) as a CSV file; anything else given, such as
 *  the event of a click, counts as nothing given. */
export function exportCSV(sales) {
  download(SALES_CSV_NAME, salesCSV(Array.isArray(sales) ? sales : app.state.sales), 'text/csv');
}
