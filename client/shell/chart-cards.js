// A chart's card and its numbers as a table: the markup around the descriptions of
// `domain/chart-specs.js`, which `charts.js` draws into.
import { esc } from '../esc.js';
import { tr } from '../domain/i18n.js';
import { chartTable } from '../domain/chart-specs.js';
import { table } from './builders.js';

/** The table's markup; every label passes through `esc`. */
export function chartTableMarkup(spec) {
  const { head, rows } = chartTable(spec);
  const body = rows.map((cells) => `<tr>${cells.map((c) => `<td>${esc(c)}</td>`).join('')}</tr>`).join('');
  return table(head.map(esc), body);
}

/**
 * A chart's card: heading, the "টেবিল" toggle, the canvas for the screen, the picture for the
 * printout, and the room for the table (filled when first asked for). A chart without a
 * category shows a line that says so instead.
 */
export function chartCard(spec, extra = '') {
  const title = esc(spec.title);
  const head = `<div class="chart-head"><h3>${title}</h3>`;
  if (spec.labels.length === 0) {
    return `<div class="card chart-card ${extra}" data-chart="${spec.key}">${head}</div><div class="empty">${tr('এই সময়ে কোনো তথ্য নেই', 'Nothing in this period')}</div></div>`;
  }
  const id = `chartTable-${spec.key}`;
  return (
    `<div class="card chart-card ${extra}" data-chart="${spec.key}">${head}` +
    `<button type="button" class="secondary chart-toggle no-print" aria-expanded="false" aria-controls="${id}">${tr('টেবিল', 'Table')}</button></div>` +
    `<div class="chart-box"><canvas role="img" aria-label="${title}" data-points="${spec.labels.length}"></canvas></div>` +
    `<img class="chart-print" data-chart-print alt="${title}">` +
    `<div class="chart-table hidden" id="${id}"></div>` +
    '</div>'
  );
}
