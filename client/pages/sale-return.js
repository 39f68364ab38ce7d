// A return of goods against a sale invoice ("বিক্রয় ফেরত"): each line of the invoice with what is
// still returnable and the quantity that comes back, the reason, and whether the money is refunded
// now or set against the due. Saved as return lines under a "CR-" number of their own.
import { app } from '../app-state.js';
import { today } from '../domain/figures.js';
import { money, unitQty, qty, fmtDate } from '../domain/formats.js';
import { tr } from '../domain/i18n.js';
import { esc } from '../esc.js';
import { uid, PREFIX } from '../domain/document.js';
import { invoiceLines, invoiceTotals, timeOfDay, PARTY } from '../domain/invoice-lines.js';
import { isReturn, returnableLines, returnLines, returnProblems } from '../domain/sales-returns.js';
import { nextInvoiceOf } from '../domain/numbering.js';
import { field, selectField } from '../shell/builders.js';
import { modal, putLines } from '../shell/ui.js';
import { findRecord } from '../shell/records.js';
import { guard } from '../shell/form-guard.js';
import { control, whenChanged } from '../shell/live-form.js';

/** The choices of how the money of a return goes back: stored as a refund (paid) or not. */
export const MONEY_CHOICES = Object.freeze([
  ['refund', 'নগদ ফেরত'],
  ['due', 'বাকি থেকে বাদ'],
]);

// Texts of this file, in both languages.
const T = {
  against: (invoice, date, customer) => tr(`চালান ${invoice} · ${date} · ${customer}`, `Invoice ${invoice} · ${date} · ${customer}`),
  product: () => tr('পণ্য', 'Product'),
  sold: () => tr('বিক্রি', 'Sold'),
  left: () => tr('ফেরতযোগ্য', 'Returnable'),
  rate: () => tr('দর', 'Rate'),
  returnQty: () => tr('ফেরত পরিমাণ', 'Return quantity'),
  total: (v) => tr(`ফেরতের মোট: ${v}`, `Return total: ${v}`),
  over: (v) => tr(`ফেরতযোগ্য ${v}-এর বেশি`, `More than the returnable ${v}`),
  negative: () => tr('পরিমাণ ০ বা বেশি দিন', 'Enter 0 or more'),
  nothing: () => tr('অন্তত একটি লাইনে ফেরত পরিমাণ দিন', 'Enter a return quantity on at least one line'),
};

/** The name of the quantity field of a line of the return. */
const qtyName = (i) => `returnQty-${i}`;

/** Opens the return of the invoice that the sale line with this id belongs to. */
export function returnForm(id) {
  const sale = findRecord('sales', id);
  if (!sale || isReturn(sale)) return;
  const lines = invoiceLines(app.state.sales, sale, PARTY.sales);
  const rows = returnableLines(app.state.sales, lines);
  const returns = app.state.sales.filter(isReturn);
  const number = nextInvoiceOf('CR', returns, PARTY.sales);
  const first = lines[0];
  // Money of an invoice that is still owed goes against that due; of one paid in full, back in cash.
  const choice = invoiceTotals(lines).due > 0 ? 'due' : 'refund';
  const tableRows = rows
    .map(
      (r, i) =>
        `<tr><td>${esc(r.line.product)}</td><td>${esc(unitQty(r.sold, r.line.unit))}</td><td>${esc(unitQty(r.left, r.line.unit))}</td>` +
        `<td>${money(r.line.rate)}</td><td><div class="field"><input name="${qtyName(i)}" type="number" step="any" min="0" value="0" aria-label="${T.returnQty()}"></div></td></tr>`,
    )
    .join('');
  const body =
    `<div class="full form-live">${esc(T.against(first.invoice, fmtDate(first.date), first.customer))}</div>` +
    field(tr('ফেরত নং', 'Return no.'), 'invoice', number) +
    field(tr('তারিখ', 'Date'), 'date', today(), 'date') +
    field(tr('সময়', 'Time'), 'time', timeOfDay(), 'time') +
    selectField(tr('টাকা', 'Money'), 'money', MONEY_CHOICES, choice) +
    '<div class="full line-table"><div class="tablewrap"><table><thead><tr>' +
    [T.product(), T.sold(), T.left(), T.rate(), T.returnQty()].map((h) => `<th>${h}</th>`).join('') +
    `</tr></thead><tbody>${tableRows}</tbody></table></div></div>` +
    '<div class="full form-live" data-return-total></div>' +
    field(tr('কারণ', 'Reason'), 'reason', '', 'text', 'full');
  modal(tr('বিক্রয় ফেরত', 'Sales return'), body, async (fd) => {
    const quantities = rows.map((_, i) => fd.get(qtyName(i)));
    const problems = returnProblems(rows, quantities);
    const errors = [
      ...problems.negative.map((i) => [qtyName(i), T.negative()]),
      ...problems.over.map((i) => [qtyName(i), T.over(qty(rows[i].left))]),
    ];
    if (!errors.length && problems.nothing) errors.push([qtyName(0), T.nothing()]);
    guard({ errors });
    const shared = {
      invoice: fd.get('invoice'),
      date: fd.get('date'),
      time: fd.get('time'),
      customerId: first.customerId ?? null,
      customer: first.customer ?? '',
    };
    const records = returnLines(rows, quantities, { refund: fd.get('money') === 'refund' }).map((l) => ({
      id: uid(PREFIX.sales),
      ...shared,
      ...l,
      destination: '',
      vehicle: '',
      note: fd.get('reason'),
      kind: 'return',
      returnOf: first.invoice ?? '',
    }));
    await putLines('sales', records, []);
  }, { nextInvoice: () => nextInvoiceOf('CR', app.state.sales.filter(isReturn), PARTY.sales) });
  const totalLine = document.querySelector('#modalBody [data-return-total]');
  whenChanged(
    rows.map((_, i) => qtyName(i)),
    () => {
      const lines = returnLines(rows, rows.map((_, i) => control(qtyName(i))?.value));
      totalLine.textContent = T.total(money(-invoiceTotals(lines).total));
    },
  );
}
