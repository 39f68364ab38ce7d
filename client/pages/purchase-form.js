// The purchases form: a supplier's whole bill, its head (number, date, supplier, note), a table of
// lines (raw material, quantity, rate, VAT rate, total), the bill's totals with the supplier's due
// before and after it, and the amount paid once. Saving writes every line as one list of changes;
// paid is spread over the lines in line order.
import { app } from '../app-state.js';
import { num, today, supplierDue, owed } from '../domain/figures.js';
import { money } from '../domain/formats.js';
import { tr } from '../domain/i18n.js';
import { uid, PREFIX } from '../domain/document.js';
import { invoiceLines, invoiceTotals, lineFigures, spreadPaid, PARTY, MAX_LINES } from '../domain/invoice-lines.js';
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
  material: () => tr('কাঁচামাল', 'Raw material'),
  qty: () => tr('পরিমাণ', 'Quantity'),
  rate: () => tr('দর', 'Rate'),
  vatRate: () => tr('ভ্যাট %', 'VAT %'),
  total: () => tr('মোট', 'Total'),
  subtotal: () => tr('উপমোট', 'Subtotal'),
  vat: () => tr('ভ্যাট', 'VAT'),
  grand: () => tr('সর্বমোট', 'Grand total'),
  dueBefore: () => tr('সাপ্লায়ারের আগের বাকি', "Supplier's due before"),
  dueAfter: () => tr('এই বিলের পর বাকি', 'Due after this bill'),
};

function purchaseColumns(lines) {
  const materials = optionsOf('materials');
  const ownName = (l) => lines.find((x) => sameId(x.id, l.id))?.material;
  return [
    { name: 'materialId', label: T.material(), kind: 'select', options: (l) => keepingOwn(materials, l.materialId, ownName(l)) },
    { name: 'qty', label: T.qty(), kind: 'number' },
    { name: 'rate', label: T.rate(), kind: 'number' },
    { name: 'vatRate', label: T.vatRate(), kind: 'number' },
  ];
}

/**
 * The rate of the material's last purchase: the one of latest date, the most recently entered
 * among equal dates; the lines of the bill being edited do not count. Undefined when it has none.
 */
export function lastPurchaseRate(purchases, materialId, exceptIds = []) {
  const except = new Set(exceptIds.map(String));
  let last;
  for (const p of purchases || []) {
    if (!p || typeof p !== 'object' || !sameId(p.materialId, materialId)) continue;
    if (except.has(String(p.id))) continue;
    // The collection is newest first: of purchases of one date, the first found stays.
    if (last === undefined || String(p.date ?? '') > String(last.date ?? '')) last = p;
  }
  return last === undefined ? undefined : num(last.rate);
}

const newLine = () => ({ id: '', materialId: firstId('materials'), qty: 0, rate: 0, vatRate: num(app.state.settings?.vatRate) || 0 });
const rowOf = (l) => ({ id: l.id, materialId: l.materialId, qty: l.qty, rate: l.rate, vatRate: l.vatRate ?? 0 });

/** Opens the bill that the purchase line with this id belongs to, or a new bill. */
export function purchaseForm(id) {
  const existing = findRecord('purchases', id);
  const lines = existing ? invoiceLines(app.state.purchases, existing, PARTY.purchases) : [];
  const first = lines[0];
  const head = first
    ? { ...first, paid: invoiceTotals(lines).paid }
    : { invoice: nextInvoiceOf('RP', app.state.purchases, PARTY.purchases), date: today(), supplierId: firstId('suppliers'), note: '', paid: 0 };
  const columns = purchaseColumns(lines);
  const suppliers = keepingOwn(optionsOf('suppliers'), head.supplierId, head.supplier);
  const body =
    field(tr('চালান নং', 'Invoice no.'), 'invoice', head.invoice) +
    field(tr('তারিখ', 'Date'), 'date', head.date, 'date') +
    selectField(tr('সাপ্লায়ার', 'Supplier'), 'supplierId', firstChoices(suppliers, head.supplierId), head.supplierId) +
    textareaField(tr('নোট', 'Note'), 'note', head.note) +
    lineTableMarkup(columns, first ? lines.map(rowOf) : [newLine()], T.total()) +
    '<div class="full invoice-totals" data-totals></div>' +
    field(tr('পরিশোধ', 'Paid'), 'paid', head.paid, 'number');
  modal(first ? tr('ক্রয় সম্পাদনা', 'Edit purchase') : tr('নতুন কাঁচামাল ক্রয়', 'New raw-material purchase'), body, async (fd) => {
    const supplierId = fd.get('supplierId');
    const supplier = findRecord('suppliers', supplierId);
    const records = readLines(document.getElementById('modalBody'), columns).map(({ id: lineId, values }) => {
      const own = lineId ? lines.find((l) => sameId(l.id, lineId)) : undefined;
      const base = own || {};
      const materialId = values.materialId;
      const material = findRecord('materials', materialId);
      const f = lineFigures(values);
      return {
        ...base,
        id: own ? own.id : uid(PREFIX.purchases),
        invoice: fd.get('invoice'),
        date: fd.get('date'),
        materialId,
        material: nameCopy(material, materialId, base, 'materialId', 'material'),
        supplierId,
        supplier: nameCopy(supplier, supplierId, head, 'supplierId', 'supplier'),
        qty: num(values.qty),
        unit: nameCopy(material, materialId, base, 'materialId', 'unit', 'unit'),
        rate: num(values.rate),
        vatRate: num(values.vatRate),
        vat: f.vat,
        total: f.total,
        paid: 0,
        note: fd.get('note'),
      };
    });
    const paid = spreadPaid(records.map((r) => r.total), num(fd.get('paid')));
    records.forEach((r, i) => (r.paid = paid[i]));
    guard(invoiceProblems(fd, records, app.state.purchases, lines.map((l) => l.id), 'supplier'));
    const kept = new Set(records.map((r) => String(r.id)));
    await putLines('purchases', records, lines.filter((l) => !kept.has(String(l.id))).map((l) => l.id));
  }, { wide: true, nextInvoice: first ? null : () => nextInvoiceOf('RP', app.state.purchases, PARTY.purchases) });
  fillWhenUsed(control('supplierId'), () => suppliers);
  purchaseFormFigures(columns, lines);
}

/** The bill's live figures: each line's total, the bill's totals and the supplier's due before
 *  and after it; a line's rate follows its material's last purchase until the user types one. */
function purchaseFormFigures(columns, lines) {
  const root = document.getElementById('modalBody');
  const dueOf = perId((id) => supplierDue(app.state, id));
  const totals = root.querySelector('[data-totals]');
  const ownIds = lines.map((l) => l.id);
  const showTotals = () => {
    const read = readLines(root, columns);
    const figures = read.map(({ values }) => lineFigures(values));
    const sum = (k) => figures.reduce((s, f) => s + f[k], 0);
    const grand = sum('total');
    const supplierId = control('supplierId')?.value ?? '';
    const known = findRecord('suppliers', supplierId);
    const own = lines.filter((l) => sameId(l.supplierId, supplierId)).reduce((s, l) => s + owed(l), 0);
    const before = known ? dueOf(supplierId) - own : 0;
    const after = before + grand - num(control('paid')?.value);
    const row = (label, value) => `<div class="reportline"><span>${label}</span><b>${money(value)}</b></div>`;
    totals.innerHTML =
      row(T.subtotal(), sum('value')) + row(T.vat(), sum('vat')) + row(T.grand(), grand) +
      (known ? row(T.dueBefore(), before) + row(T.dueAfter(), after) : '');
    read.forEach(({ row: r }, i) => (r.querySelector('[data-line-total]').textContent = money(figures[i].total)));
  };
  bindLineTable(root, {
    columns,
    newLine,
    max: MAX_LINES,
    onInput: (row, name) => {
      if (name === 'rate') row.dataset.typedrate = '1';
      if (name === 'materialId' && !row.dataset.typedrate) {
        const rate = lastPurchaseRate(app.state.purchases, rowControl(row, 'materialId').value, ownIds);
        if (rate !== undefined && rate === rate) rowControl(row, 'rate').value = String(rate);
      }
      showTotals();
    },
    onRows: showTotals,
  });
  whenChanged(['supplierId', 'paid'], showTotals);
  whenChanged(['supplierId'], () => {
    const id = control('supplierId')?.value;
    showDue('supplierId', findRecord('suppliers', id) ? dueOf(id) : undefined);
  });
}
