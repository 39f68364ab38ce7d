// The period control shared by the record lists, the statements and the reports: a preset
// select ("সময়") and two dates ("থেকে", "পর্যন্ত"). Choosing a preset fills both dates; typing a
// date makes the period "নির্দিষ্ট".
import { app } from '../app-state.js';
import { esc } from '../esc.js';
import { today } from '../domain/figures.js';
import { tr } from '../domain/i18n.js';
import { PERIOD_PRESETS, presetPeriod, withBound } from '../domain/period.js';

/** The control's markup for a period ({preset, from, to}). Labels wrap their fields, so each
 *  field's accessible name is its label. */
export function periodControl(period) {
  const options = PERIOD_PRESETS.map(([key, bn, en]) => {
    const selected = key === period.preset ? ' selected' : '';
    return `<option value="${key}"${selected}>${app.lang === 'en' ? en : bn}</option>`;
  }).join('');
  const date = (which, label) =>
    `<label class="filter-field"><span>${label}</span><input type="date" data-period="${which}" value="${esc(period[which] || '')}"></label>`;
  return (
    '<div class="period-control" data-period-control>' +
    `<label class="filter-field"><span>${tr('সময়', 'Period')}</span><select data-period="preset">${options}</select></label>` +
    date('from', tr('থেকে', 'From')) +
    date('to', tr('পর্যন্ত', 'To')) +
    '</div>'
  );
}

/**
 * Binds the control drawn by `periodControl` inside `root`: every change of the preset or a date
 * calls `onChange` with the new period. `day` gives today's date when a preset is chosen.
 */
export function bindPeriodControl(root, period, onChange, day = today) {
  const box = root.matches?.('[data-period-control]') ? root : root.querySelector('[data-period-control]');
  if (!box) return;
  const select = box.querySelector('[data-period="preset"]');
  const from = box.querySelector('[data-period="from"]');
  const to = box.querySelector('[data-period="to"]');
  let current = { preset: period.preset, from: period.from || '', to: period.to || '' };
  select.onchange = () => {
    current = presetPeriod(select.value, day(), current);
    from.value = current.from;
    to.value = current.to;
    onChange(current);
  };
  const edit = (which, input) => () => {
    current = withBound(current, which, input.value);
    select.value = 'custom';
    onChange(current);
  };
  from.onchange = edit('from', from);
  to.onchange = edit('to', to);
}
