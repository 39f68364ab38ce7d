// The printable report over a period: money and production totals, an estimated profit, the
// trends as charts, the stock of every product at the period's start and end with its value at
// the sale price, and the balance of every customer and supplier at the period's end.
import { app } from '../app-state.js';
import { n0, rows, today, isRecord } from '../domain/figures.js';
import { money, qty, unitQty } from '../domain/formats.js';
import { esc } from '../esc.js';
import { tr } from '../domain/i18n.js';
import { csvText } from '../domain/csv.js';
import { ALL_TIME, periodOf, periodWords, presetLabel } from '../domain/period.js';
import { MONTHLY_CSV_HEADER, monthlyCsvRows, periodReport } from '../domain/period-figures.js';
import { SALES_BOOK_HEADER, PURCHASE_BOOK_HEADER, salesBookRows, purchaseBookRows, bookName } from '../domain/vat-books.js';
import { reportChartSpecs } from '../domain/chart-specs.js';
import { chartCard } from '../shell/chart-cards.js';
import { stat, table, actionBtn } from '../shell/builders.js';
import { setActions, bindButton } from '../shell/ui.js';
import { periodControl, bindPeriodControl } from '../shell/period-control.js';
import { download } from '../shell/download.js';
import { perRevision } from '../data/kept.js';
import { printReady, showCharts } from '../shell/charts.js';

/** The period's short name for a card's second line: the preset, or the dates of a custom one. */
function periodName(period) {
  const preset = period.preset;
  return preset && preset !== 'custom' ? presetLabel(preset, app.lang) : periodWords(period, app.lang);
}

/**
 * The report's markup for a period; `r` is its `periodReport`, `specs` its chart descriptions.
 * Without bounds every card keeps its whole-document second line.
 */
export function reportsMarkup(state, r, specs) {
  const bounded = Boolean(r.period.from || r.period.to);
  const name = periodName(r.period);
  // Second lines: what the card holds, and the period once it has one.
  const scope = (whole) => (bounded ? name : whole);
  const plus = (whole) => (bounded ? `${whole} · ${name}` : whole);
  const moneyCards = [
    stat(tr('বিক্রয়', 'Sales'), money(r.sales), scope(tr('সকল বিক্রয়', 'All sales')), 'var(--gold)'),
    stat(tr('কাঁচামাল ক্রয়', 'Raw purchases'), money(r.purchases), scope(tr('সকল ক্রয়', 'All purchases')), 'var(--purple)'),
    stat(tr('অন্যান্য খরচ', 'Other expenses'), money(r.expenses), scope(tr('কারখানা খরচ', 'Factory expenses')), 'var(--red)'),
    stat(tr('ক্যাশ ফলাফল', 'Cash result'), money(r.cashResult), plus('Sales - Purchase - Expense'), r.cashResult >= 0 ? 'var(--green)' : 'var(--red)'),
  ].join('');
  const outputCards = [
    stat(tr('মোট উৎপাদন', 'Total production'), `${qty(r.production)} পিস`, plus('Good Qty'), 'var(--purple)'),
    stat('Reject', `${qty(r.rejects)} পিস`, plus('Rejected Qty'), 'var(--red)'),
    stat('Waste/Recycled', `${qty(r.waste)} / ${qty(r.recycled)} কেজি`, plus('Total / Recycled'), 'var(--gold)'),
  ].join('');

  const part = (label, value) => `<div class="reportline"><span>${label}</span><b>${money(value)}</b></div>`;
  const profit =
    '<div class="card stat profit-card">' +
    `<div><div class="label">${tr('আনুমানিক লাভ', 'Estimated profit')}</div>` +
    `<div class="value" style="color:${r.profit >= 0 ? 'var(--green)' : 'var(--red)'}">${money(r.profit)}</div>` +
    `<div class="sub">${tr('গড় ক্রয়মূল্যে আনুমানিক', 'Estimated at average purchase rates')}</div></div>` +
    '<div class="profit-parts">' +
    (r.outputVat ? part(tr('বিক্রয় (ভ্যাট ছাড়া)', 'Sales without VAT'), r.sales - r.outputVat) : part(tr('বিক্রয়', 'Sales'), r.sales)) +
    part(tr('ব্যবহৃত কাঁচামালের খরচ', 'Raw material used'), -r.rawCost) +
    part(tr('অন্যান্য খরচ', 'Other expenses'), -r.expenses) +
    '</div></div>';

  // The VAT of the period: collected on sales and returns, paid on purchases, and the difference.
  const vat =
    '<div class="card stat vat-card">' +
    `<div><div class="label">${tr('ভ্যাট', 'VAT')}</div>` +
    `<div class="value" style="color:${r.payableVat > 0 ? 'var(--gold)' : 'var(--green)'}">${money(r.payableVat)}</div>` +
    `<div class="sub">${esc(scope(tr('সকল সময়', 'All time')))}</div></div>` +
    '<div class="profit-parts">' +
    part(tr('আউটপুট ভ্যাট (বিক্রয়)', 'Output VAT (sales)'), r.outputVat) +
    part(tr('ইনপুট ভ্যাট (ক্রয়)', 'Input VAT (purchases)'), r.inputVat) +
    part(tr('প্রদেয় ভ্যাট', 'VAT payable'), r.payableVat) +
    '</div></div>';

  const charts =
    '<div class="chart-grid">' +
    specs.map((spec) => chartCard(spec, spec.key === 'money' ? 'chart-wide' : '')).join('') +
    '</div>';

  const stockRows = rows(state, 'products')
    .filter(isRecord)
    .map((p) => {
      const stock = r.closingOf(p.id);
      return (
        `<tr><td class="mono">${esc(p.code)}</td><td>${esc(p.name)}</td><td>${qty(r.openingOf(p.id))}</td>` +
        `<td>${qty(r.producedOf(p.id))}</td><td>${qty(r.soldOf(p.id))}</td>` +
        `<td><b>${esc(unitQty(stock, p.unit))}</b></td><td>${money(p.salePrice)}</td>` +
        `<td>${money(stock * n0(p.salePrice))}</td></tr>`
      );
    })
    .join('');
  const stock =
    `<div class="card" style="margin-bottom:10px"><h3>${tr('পণ্য স্টক রিপোর্ট', 'Product stock report')}</h3>` +
    table(['কোড', 'পণ্য', 'Opening', 'উৎপাদন', 'বিক্রয়', 'বর্তমান', 'দর', 'স্টক মূল্য'].map((h, i) => tr(h, STOCK_EN[i])), stockRows) +
    '</div>';

  const dues = (title, key, dueOf) =>
    `<div class="card"><h3>${title}</h3>` +
    rows(state, key)
      .filter(isRecord)
      .map((party) => `<div class="reportline"><span>${esc(party.name)}</span><b>${money(dueOf(party.id))}</b></div>`)
      .join('') +
    '</div>';

  const gap = 'style="margin-bottom:10px"';
  return (
    // A4 portrait for this page's printout only: the rule leaves with the page.
    '<style media="print">@page { size: A4 portrait; margin: 12mm; }</style>' +
    '<div class="report-bar">' +
    `<div class="report-period">${tr('রিপোর্টের সময়', 'Report period')}: <b>${esc(periodWords(r.period, app.lang))}</b></div>` +
    `<div class="report-tools no-print">${periodControl(r.period)}` +
    `<button type="button" class="secondary" id="reportCsv">CSV</button>` +
    `<button type="button" class="secondary" id="salesBook">${tr('বিক্রয় খাতা', 'Sales book')}</button>` +
    `<button type="button" class="secondary" id="purchaseBook">${tr('ক্রয় খাতা', 'Purchase book')}</button></div>` +
    '</div>' +
    `<div class="grid g4" ${gap}>${moneyCards}</div>` +
    `<div class="grid g3" ${gap}>${outputCards}</div>` +
    profit +
    vat +
    charts +
    stock +
    `<div class="grid g2">${dues(tr('ক্রেতা বাকি', "Customers' dues"), 'customers', r.customerDueAt)}` +
    `${dues(tr('সাপ্লায়ার বাকি', "Suppliers' dues"), 'suppliers', r.supplierDueAt)}</div>`
  );
}

const STOCK_EN = ['Code', 'Product', 'Opening', 'Production', 'Sales', 'Current', 'Rate', 'Stock value'];

/** The file name of the monthly CSV of a period. */
export function monthlyCsvName(period) {
  const { from, to } = period;
  const span = from || to ? `${from || 'start'}_${to || 'today'}` : 'all';
  return `plastic-factory-monthly-${span}.csv`;
}

// The period on show; it lasts while the app is open. A preset is worked out anew for each draw.
let period = ALL_TIME;

/** Prints the page once the charts' print pictures are ready: the print style sheet leaves only
 *  the report. */
export async function printReport() {
  await printReady();
  window.print();
}

/** The figures and chart descriptions of the period on show, worked out once per version of the
 *  document, period, day and language: a return to the page draws at once. */
function reportOf(day) {
  const bounds = periodOf(period, day);
  return perRevision('reports', JSON.stringify([bounds, day, app.lang]), () => {
    const report = periodReport(app.state, bounds, day);
    return { r: report, specs: reportChartSpecs(report) };
  });
}

/** Works out the report of the period on show ahead of a visit to the page (in idle time). */
export function prepareReports() {
  if (app.current !== 'reports') reportOf(today());
}

export function renderReports(c) {
  setActions(actionBtn('printReport', tr('প্রিন্ট', 'Print'), 'secondary'));
  const day = today();
  const { r, specs } = reportOf(day);
  c.innerHTML = reportsMarkup(app.state, r, specs);
  bindButton('printReport', printReport);
  bindButton('reportCsv', () =>
    download(monthlyCsvName(r.period), csvText(MONTHLY_CSV_HEADER, monthlyCsvRows(r.months)), 'text/csv;charset=utf-8'),
  );
  bindButton('salesBook', () =>
    download(bookName('sales', r.period, day), csvText(SALES_BOOK_HEADER, salesBookRows(app.state, r.period)), 'text/csv;charset=utf-8'),
  );
  bindButton('purchaseBook', () =>
    download(bookName('purchase', r.period, day), csvText(PURCHASE_BOOK_HEADER, purchaseBookRows(app.state, r.period)), 'text/csv;charset=utf-8'),
  );
  bindPeriodControl(c, r.period, (next) => {
    period = next;
    renderReports(c);
  });
  showCharts(c, specs);
}
