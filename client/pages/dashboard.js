// The opening page: eight figure cards, low-stock warnings, dues with shortcuts, recent batches.
import { app, currentRole } from '../app-state.js';
import { seesMoney } from '../domain/roles.js';
import { dashboardFigures, figuresOf, statusFigures, today } from '../domain/figures.js';
import { qty, money, unitQty, fmtDate } from '../domain/formats.js';
import { esc } from '../esc.js';
import { stat, table } from '../shell/builders.js';
import { machinesDueForService } from '../domain/service-due.js';
import { tr } from '../domain/i18n.js';
import { recentDayKeys, recentDays } from '../domain/period-figures.js';
import { recentDaysSpec } from '../domain/chart-specs.js';
import { chartCard } from '../shell/chart-cards.js';
import { showChartsAfterPaint } from '../shell/charts.js';

/** The warning line of the machines due for service; empty when none is. */
export function serviceDueLine(machines) {
  if (machines.length === 0) return '';
  const names = machines.map((m) => esc(m.name)).join(', ');
  const count = qty(machines.length);
  const label = tr(`🔧 সার্ভিস বাকি — ${count}টি মেশিন`, `🔧 Service due — ${count} machines`);
  return `<div class="notice service-due" style="margin-bottom:6px">${label}: ${names}</div>`;
}

/** The dashboard's markup for a document; pure apart from the clock passed in. The chart of the
 *  recent days is its card alone: it is drawn once the page is painted. */
export function dashboardMarkup(state, now, figs = figuresOf(state), { money: withMoney = true } = {}) {
  const d = dashboardFigures(state, now, figs);
  const c = d.counts;
  const cards1 = [
    stat('আজ উৎপাদন', `${qty(d.todayProduction)} পিস`, 'Production output'),
    stat('তৈরি পণ্য স্টক', `${qty(d.finishedStock)} পিস`, `${c.products}টি পণ্য`, 'var(--green)'),
    withMoney
      ? stat('কাঁচামাল মূল্য', money(d.rawValue), `${c.materials}টি কাঁচামাল`, 'var(--gold)')
      : stat('কাঁচামাল স্টক', qty(statusFigures(state, now, figs).raw), `${c.materials}টি কাঁচামাল`, 'var(--gold)'),
    stat('বর্জ্য', `${qty(d.waste)} কেজি`, 'Waste / Scrap', 'var(--red)'),
  ].join('');
  const cards2 = [
    stat('মোট বিক্রয়', money(d.sales), `${c.sales}টি চালান`, 'var(--gold)'),
    stat('কাঁচামাল ক্রয়', money(d.purchases), 'Purchases'),
    stat('অন্যান্য খরচ', money(d.expenses), `${c.expenses}টি এন্ট্রি`, 'var(--red)'),
    stat(
      'আনুমানিক ক্যাশ ফলাফল',
      money(d.cashResult),
      'বিক্রয় - ক্রয় - খরচ',
      d.cashResult >= 0 ? 'var(--green)' : 'var(--red)',
    ),
  ].join('');

  const warnings = d.lowStock
    .map(
      ({ record, stock }) =>
        `<div class="notice" style="margin-bottom:6px">⚠️ ${esc(record?.name)} — ${esc(unitQty(stock, record?.unit))}</div>`,
    )
    .join('');
  const service = serviceDueLine(machinesDueForService(state, today(now)));
  const low = `<div class="card"><h3>Low Stock সতর্কতা</h3>${warnings + service || '<div class="empty">গুরুত্বপূর্ণ সতর্কতা নেই</div>'}</div>`;

  const dues =
    '<div class="card"><h3>বাকি হিসাব</h3>' +
    `<div class="reportline"><span>ক্রেতাদের বাকি</span><b>${money(d.customersDue)}</b></div>` +
    `<div class="reportline"><span>সাপ্লায়ার বাকি</span><b>${money(d.suppliersDue)}</b></div>` +
    '<div class="actionrow" style="margin-top:10px">' +
    '<button class="primary" data-goto="production">+ উৎপাদন</button>' +
    '<button class="secondary" data-goto="sales">+ বিক্রয়</button>' +
    '<button class="secondary" data-goto="quality">QC</button>' +
    '</div></div>';

  const rows = d.recentProduction
    .map(
      (b) =>
        `<tr><td>${esc(fmtDate(b?.date))}</td><td>${esc(b?.batchNo)}</td><td>${esc(b?.product)}</td>` +
        `<td>${esc(b?.machine)}</td><td>${esc(b?.material)}</td><td>${qty(b?.producedQty)}</td>` +
        `<td>${qty(b?.rejectQty)}</td><td>${qty(b?.wasteQty)} কেজি</td></tr>`,
    )
    .join('');
  const recent =
    '<div class="card"><h3>সাম্প্রতিক উৎপাদন</h3>' +
    table(['তারিখ', 'ব্যাচ', 'পণ্য', 'মেশিন', 'কাঁচামাল', 'উৎপাদন', 'Reject', 'Waste'], rows) +
    '</div>';

  const gap = 'style="margin-bottom:10px"';
  if (!withMoney) {
    // A role that sees no money: stock, production, warnings and the recent batches.
    const shortcuts =
      '<div class="card"><h3>QUICK ACTION</h3><div class="actionrow">' +
      '<button class="primary" data-goto="production">+ উৎপাদন</button>' +
      '<button class="secondary" data-goto="quality">QC</button>' +
      '<button class="secondary" data-goto="waste">বর্জ্য</button>' +
      '</div></div>';
    return `<div class="grid g4" ${gap}>${cards1}</div><div class="grid g2" ${gap}>${low}${shortcuts}</div>${recent}`;
  }
  return (
    `<div class="grid g4" ${gap}>${cards1}</div>` +
    `<div class="grid g4" ${gap}>${cards2}</div>` +
    `<div class="grid g2" ${gap}>${low}${dues}</div>` +
    chartCard(recentDaysSpec({ keys: recentDayKeys(today(now)) }), 'chart-small') +
    recent
  );
}

// Set by the shell: the page switch the shortcut buttons call.
let goto = () => {};
export function setDashboardNavigation(fn) {
  goto = fn;
}

export function renderDashboard(container, figs) {
  const now = Date.now();
  const state = app.state;
  const withMoney = seesMoney(currentRole());
  container.innerHTML = dashboardMarkup(state, now, figs, { money: withMoney });
  if (withMoney) showChartsAfterPaint(container, () => [recentDaysSpec(recentDays(state, today(now)))]);
  for (const el of container.querySelectorAll('[data-goto]')) el.onclick = () => goto(el.dataset.goto);
}
