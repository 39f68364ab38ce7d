// The status panel: right-hand summary, footer state text and storage note.
import { app, IS_DESKTOP, currentRole } from '../app-state.js';
import { seesMoney } from '../domain/roles.js';
import { statusFigures } from '../domain/figures.js';
import { currentFigures } from '../data/kept.js';
import { qty, money } from '../domain/formats.js';

const byId = (id) => document.getElementById(id);

/** Markup of the summary box; pure, for the given figures. Without `money` (a role that sees no
 *  money) the sales and expenses lines are left out. */
export function summaryMarkup(f, { money: withMoney = true } = {}) {
  const line = (label, value, color) =>
    `<div class="row"><span class="muted">${label}</span><b${color ? ` style="color:${color}"` : ''}>${value}</b></div>`;
  return (
    line('আজ উৎপাদন', qty(f.todayProduction), 'var(--green)') +
    line('কাঁচামাল স্টক', qty(f.raw)) +
    line('তৈরি পণ্য', qty(f.finished)) +
    line('Low Stock', String(f.low), 'var(--red)') +
    (withMoney ? line('মোট বিক্রয়', money(f.sales)) + line('খরচ', money(f.expenses)) : '')
  );
}

export function storageNoteMarkup(desktop) {
  const where = desktop
    ? 'কারখানার সকল অপারেশনাল ডেটা এই PC-র Local AppData-তে থাকে।'
    : 'কারখানার সকল অপারেশনাল ডেটা এই ব্রাউজারের IndexedDB-তে থাকে।';
  return `<b>🔒 Local Data Only</b><br>${where}<br><br><b>Server business data: NONE</b>`;
}

/** Rewrites the three status elements from the document; `figs` reuses a draw's snapshot. */
export function updateStatusUI(figs = currentFigures()) {
  const f = statusFigures(app.state, Date.now(), figs);
  byId('footerState').textContent = `${app.storageMode} • ${qty(f.finished)} তৈরি পণ্য`;
  byId('rightSummary').innerHTML = summaryMarkup(f, { money: seesMoney(currentRole()) });
  byId('storageNote').innerHTML = storageNoteMarkup(IS_DESKTOP);
}
