// The sales form: a whole invoice, its head (date, time, customer, number, destination, vehicle,
// note), a table of lines (product, quantity, rate, discount, VAT rate, total), the invoice's
// totals with the customer's due before and after it, and the amount paid once. Saving writes
// every line as one list of changes; paid is spread over the lines in line order.
import { app } from '../app-state.js';
import { num, today, productStocks, customerDue, owed } from '../domain/figures.js';
import { money, unitQty } from '../domain/formats.js';
import { tr } from '../domain/i18n.js';
import { uid, PREFIX } from '../domain/document.js';
import { invoiceLines, invoiceTotals, lineFigures, spreadPaid, timeOfDay, PARTY, MAX_LINES } from '../domain/invoice-lines.js';
import { isReturn } from '../domain/sales-returns.js';
import { invoiceProblems } from '../domain/entry-checks.js';
import { nextInvoiceOf } from '../domain/numbering.js';
import { field, selectField, textareaField } from '../shell/builders.js';
import { modal, putLines, sameId } from '../shell/ui.js';
import { findRecord, optionsOf, firstId, keepingOwn, nameCopy } from '../shell/records.js';
import { guard } from '../shell/form-guard.js';
import { control, perId, whenChanged, showDue } from '../shell/live-form.js';
import { lineTableMarkup, bindLineTable, readLines, rowControl } from '../shell/line-table.js';
import { firstChoices, fillWhenUsed } from '../shell/lazy-select.js';

// Texts of this file, in both languages.
const T = {
  product: () => tr('পণ্য', 'Product'),
  qty: () => tr('পরিমাণ', 'Quantity'),
  rate: () => tr('দর', 'Rate'),
  discount: () => tr('ছাড়', 'Discount'),
  vatRate: () => tr('ভ্যাট %', 'VAT %'),
  total: () => tr('মোট', 'Total'),
  subtotal: () => tr('উপমোট', 'Subtotal'),
  vat: () => tr('ভ্যাট', 'VAT'),
  grand: () => tr('সর্বমোট', 'Grand total'),
  dueBefore: () => tr('ক্রেতার আগের বাকি', "Customer's due before"),
  dueAfter: () => tr('এই চালানের পর বাকি', 'Due after this invoice'),
  stock: (v) => tr(`স্টক: ${v}`, `Stock: ${v}`),
  overStock: (v) => tr(`⚠ স্টকের (${v}) চেয়ে বেশি`, `⚠ More than the stock (${v})`),
};

/** The columns of a sale line. */
function saleColumns(lines) {
  const products = optionsOf('products');
  return [
    { name: 'productId', label: T.product(), kind: 'select', options: (l) => keepingOwn(products, l.productId, ownName(lines, l)) },
    { name: 'qty', label: T.qty(), kind: 'number' },
    { name: 'rate', label: T.rate(), kind: 'number' },
    { name: 'discount', label: T.discount(), kind: 'number' },
    { name: 'vatRate', label: T.vatRate(), kind: 'number' },
  ];
}

// The product name a stored line copied, for a product that is gone.
const ownName = (lines, l) => lines.find((x) => sameId(x.id, l.id))?.product;

/** The VAT rate a new line of the product proposes: the product's own, else the setting's. */
export function productVatRate(product, settings) {
  const own = product?.vatRate;
  return own === undefined || own === null || own === '' ? num(settings?.vatRate) || 0 : num(own) || 0;
}

/** A new line: the first product (or `productId`'s), its price and VAT rate, nothing sold yet. */
function newLine(productId = firstId('products')) {
  const product = findRecord('products', productId);
  return { id: '', productId, qty: 0, rate: num(product?.salePrice) || 0, discount: 0, vatRate: productVatRate(product, app.state.settings) };
}

/** The lines of a stored invoice as rows of the form; fields old records lack read as 0. */
const rowOf = (l) => ({ id: l.id, productId: l.productId, qty: l.qty, rate: l.rate, discount: l.discount ?? 0, vatRate: l.vatRate ?? 0 });

/** Opens the invoice that the sale line with this id belongs to, or a new invoice. */
export function saleForm(id) {
  const existing = findRecord('sales', id);
  if (existing && isReturn(existing)) return;
  const lines = existing ? invoiceLines(app.state.sales, existing, PARTY.sales) : [];
  const first = lines[0];
  const head = first
    ? { ...first, time: first.time ?? '', destination: first.destination ?? '', vehicle: first.vehicle ?? '', paid: invoiceTotals(lines).paid }
    : {
        invoice: nextInvoiceOf('PL', app.state.sales.filter((s) => !isReturn(s)), PARTY.sales),
        date: today(),
        time: timeOfDay(),
        customerId: firstId('customers'),
        destination: '',
        vehicle: '',
        note: '',
        paid: 0,
      };
  const columns = saleColumns(lines);
  const customers = keepingOwn(optionsOf('customers'), head.customerId, head.customer);
  const body =
    field(tr('তারিখ', 'Date'), 'date', head.date, 'date') +
    field(tr('সময়', 'Time'), 'time', head.time, 'time') +
    selectField(tr('ক্রেতা', 'Customer'), 'customerId', firstChoices(customers, head.customerId), head.customerId) +
    field(tr('চালান নং', 'Invoice no.'), 'invoice', head.invoice) +
    field(tr('গন্তব্য', 'Destination'), 'destination', head.destination) +
    field(tr('যানবাহন', 'Vehicle'), 'vehicle', head.vehicle) +
    textareaField(tr('নোট', 'Note'), 'note', head.note) +
    lineTableMarkup(columns, first ? lines.map(rowOf) : [newLine()], T.total()) +
    '<div class="full invoice-totals" data-totals></div>' +
    field(tr('পরিশোধ', 'Paid'), 'paid', head.paid, 'number');
  modal(first ? tr('বিক্রয় সম্পাদনা', 'Edit sale') : tr('নতুন বিক্রয়', 'New sale'), body, async (fd) => {
    const customerId = fd.get('customerId');
    const customer = findRecord('customers', customerId);
    const shared = {
      invoice: fd.get('invoice'),
      date: fd.get('date'),
      time: fd.get('time'),
      customerId,
      customer: nameCopy(customer, customerId, head, 'customerId', 'customer'),
    };
    const records = readLines(document.getElementById('modalBody'), columns).map(({ id: lineId, values }) => {
      const own = lineId ? lines.find((l) => sameId(l.id, lineId)) : undefined;
      const productId = values.productId;
      const product = findRecord('products', productId);
      const base = own || {};
      const f = lineFigures(values);
      return {
        ...base,
        id: own ? own.id : uid(PREFIX.sales),
        ...shared,
        productId,
        product: nameCopy(product, productId, base, 'productId', 'product'),
        qty: num(values.qty),
        unit: nameCopy(product, productId, base, 'productId', 'unit', 'unit'),
        rate: num(values.rate),
        discount: num(values.discount),
        vatRate: num(values.vatRate),
        vat: f.vat,
        total: f.total,
        paid: 0,
        destination: fd.get('destination'),
        vehicle: fd.get('vehicle'),
        note: fd.get('note'),
      };
    });
    const paid = spreadPaid(records.map((r) => r.total), num(fd.get('paid')));
    records.forEach((r, i) => (r.paid = paid[i]));
    guard(invoiceProblems(fd, records, app.state.sales, lines.map((l) => l.id), 'customer'));
    const kept = new Set(records.map((r) => String(r.id)));
    await putLines('sales', records, lines.filter((l) => !kept.has(String(l.id))).map((l) => l.id));
  }, { wide: true, nextInvoice: first ? null : () => nextInvoiceOf('PL', app.state.sales.filter((s) => !isReturn(s)), PARTY.sales) });
  fillWhenUsed(control('customerId'), () => customers);
  saleFormFigures(columns, lines);
}

/** The sale form's live figures: each line's total and stock, the invoice's totals, and the
 *  customer's due before and after the invoice; the rate and VAT rate follow the product until
 *  the user types them. */
function saleFormFigures(columns, lines) {
  const root = document.getElementById('modalBody');
  // Every product's stock from one pass, once the first is asked for.
  let stocks;
  const stockOf = (id) => (stocks ??= productStocks(app.state))(id);
  const dueOf = perId((id) => customerDue(app.state, id));
  const totals = root.querySelector('[data-totals]');
  // What the invoice's stored lines take from each product and add to their customer's due: an
  // edit puts them back before it counts the form's lines.
  const ownQty = new Map();
  for (const l of lines) ownQty.set(String(l.productId ?? ''), (ownQty.get(String(l.productId ?? '')) ?? 0) + num(l.qty));

  const showTotals = () => {
    const read = readLines(root, columns);
    const figures = read.map(({ values }) => lineFigures(values));
    const sum = (k) => figures.reduce((s, f) => s + f[k], 0);
    const grand = sum('total');
    const customerId = control('customerId')?.value ?? '';
    const known = findRecord('customers', customerId);
    const own = lines.filter((l) => sameId(l.customerId, customerId)).reduce((s, l) => s + owed(l), 0);
    const before = known ? dueOf(customerId) - own : 0;
    const after = before + grand - num(control('paid')?.value);
    const row = (label, value) => `<div class="reportline"><span>${label}</span><b>${money(value)}</b></div>`;
    totals.innerHTML =
      row(T.subtotal(), sum('value')) +
      row(T.discount(), sum('discount')) +
      row(T.vat(), sum('vat')) +
      row(T.grand(), grand) +
      (known ? row(T.dueBefore(), before) + row(T.dueAfter(), after) : '');
    // The stock each product has for this invoice, against what all its lines take.
    const taking = new Map();
    for (const { values } of read) taking.set(values.productId, (taking.get(values.productId) ?? 0) + num(values.qty));
    read.forEach(({ row, values }, i) => {
      const product = findRecord('products', values.productId);
      const stock = product ? stockOf(values.productId) + (ownQty.get(String(values.productId)) ?? 0) : undefined;
      const over = stock !== undefined && taking.get(values.productId) > stock;
      row.querySelector('[data-col="productId"] .line-hint').textContent = stock === undefined ? '' : T.stock(unitQty(stock, product.unit));
      row.querySelector('[data-col="qty"] .line-hint').textContent = over ? T.overStock(unitQty(stock, product.unit)) : '';
      row.querySelector('[data-line-total]').textContent = money(figures[i].total);
    });
  };

  const onInput = (row, name) => {
    if (name === 'rate' || name === 'vatRate') row.dataset[`typed${name}`] = '1';
    if (name === 'productId') {
      const product = findRecord('products', rowControl(row, 'productId').value);
      if (!row.dataset.typedrate) rowControl(row, 'rate').value = String(num(product?.salePrice) || 0);
      if (!row.dataset.typedvatRate) rowControl(row, 'vatRate').value = String(productVatRate(product, app.state.settings));
    }
    showTotals();
  };
  bindLineTable(root, {
    columns,
    newLine: () => newLine(),
    max: MAX_LINES,
    onInput,
    onRows: showTotals,
  });
  whenChanged(['customerId', 'paid'], showTotals);
  // The customer's due as it stands, under the customer, as every form shows a party's due.
  whenChanged(['customerId'], () => {
    const id = control('customerId')?.value;
    showDue('customerId', findRecord('customers', id) ? dueOf(id) : undefined);
  });
}
