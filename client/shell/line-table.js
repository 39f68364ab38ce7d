// The table of lines inside an invoice form: one row per line with its own controls, a computed
// total cell, a remove button per row and a "+ লাইন" button under it. The rows are read back in
// the order they stand. Markup is built as text, every value through `esc`; ids travel as data.
import { esc } from '../esc.js';
import { tr } from '../domain/i18n.js';
import { firstChoices, fillWhenUsed } from './lazy-select.js';

/**
 * A column of the line table: `name` of its control, `label` (the head), `kind` "select",
 * "number" or "text", `options(line)` for a select ([value, text] pairs).
 * @typedef {{name: string, label: string, kind: 'select'|'number'|'text', options?: (line: object) => [string, string][]}} LineColumn
 */

function controlMarkup(col, line) {
  const value = line[col.name];
  const label = ` aria-label="${esc(col.label)}"`;
  if (col.kind === 'select') {
    const wanted = String(value ?? '');
    const options = firstChoices(col.options(line), value)
      .map(([v, t]) => `<option value="${esc(v)}"${String(v ?? '') === wanted ? ' selected' : ''}>${esc(t)}</option>`)
      .join('');
    return `<select name="${esc(col.name)}"${label}>${options}</select>`;
  }
  const type = col.kind === 'number' ? 'type="number" step="any"' : 'type="text"';
  return `<input name="${esc(col.name)}" ${type} value="${esc(value ?? '')}"${label}>`;
}

/** One row of the table for a line ({id?, ...values}). */
export function lineRowMarkup(columns, line) {
  // A hint under each control: a stock under the item, a warning under the quantity.
  const cells = columns.map((col) => `<td data-col="${esc(col.name)}">${controlMarkup(col, line)}<div class="line-hint"></div></td>`).join('');
  return (
    `<tr data-line data-id="${esc(line.id ?? '')}">${cells}<td class="line-total" data-line-total></td>` +
    `<td><button type="button" class="danger line-remove" data-remove-line title="${tr('লাইন বাদ দিন', 'Remove the line')}">×</button></td></tr>`
  );
}

/**
 * The whole table (full width in the form grid) with the rows of `lines` and the add button.
 * @param {LineColumn[]} columns
 * @param {object[]} lines
 * @param {string} totalLabel  the head of the computed column
 */
export function lineTableMarkup(columns, lines, totalLabel) {
  const head = columns.map((c) => `<th>${c.label}</th>`).join('') + `<th>${totalLabel}</th><th></th>`;
  return (
    '<div class="full line-table"><div class="tablewrap"><table>' +
    `<thead><tr>${head}</tr></thead><tbody data-lines>${lines.map((l) => lineRowMarkup(columns, l)).join('')}</tbody>` +
    '</table></div><button type="button" class="secondary" data-add-line>+ লাইন</button></div>'
  );
}

/** The rows of the table in `root`, in the order they stand. */
export const lineRows = (root) => [...root.querySelectorAll('tr[data-line]')];

/** A row's control of the given name. */
export const rowControl = (row, name) => row.querySelector(`[name="${CSS.escape(name)}"]`);

/** A control's value as a form sends it: a select without options sends none (null). */
function valueOf(control) {
  if (!control) return '';
  return control.tagName === 'SELECT' && control.selectedIndex < 0 ? null : control.value;
}

/**
 * The lines as the rows now hold them: the row's line id (empty for a new line) and each
 * column's value as the control gives it (null for a select without options).
 * @param {Element} root
 * @param {LineColumn[]} columns
 * @returns {{id: string, row: Element, values: Record<string, string>}[]}
 */
export function readLines(root, columns) {
  return lineRows(root).map((row) => ({
    id: row.dataset.id || '',
    row,
    values: Object.fromEntries(columns.map((c) => [c.name, valueOf(rowControl(row, c.name))])),
  }));
}

/**
 * Makes the table in `root` live: "+ লাইন" appends `newLine()` (up to `max` rows), a row's
 * remove button takes it away (the last row stays), and every change of a control calls
 * `onInput(row, name)`; `onRows()` follows every added or removed row.
 */
export function bindLineTable(root, { columns, newLine, max, onInput, onRows }) {
  const body = root.querySelector('[data-lines]');
  const add = root.querySelector('[data-add-line]');
  // A row's selects get all their choices as they are used (or the browser is idle).
  const lazy = (row) => {
    for (const col of columns) {
      if (col.kind !== 'select') continue;
      const select = rowControl(row, col.name);
      fillWhenUsed(select, () => col.options({ id: row.dataset.id, [col.name]: select.value }));
    }
  };
  const refresh = () => {
    const count = lineRows(root).length;
    add.disabled = count >= max;
    for (const b of root.querySelectorAll('[data-remove-line]')) b.disabled = count <= 1;
    onRows();
  };
  add.onclick = () => {
    if (lineRows(root).length >= max) return;
    body.insertAdjacentHTML('beforeend', lineRowMarkup(columns, newLine()));
    const row = lineRows(root).at(-1);
    lazy(row);
    refresh();
    onInput(row, '');
    row.querySelector('select, input')?.focus();
  };
  body.addEventListener('click', (event) => {
    const button = event.target.closest('[data-remove-line]');
    if (!button || lineRows(root).length <= 1) return;
    button.closest('tr[data-line]').remove();
    refresh();
  });
  const changed = (event) => {
    const row = event.target.closest('tr[data-line]');
    if (row && event.target.name) onInput(row, event.target.name);
  };
  body.addEventListener('input', changed);
  body.addEventListener('change', changed);
  for (const row of lineRows(root)) lazy(row);
  refresh();
}
