// What the record pages share: the row buttons that carry ids as data, a record table that shows
// its first screen at once and the rest in chunks, and small helpers of the forms.
import { app } from '../app-state.js';
import { esc } from '../esc.js';
import { del } from './ui.js';

/** Rows drawn at once: more than a screen holds. */
const FIRST_ROWS = 60;
/** Rows added per later step. */
const CHUNK = 500;

/** The edit and delete buttons of a row. The id travels as data, never as script. */
export function rowButtons(id) {
  return `<button class="secondary" data-edit="${esc(id)}">এডিট</button> <button class="danger" data-del="${esc(id)}">ডিলিট</button>`;
}

// Every draw of a record table gets a number; a newer draw stops the chunks of an older one.
let generation = 0;
// Appends every row not yet drawn, at once; set while a table is still being filled.
let pendingRows = null;

/** Draws every row not drawn yet, now: printing and searching need the whole table. */
export function completeTables() {
  if (pendingRows) pendingRows();
}
if (typeof window !== 'undefined') window.addEventListener('beforeprint', completeTables);

/**
 * Fills `container` with `before`, a framed table of `records` (one row each, by `rowOf`, in
 * collection order) and `after`. The first rows are drawn at once and the rest in chunks, so a page
 * of thirty thousand sales shows at once and still holds every row. The row buttons open
 * `onEdit(id)` or delete the record from `collection`.
 */
export function recordTable(container, { headers, records: all, rowOf, collection, onEdit, before = '', after = '' }) {
  const draw = ++generation;
  pendingRows = null;
  // A restored file may hold anything in a collection; only records can be rows.
  const records = (all || []).filter((r) => r !== null && typeof r === 'object');
  const head = headers.map((h) => `<th>${h}</th>`).join('');
  const firstRows = records.slice(0, FIRST_ROWS).map(rowOf).join('');
  container.innerHTML = `${before}<div class="tablewrap" data-records><table><thead><tr>${head}</tr></thead><tbody>${firstRows}</tbody></table></div>${after}`;
  const wrap = container.querySelector('[data-records]');
  const body = wrap.querySelector('tbody');
  wrap.onclick = (event) => {
    const button = event.target.closest('[data-edit],[data-del]');
    if (!button || !wrap.contains(button)) return;
    if (button.hasAttribute('data-edit')) onEdit(button.dataset.edit);
    else del(collection, button.dataset.del);
  };

  let drawn = Math.min(FIRST_ROWS, records.length);
  const appendTo = (end) => {
    if (end <= drawn) return;
    body.insertAdjacentHTML('beforeend', records.slice(drawn, end).map(rowOf).join(''));
    drawn = end;
  };
  if (drawn >= records.length) return;
  // Stops once another draw replaced this table or the page moved on to content without one.
  const current = () => draw === generation && body.isConnected;
  pendingRows = () => {
    if (current()) appendTo(records.length);
    pendingRows = null;
  };
  const step = () => {
    if (!current() || drawn >= records.length) return;
    appendTo(Math.min(records.length, drawn + CHUNK));
    if (drawn < records.length) setTimeout(step, 0);
    else pendingRows = null;
  };
  // The first screen is painted before the rest begins.
  requestAnimationFrame(() => setTimeout(step, 0));
}

/** The record of `collection` with this id, or undefined. */
export function findRecord(collection, id) {
  if (id === undefined || id === null) return undefined;
  return (app.state[collection] || []).find((r) => r && r.id === id);
}

/** Options of a select over a collection: value the id, label the name. */
export function optionsOf(collection) {
  return (app.state[collection] || []).filter(Boolean).map((r) => [r.id, r.name]);
}

/** The id of the first record of a collection, or empty text when it has none. */
export function firstId(collection) {
  const first = (app.state[collection] || [])[0];
  return first ? first.id : '';
}

/** A cell text that shows "—" when empty. */
export const orDash = (v) => (v === undefined || v === null || v === '' ? '—' : v);
