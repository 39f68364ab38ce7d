// What the record pages share: the row buttons that carry ids as data, a record table that shows
// its first screen at once and grows as the reader scrolls, and small helpers of the forms.
import { app, currentRole } from '../app-state.js';
import { mayDelete } from '../domain/roles.js';
import { esc } from '../esc.js';
import { del, sameId } from './ui.js';
import { tr } from '../domain/i18n.js';

/**
 * The line of a list without records: the words and a copy of the page's add button (the first
 * primary button of the action area), which clicks that button.
 */
export function emptyListLine() {
  const add = document.querySelector('#pageActions button.primary');
  const button = add ? ` <button class="primary" type="button" data-empty-add>${add.innerHTML}</button>` : '';
  return `<div class="empty empty-list">${tr('এখনো কোনো রেকর্ড নেই', 'No records yet')}${button}</div>`;
}

/** Binds the add button of the empty-list line inside `container` to the page's own. */
export function bindEmptyListLine(container) {
  const copy = container.querySelector('[data-empty-add]');
  if (copy) copy.onclick = () => document.querySelector('#pageActions button.primary')?.click();
}

/** Rows drawn at once: more than a screen holds. */
const FIRST_ROWS = 60;
/** Rows added when the reader nears the end of those drawn. */
const CHUNK = 200;
/** How many rows before the last drawn one the next rows are asked for. */
const LOOKAHEAD = 30;

/** A row's button that acts on the record whose id it carries as `data-<kind>`; its label is its
 *  name and tooltip (a list shows it as an icon). The id travels as data, never as script. */
export function rowButton(kind, id, label, look = 'secondary') {
  return `<button class="${look}" data-${kind}="${esc(id)}" title="${esc(label)}">${esc(label)}</button>`;
}

/** The edit and delete buttons of a row (the delete button for a role that may delete). */
export function rowButtons(id) {
  const edit = rowButton('edit', id, 'এডিট');
  return mayDelete(currentRole()) ? `${edit} ${rowButton('del', id, 'ডিলিট', 'danger')}` : edit;
}

// Every draw of a record table gets a number; a newer draw stops the growth of an older one.
let generation = 0;
// Appends every row not yet drawn, at once; set while a table is not complete.
let pendingRows = null;
let watcher = null;

/** Draws every row not drawn yet, now: printing and the browser's search need the whole table. */
export function completeTables() {
  if (pendingRows) pendingRows();
}
if (typeof window !== 'undefined') {
  window.addEventListener('beforeprint', completeTables);
  // The browser's find bar searches what is in the page: complete the table as it opens. A list
  // with a search box takes these keys first and cancels them while it moves the focus there.
  window.addEventListener('keydown', (event) => {
    if (event.defaultPrevented) return;
    if (((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'f') || event.key === 'F3')
      completeTables();
  });
}

/**
 * Fills `container` with `before`, a framed table of `records` (one row each, by `rowOf`, in
 * collection order) and `after`. The first rows are drawn at once; later rows join as the reader
 * scrolls towards the end of those drawn, and all of them before a print or a search, so a page of
 * thirty thousand sales opens at once and never blocks while it grows. The row buttons open
 * `onEdit(id)` or delete the record from `collection` (or hand its id to `onDelete`); `buttons` maps a further data attribute of
 * a row button (`print` for `data-print`) to the function its id is handed to. `head` replaces the
 * plain header cells made from `headers` with markup of its own; `empty` the line of a table
 * without rows (by default the empty-list line).
 */
export function recordTable(
  container,
  { headers, head: headMarkup, records: all, rowOf, collection, onEdit, onDelete, buttons = {}, empty: emptyMarkup, before = '', after = '' },
) {
  const draw = ++generation;
  pendingRows = null;
  watcher?.disconnect();
  watcher = null;
  // A restored file may hold anything in a collection; only records can be rows.
  const records = (all || []).filter((r) => r !== null && typeof r === 'object');
  const head = headMarkup ?? headers.map((h) => `<th>${h}</th>`).join('');
  const firstRows = records.slice(0, FIRST_ROWS).map(rowOf).join('');
  const empty = records.length === 0 ? (emptyMarkup ?? emptyListLine()) : '';
  container.innerHTML = `${before}<div class="tablewrap" data-records><table><thead><tr>${head}</tr></thead><tbody>${firstRows}</tbody></table>${empty}</div>${after}`;
  bindEmptyListLine(container);
  const wrap = container.querySelector('[data-records]');
  const body = wrap.querySelector('tbody');
  const kinds = ['edit', 'del', ...Object.keys(buttons)];
  const selector = kinds.map((k) => `[data-${k}]`).join(',');
  wrap.onclick = (event) => {
    const button = event.target.closest(selector);
    if (!button || !wrap.contains(button)) return;
    if (button.hasAttribute('data-edit')) onEdit(button.dataset.edit);
    else if (button.hasAttribute('data-del')) (onDelete ?? ((id) => del(collection, id)))(button.dataset.del);
    else {
      const kind = kinds.find((k) => button.hasAttribute(`data-${k}`));
      buttons[kind](button.getAttribute(`data-${kind}`));
    }
  };

  let drawn = Math.min(FIRST_ROWS, records.length);
  if (drawn >= records.length) return;
  // Stops once another draw replaced this table or the page moved on to content without one.
  const current = () => draw === generation && body.isConnected;
  const appendTo = (end) => {
    if (end <= drawn) return;
    body.insertAdjacentHTML('beforeend', records.slice(drawn, end).map(rowOf).join(''));
    drawn = end;
  };
  pendingRows = () => {
    if (current()) appendTo(records.length);
    pendingRows = null;
    watcher?.disconnect();
  };
  if (typeof IntersectionObserver === 'undefined') return;
  watcher = new IntersectionObserver((entries) => {
    if (!entries.some((e) => e.isIntersecting)) return;
    if (!current()) {
      watcher?.disconnect();
      return;
    }
    appendTo(Math.min(records.length, drawn + CHUNK));
    watchNear();
  });
  const watchNear = () => {
    watcher.disconnect();
    if (drawn >= records.length) {
      pendingRows = null;
      return;
    }
    watcher.observe(body.rows[Math.max(0, drawn - LOOKAHEAD)]);
    // A jump past it (the end of the scroll bar, the End key) lands on the last row drawn.
    watcher.observe(body.rows[drawn - 1]);
  };
  watchNear();
}

/** The record of `collection` with this id, or undefined. */
export function findRecord(collection, id) {
  if (id === undefined || id === null) return undefined;
  return (app.state[collection] || []).find((r) => r && sameId(r.id, id));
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

/**
 * The options of a reference list, plus the record's own reference when it names a record that
 * is gone (deleted, or a batch renumbered): the form then shows what the record holds, and saving
 * it unchanged keeps the reference instead of moving the record, and the stock or due that
 * follows it, to the first entry of the list. An empty reference gets no option of its own.
 */
export function keepingOwn(options, value, label) {
  if (value === undefined || value === null || value === '') return options;
  const own = String(value);
  if (options.some(([v]) => String(v ?? '') === own)) return options;
  return [...options, [own, label === undefined || label === null || label === '' ? own : label]];
}

/**
 * A copied field to store (the name, or a product's or material's unit): the found record's
 * `source` field; a kept reference to a record that is gone keeps the record's own copy.
 */
export function nameCopy(found, chosenId, record, refField, copyField, source = 'name') {
  if (found) return found[source] ?? '';
  const own = record[refField];
  if (chosenId !== null && chosenId !== '' && own !== undefined && own !== null && chosenId === String(own)) {
    return record[copyField] ?? '';
  }
  return '';
}
