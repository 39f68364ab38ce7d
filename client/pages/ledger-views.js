// The ledger views drawn in place of a list page: the statement of a customer or supplier, the age
// of dues of all customers or suppliers, and the stock card of a material or product. Each shows
// its first screen at once and the rest of its lines as the reader scrolls (all before a print),
// prints alone on A4 portrait under the business head, and downloads its lines as CSV.
import { app } from '../app-state.js';
import { today } from '../domain/figures.js';
import { money, qty, unitQty, fmtDate } from '../domain/formats.js';
import { esc } from '../esc.js';
import { tr } from '../domain/i18n.js';
import { ALL_TIME, periodWords } from '../domain/period.js';
import {
  statement,
  stockCard,
  ageing,
  particulars,
  ledgerHeads,
  ageingHeads,
  closingWord,
  ledgerCSV,
  ageingCSV,
  reminderText,
  isPartyKind,
  word,
  fileSafe,
} from '../domain/ledger.js';
import { actionBtn } from '../shell/builders.js';
import { periodControl, bindPeriodControl } from '../shell/period-control.js';
import { recordTable, completeTables, rowButton } from '../shell/records.js';
import { download } from '../shell/download.js';
import { setActions, bindButton, toast, showView, closeView } from '../shell/ui.js';
import { businessHead } from './invoice.js';

const w = (key) => word(key, app.lang);
const orNone = (v) => (v === undefined || v === null ? '' : String(v));

/** A row button that opens a view for the record whose id it carries as `data-<name>`. */
export function viewButton(name, id, label) {
  return rowButton(name, id, label);
}

/** Calls `open(id)` for a click on a button made by `viewButton(name, …)` inside `root`. */
export function onViewButton(root, name, open) {
  root.addEventListener('click', (event) => {
    const button = event.target.closest(`[data-${name}]`);
    if (button && root.contains(button)) open(button.dataset[name]);
  });
}

/** The label of the statement's row button, as the language switch has it. */
export const ledgerLabel = () => tr('খতিয়ান', 'Ledger');
/** The label of the stock card's row button. */
export const stockCardLabel = () => tr('স্টক কার্ড', 'Stock card');
/** The label of the age of dues button of the party pages. */
export const ageOfDuesLabel = () => tr('বাকির বয়স', 'Age of dues');

// ---------------------------------------------------------------------------------------------
// One sheet: the frame shared by the three views.

/**
 * Draws a sheet into `c`: the back button and the view's own buttons in the action area; the
 * business head and the date printed for the printout only; the title, the info lines, the period
 * control (when the view has a period), a summary line, and a table whose first rows show at once.
 * `print` and `csv` back the buttons of those names; `extra` are further [id, label, action].
 */
function drawSheet(c, { title, info, period, onPeriod, summary, headers, records, rowOf, csv, extra = [] }) {
  const buttons = [['ledgerPrint', tr('প্রিন্ট', 'Print'), printSheet], ['ledgerCsv', 'CSV', csv], ...extra];
  setActions(
    actionBtn('ledgerBack', tr('← ফিরে যান', '← Back'), 'secondary') +
      buttons.map(([id, label], i) => actionBtn(id, label, i === 0 ? 'primary' : 'secondary')).join(''),
  );
  bindButton('ledgerBack', closeView);
  for (const [id, , action] of buttons) bindButton(id, action);

  c.innerHTML = '<div class="ledger-sheet"></div>';
  const lines = info.filter((line) => line !== '').map((line) => `<div>${line}</div>`).join('');
  const before =
    `<div class="print-only print-head">${businessHead(app.state.settings)}</div>` +
    `<div class="ledger-head"><h3>${esc(title)}</h3><div class="ledger-info">${lines}</div></div>` +
    (period ? `<div class="no-print">${periodControl(period)}</div>` : '') +
    `<div class="ledger-summary">${summary}</div>`;
  const after = `<div class="print-only ledger-printed">${tr('প্রিন্টের তারিখ', 'Printed on')}: ${esc(fmtDate(today()))}</div>`;
  recordTable(c.firstElementChild, { headers, records, rowOf, before, after });
  if (period) bindPeriodControl(c, period, onPeriod);
}

/** Completes the table and prints the sheet. */
function printSheet() {
  completeTables();
  window.print();
}

const amount = (v) => (v === null || v === undefined ? '' : money(v));
const cells = (values, cls = '') =>
  `<tr${cls ? ` class="${cls}"` : ''}>${values.map(([v, num]) => `<td${num ? ' class="num"' : ''}>${v}</td>`).join('')}</tr>`;

// ---------------------------------------------------------------------------------------------
// Statements and stock cards.

const heading = (kind, name) =>
  `${isPartyKind(kind) ? tr('খতিয়ান', 'Ledger') : tr('স্টক কার্ড', 'Stock card')} — ${orNone(name)}`;

/**
 * Opens the ledger of a party ("customer", "supplier": its statement) or of an item ("material",
 * "product": its stock card) in place of the page on show, over all time until a period is chosen.
 */
export function openLedger(kind, id) {
  let period = { ...ALL_TIME };
  const draw = (c) => {
    const party = isPartyKind(kind);
    const ledger = party ? statement(app.state, kind, id, period) : stockCard(app.state, kind, id, period);
    const record = party ? ledger.party : ledger.item;
    // Amounts of a statement in taka; quantities of a stock card in the item's unit.
    const unit = party ? '' : orNone(record?.unit);
    const show = party ? amount : (v) => (v === null || v === undefined ? '' : qty(v));
    const info = party
      ? [labelled(tr('ফোন', 'Phone'), record?.phone), labelled(tr('ঠিকানা', 'Address'), record?.address)]
      : [labelled(tr('কোড', 'Code'), record?.code), labelled(tr('ইউনিট', 'Unit'), unit)];
    info.push(labelled(tr('সময়', 'Period'), periodWords(period, app.lang)));
    const closing = party ? money(ledger.closing) : unitQty(ledger.closing, unit);
    const total = { type: 'total' };
    drawSheet(c, {
      title: heading(kind, record?.name ?? id),
      info,
      period,
      onPeriod: (next) => {
        period = next;
        showView(draw);
      },
      summary: `${esc(closingWord(kind, app.lang))}: <b>${esc(closing)}</b>`,
      headers: ledgerHeads(kind, app.lang),
      records: [...ledger.lines, total],
      rowOf: (line) =>
        line === total
          ? cells(
              [['', false], [esc(closingWord(kind, app.lang)), false], [esc(show(ledger.plus)), true], [esc(show(ledger.minus)), true], [`<b>${esc(show(ledger.closing))}</b>`, true]],
              'ledger-total',
            )
          : cells(
              [
                [line.date === '' && line.record === null ? '' : esc(fmtDate(line.date)), false],
                [esc(particulars(kind, line, app.lang)), false],
                [esc(show(line.plus)), true],
                [esc(show(line.minus)), true],
                [esc(show(line.balance)), true],
              ],
              line.record === null ? 'ledger-carried' : '',
            ),
      csv: () => download(`${party ? 'statement' : 'stock-card'}-${fileSafe(id)}-${today()}.csv`, ledgerCSV(ledger, app.lang), 'text/csv'),
      extra: party ? [['ledgerReminder', tr('রিমাইন্ডার কপি', 'Copy reminder'), () => copyReminder(kind, record, ledger.closing, period)]] : [],
    });
  };
  showView(draw);
}

function labelled(label, value) {
  const v = orNone(value);
  return v === '' ? '' : `${label}: ${esc(v)}`;
}

/** Copies the reminder about the closing balance to the clipboard; the balance is as of the
 *  period's end, or today when the period runs on past today. */
async function copyReminder(kind, party, closing, period) {
  const day = today();
  const asOf = period.to && period.to < day ? period.to : day;
  const text = reminderText(kind, party, closing, app.state.settings, asOf);
  try {
    await writeClipboard(text);
    toast(tr('রিমাইন্ডার কপি হয়েছে', 'Reminder copied'));
  } catch {
    toast(tr('কপি করা যায়নি', 'Could not copy'), { error: true });
  }
}

// The clipboard interface where the page may use it; else the older copy command on a hidden
// text area (a page served over plain HTTP from another host has no clipboard interface).
async function writeClipboard(text) {
  if (navigator.clipboard?.writeText) {
    await navigator.clipboard.writeText(text);
    return;
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.appendChild(area);
  area.select();
  const done = document.execCommand('copy');
  area.remove();
  if (!done) throw new Error('copy refused');
}

// ---------------------------------------------------------------------------------------------
// Age of dues.

/** Opens the age of dues of all customers ("customer") or suppliers ("supplier"), as of today. */
export function openAgeing(kind) {
  const draw = (c) => {
    const day = today();
    const table = ageing(app.state, kind, day);
    const total = { total: true };
    const parties = kind === 'customer' ? tr('ক্রেতা', 'Customers') : tr('সাপ্লায়ার', 'Suppliers');
    drawSheet(c, {
      title: `${ageOfDuesLabel()} — ${parties}`,
      info: [labelled(tr('আজ', 'Today'), fmtDate(day))],
      summary: `${esc(w('total'))} ${esc(w('due'))}: <b>${esc(money(table.total.due))}</b>`,
      headers: ageingHeads(app.lang),
      records: [...table.rows, total],
      rowOf: (r) =>
        r === total
          ? cells(
              [[esc(w('total')), false], ['', false], [`<b>${esc(money(table.total.due))}</b>`, true], ...table.total.buckets.map((x) => [esc(money(x)), true]), ['', false]],
              'ledger-total',
            )
          : cells([
              [`<button class="linkbtn" data-statement="${esc(r.id)}">${esc(r.name)}</button>`, false],
              [esc(r.phone), false],
              [`<b>${esc(money(r.due))}</b>`, true],
              ...r.buckets.map((x) => [esc(money(x)), true]),
              [esc(fmtDate(r.lastPayment)), false],
            ]),
      csv: () => download(`dues-age-${kind}s-${day}.csv`, ageingCSV(table, app.lang), 'text/csv'),
    });
    onViewButton(c.firstElementChild, 'statement', (id) => openLedger(kind, id));
  };
  showView(draw);
}
