// The filter bar over a record list: a search box, the period of dated lists, filters by what a
// record refers to, sorting by a click on a column head, a status line with the count and the sums
// of what is shown, the CSV file of what is shown, and a clear button. Each page says what its
// bar offers (`recordList`); the bar keeps each page's choices for the tab's life. It narrows what
// the list shows and nothing else: the page's own figures, the status panel and the dashboard
// always cover every record.
import { app, currentRole } from '../app-state.js';
import { seesMoney } from '../domain/roles.js';
import { esc } from '../esc.js';
import { today, owed, isRecord } from '../domain/figures.js';
import { money, qty, unitQty } from '../domain/formats.js';
import { tr } from '../domain/i18n.js';
import { periodWords } from '../domain/period.js';
import { csvText } from '../domain/csv.js';
import {
  queryWords,
  searchText,
  sortRecords,
  filterRecords,
  sumRows,
  filtersOf,
  narrows,
  nextSort,
  referenceOptions,
  textOptions,
  EMPTY_FILTERS,
} from '../domain/filter.js';
import { periodControl, bindPeriodControl } from './period-control.js';
import { recordTable } from './records.js';
import { rowMarkup, csvRows } from './columns.js';
import { actionBtn } from './builders.js';
import { bindButton } from './ui.js';
import { download } from './download.js';

/** Where each page's choices are kept for the browser tab's life. */
export const FILTERS_KEY = 'tovin_plastic_lists_v1';

/** A keystroke after this long a pause redraws at once; quicker ones wait until typing pauses
 *  this long, so a word typed fast draws the list once. */
const TYPING_PAUSE_MS = 150;

/** Lists this short need no search texts prepared ahead: the first keystroke makes them. */
const PREPARE_AT_ONCE = 2000;
/** Search texts worked out between two looks at the idle time left. */
const PREPARE_SLICE = 100;
/** How long after a page is drawn its filter selects get all their choices. */
const CHOICES_AFTER_MS = 150;
/** How long after a page is drawn its search texts begin to be worked out. */
const PREPARE_AFTER_MS = 700;
/** A search typed before a long list's texts are ready first looks at this many rows from the
 *  top of the list (the first screen's worth of matches as a rule), then at the rest, a slice of
 *  the main thread at a time. */
const QUICK_HEAD = 1000;
/** The main thread's time per slice of that rest, in ms. */
const SEARCH_SLICE_MS = 12;

function storedLists() {
  try {
    const all = JSON.parse(sessionStorage.getItem(FILTERS_KEY) || '{}');
    return isRecord(all) ? all : {};
  } catch {
    return {};
  }
}

// Keeps a page's choices; a page back at its defaults keeps nothing. A storage that refuses (full,
// or switched off) only costs the memory across pages.
function keepFilters(page, filters) {
  try {
    const all = storedLists();
    if (narrows(filters) || filters.sort) all[page] = filters;
    else delete all[page];
    sessionStorage.setItem(FILTERS_KEY, JSON.stringify(all));
  } catch {
    // the list still works; it forgets the choices when the page is left
  }
}

// Folded search texts by page and record. Records are replaced, never changed, when they are
// saved, so a record's text holds for as long as the record; figures worked out from other records
// (a stock, a due) are read afresh.
const searchTexts = new Map();

function textReader(page, columns) {
  let cache = searchTexts.get(page);
  if (!cache) searchTexts.set(page, (cache = new WeakMap()));
  const own = columns.filter((c) => !c.action && !c.derived);
  const derived = columns.filter((c) => !c.action && c.derived);
  const parts = (cols, r) => cols.map((c) => c.search(r));
  return (r) => {
    let text = cache.get(r);
    if (text === undefined) {
      text = searchText([...parts(own, r), r.note]);
      cache.set(r, text);
    }
    return derived.length ? `${text}\n${searchText(parts(derived, r))}` : text;
  };
}

// The last order worked out per page: the same collection sorted the same way is not sorted again
// for every keystroke. A column of derived figures is sorted afresh.
const sortedLists = new Map();

function ordered(page, records, columns, sort) {
  const column = sort && columns.find((c) => c.key === sort.key && c.sort);
  if (!column) return records;
  const last = sortedLists.get(page);
  if (!column.derived && last && last.records === records && last.key === sort.key && last.dir === sort.dir) return last.sorted;
  const sorted = sortRecords(records, column.value, column.sort, sort.dir);
  sortedLists.set(page, { records, key: sort.key, dir: sort.dir, sorted });
  return sorted;
}

const label = ([bn, en]) => tr(bn, en);

/** The money a list of sales or purchases adds up: total, paid, due. */
export const TRADE_SUMS = Object.freeze([
  { key: 'total', label: ['মোট', 'Total'], value: (r) => r.total, money: true },
  { key: 'paid', label: ['পরিশোধ', 'Paid'], value: (r) => r.paid, money: true },
  { key: 'due', label: ['বাকি', 'Due'], value: owed, money: true },
]);

/** A filter by the record a field refers to: the records of `masterKey` (and any the list's
 *  records name that are gone), matched by id. */
export function refFilter(key, labels, masterKey, records, idField, copyField) {
  const masters = Array.isArray(app.state[masterKey]) ? app.state[masterKey] : [];
  return { key, label: labels, options: referenceOptions(masters, records || [], idField, copyField), read: (r) => r[idField] };
}

/** A filter by a stored text (a result, a type, a status): the form's list and any other text
 *  the records hold. */
export function textFilter(key, labels, fixed, records, field) {
  return { key, label: labels, options: textOptions(fixed, records || [], field).map((v) => [v, v]), read: (r) => r[field] };
}

const optionMarkup = (options, value) =>
  options.map(([v, text]) => `<option value="${esc(v)}"${String(v) === value ? ' selected' : ''}>${esc(text)}</option>`).join('');

/** A filter's select, drawn with "সব" and the chosen option only: the browser measures every
 *  option of a select as it is drawn, and three hundred customers' names would cost each draw of
 *  the page more than its table does. `fillChoices` adds the rest. */
function selectMarkup(f, value) {
  const chosen = f.options.filter(([v]) => String(v) === value).slice(0, 1);
  return (
    `<label class="filter-field"><span>${label(f.label)}</span>` +
    `<select data-ref="${esc(f.key)}"><option value="">${tr('সব', 'All')}</option>${optionMarkup(chosen, value)}</select></label>`
  );
}

/**
 * Gives each filter select of the bar all its choices: at once when the select is about to be
 * used (focus, a pointer or a key on it), else in the browser's idle time after the page's first
 * frames, so the list is drawn without them and nobody ever sees a select without its choices.
 */
function fillChoices(bar, filters) {
  const fill = (select) => {
    if (select.dataset.filled) return;
    select.dataset.filled = '1';
    const f = filters.find((x) => x.key === select.dataset.ref);
    if (!f) return;
    const value = select.value;
    select.innerHTML = `<option value="">${tr('সব', 'All')}</option>${optionMarkup(f.options, value)}`;
    select.value = value;
  };
  const selects = [...bar.querySelectorAll('select[data-ref]')];
  for (const select of selects) {
    for (const type of ['focus', 'pointerdown', 'mousedown', 'keydown']) select.addEventListener(type, () => fill(select));
  }
  if (!selects.length) return;
  // A bar the reader has already left (another page drawn since) needs no choices.
  const later = () => bar.isConnected && selects.forEach(fill);
  setTimeout(() => (typeof requestIdleCallback === 'undefined' ? later() : requestIdleCallback(later)), CHOICES_AFTER_MS);
}

function barMarkup(cfg, filters) {
  let html =
    '<div class="filter-bar no-print" data-filter-bar>' +
    `<label class="filter-field filter-search"><span>${tr('খুঁজুন', 'Search')}</span>` +
    `<input type="search" data-search value="${esc(filters.q)}" autocomplete="off"></label>`;
  if (cfg.dated) html += periodControl(filters.period);
  for (const f of cfg.filters || []) html += selectMarkup(f, filters.refs[f.key] || '');
  if (cfg.due) {
    html += `<label class="checkline filter-check"><input type="checkbox" data-due${filters.due ? ' checked' : ''}><span>${tr('শুধু বাকি', 'Only with dues')}</span></label>`;
  }
  return `${html}<button type="button" class="secondary" data-clear>${tr('মুছুন', 'Clear')}</button></div>`;
}

function headMarkup(columns, sort) {
  return columns
    .map((c) => {
      if (!c.sort) return `<th>${c.head}</th>`;
      const dir = sort && sort.key === c.key ? sort.dir : null;
      const aria = dir === 'asc' ? 'ascending' : dir === 'desc' ? 'descending' : 'none';
      const mark = dir ? `<span class="sort-mark">${dir === 'asc' ? ' ▲' : ' ▼'}</span>` : '';
      return `<th aria-sort="${aria}"><button type="button" class="sort-head" data-sort="${esc(c.key)}">${c.head}${mark}</button></th>`;
    })
    .join('');
}

// The sums of every record of a list, by collection and page: the status line of a list that
// nothing narrows gives them at every draw of the page, and the collection is replaced, never
// changed in place, when a record is saved or deleted.
const wholeSums = new WeakMap();

function sumsOf(cfg, shown, whole) {
  if (!whole || !Array.isArray(cfg.records)) return sumRows(shown, cfg.sums || []);
  let byPage = wholeSums.get(cfg.records);
  if (!byPage) wholeSums.set(cfg.records, (byPage = new Map()));
  if (!byPage.has(cfg.page)) byPage.set(cfg.page, sumRows(shown, cfg.sums || []));
  return byPage.get(cfg.page);
}

/** The status line: how many records are shown of how many, and the sums of the shown rows
 *  (`whole`: every record is shown). */
function statusText(cfg, shown, total, whole) {
  const count = tr(`${qty(total)}টি রেকর্ডের মধ্যে ${qty(shown.length)}টি দেখানো হচ্ছে`, `Showing ${qty(shown.length)} of ${qty(total)} records`);
  const sums = sumsOf(cfg, shown, whole).map((s) => {
    const def = cfg.sums.find((d) => d.key === s.key);
    return `${label(def.label)} ${def.money ? money(s.total) : unitQty(s.total, s.unit)}`;
  });
  return [count, ...sums].join(' · ');
}

/** The line over a printout: the page, then its period and filters in words. */
function filterWords(cfg, filters) {
  const parts = [];
  if (cfg.dated) parts.push(`${tr('সময়', 'Period')}: ${periodWords(filters.period, app.lang)}`);
  for (const f of cfg.filters || []) {
    const value = filters.refs[f.key];
    if (!value) continue;
    const option = f.options.find(([v]) => String(v) === value);
    parts.push(`${label(f.label)}: ${option ? option[1] : value}`);
  }
  if (filters.due) parts.push(tr('শুধু বাকি', 'Only with dues'));
  if (queryWords(filters.q).length) parts.push(`${tr('খুঁজুন', 'Search')}: “${filters.q.trim()}”`);
  if (!parts.length) return '';
  return `${document.getElementById('pageTitle')?.textContent ?? ''} — ${parts.join(' · ')}`;
}

/**
 * Draws a record list with its filter bar into `c`. The page says:
 * - `collection`, `records`, `onEdit`, `onDelete`, `buttons`: as for `recordTable`; `page`: the key its
 *   choices are kept under (by default the collection's); `columns`: the list's columns
 *   (`client/shell/columns.js`), the last one the row buttons;
 * - `dated`: offer the period, over the records' `date`;
 * - `filters`: [{key, label: [bn, en], options: [[value, text]], read(r)}], each a select whose
 *   first choice "সব" keeps everything, matched against `read(r)` as text;
 * - `due(r)`: offer "শুধু বাকি", keeping the rows whose due is above zero;
 * - `sums`: [{key, label: [bn, en], value(r), unit?(r), money?}] for the status line;
 * - `csv`: {name, button?, download?(rows)}: the file of the shown rows, their shown columns (or
 *   the page's own `download` of them), from the page's button `button` or a "CSV" button that
 *   the bar adds to the page's actions;
 * - `render(el, shown, empty)`: draws the shown records itself (cards instead of a table), with
 *   `empty` as the line when none are shown and the list is narrowed.
 */
export function recordList(c, config) {
  const cfg = { page: config.collection, ...config };
  // A role that sees no money gets no column or sum of it.
  if (!seesMoney(currentRole())) {
    cfg.columns = (cfg.columns || []).filter((col) => !col.money);
    cfg.sums = (cfg.sums || []).filter((s) => !s.money);
  }
  const shape = {
    refKeys: (cfg.filters || []).map((f) => f.key),
    sortKeys: cfg.render ? [] : cfg.columns.filter((col) => col.sort).map((col) => col.key),
    dated: Boolean(cfg.dated),
  };
  const filters = filtersOf(storedLists()[cfg.page], shape, today());
  // A kept choice that the list no longer offers (its record deleted) would narrow the list
  // behind a select that shows "সব": it goes.
  for (const f of cfg.filters || []) {
    const value = filters.refs[f.key];
    if (value && !f.options.some(([v]) => String(v) === value)) delete filters.refs[f.key];
  }
  drawList(c, cfg, filters);
}

function drawList(c, cfg, filters) {
  // A restored file may hold anything in a collection; only records are listed.
  const records = Array.isArray(cfg.records) ? cfg.records : [];
  const all = records.every(isRecord) ? records : records.filter(isRecord);
  c.innerHTML =
    barMarkup(cfg, filters) +
    '<div class="filter-status" role="status" data-status></div>' +
    '<div class="print-only filter-words" data-words></div>' +
    '<div data-list></div>';
  const bar = c.querySelector('[data-filter-bar]');
  const box = bar.querySelector('[data-search]');
  const status = c.querySelector('[data-status]');
  const words = c.querySelector('[data-words]');
  const list = c.querySelector('[data-list]');
  const textOf = textReader(cfg.page, cfg.columns);
  let shown = all;
  // Working out the search texts of the rows after the quick head, while a search waits on them.
  let completing = false;
  const textsReady = () => all.length <= PREPARE_AT_ONCE || prepared.get(cfg.records)?.has(cfg.page);
  const completeTexts = () => {
    if (completing) return;
    completing = true;
    let next = 0;
    const step = () => {
      if (!list.isConnected) return;
      const end = performance.now() + SEARCH_SLICE_MS;
      while (next < all.length && performance.now() < end) {
        const stop = Math.min(all.length, next + PREPARE_SLICE);
        for (; next < stop; next++) textOf(all[next]);
      }
      if (next < all.length) return void setTimeout(step, 0);
      prepared.set(cfg.records, (prepared.get(cfg.records) ?? new Set()).add(cfg.page));
      completing = false;
      show();
    };
    setTimeout(step, 0);
  };

  const show = () => {
    // A draw that comes after the page was left (the end of a quick run of keys) would take the
    // place of the table on show: its choices are kept, nothing is drawn.
    if (!list.isConnected) return;
    const refs = (cfg.filters || []).map((f) => [f.read, filters.refs[f.key] || '']);
    const searched = queryWords(filters.q);
    let rows = ordered(cfg.page, all, cfg.columns, filters.sort);
    // The first words typed into a long list whose texts are not worked out yet: the top of the
    // list is searched at once and drawn, the rest as soon as its texts are made.
    const partial = searched.length > 0 && rows.length > QUICK_HEAD && !textsReady();
    if (partial) {
      rows = rows.slice(0, QUICK_HEAD);
      completeTexts();
    }
    shown = filterRecords(rows, {
      words: searched,
      textOf,
      period: filters.period,
      dateOf: cfg.dated ? (r) => r.date : undefined,
      refs,
      dueOnly: Boolean(cfg.due) && filters.due,
      dueOf: cfg.due,
    });
    status.textContent = partial
      ? tr(`খোঁজা হচ্ছে… এ পর্যন্ত ${qty(shown.length)}টি পাওয়া গেছে`, `Searching… ${qty(shown.length)} found so far`)
      : statusText(cfg, shown, all.length, !narrows(filters));
    const line = filterWords(cfg, filters);
    words.textContent = line;
    // A narrowed list that keeps nothing says so, with the clear button beside; a list without
    // records at all keeps its own empty-list line.
    const empty = narrows(filters)
      ? `<div class="empty no-print" data-nothing>${tr('কিছু পাওয়া যায়নি', 'Nothing found')} <button type="button" class="secondary" data-clear>${tr('মুছুন', 'Clear')}</button></div>`
      : undefined;
    if (cfg.render) cfg.render(list, shown, empty);
    else {
      recordTable(list, {
        head: headMarkup(cfg.columns, filters.sort),
        records: shown,
        rowOf: (r) => rowMarkup(cfg.columns, r),
        collection: cfg.collection,
        onEdit: cfg.onEdit,
        onDelete: cfg.onDelete,
        buttons: cfg.buttons,
        empty,
      });
    }
  };
  const changed = () => {
    keepFilters(cfg.page, filters);
    show();
  };
  const clear = () => {
    keepFilters(cfg.page, EMPTY_FILTERS);
    drawList(c, cfg, { ...EMPTY_FILTERS, refs: {} });
    c.querySelector('[data-search]')?.focus();
  };

  // Typing: a keystroke after a pause draws at once, a quick run of them once typing pauses.
  let timer = null;
  let lastDraw = 0;
  const typed = () => {
    filters.q = box.value;
    clearTimeout(timer);
    if (performance.now() - lastDraw >= TYPING_PAUSE_MS) {
      timer = null;
      changed();
      lastDraw = performance.now();
      return;
    }
    timer = setTimeout(() => {
      timer = null;
      changed();
      lastDraw = performance.now();
    }, TYPING_PAUSE_MS);
  };
  box.oninput = typed;
  box.onkeydown = (event) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    if (box.value === '') return;
    box.value = '';
    clearTimeout(timer);
    filters.q = '';
    changed();
  };
  if (cfg.dated) {
    bindPeriodControl(bar, filters.period, (period) => {
      filters.period = period;
      changed();
    });
  }
  fillChoices(bar, cfg.filters || []);
  for (const select of bar.querySelectorAll('[data-ref]')) {
    select.onchange = () => {
      filters.refs[select.dataset.ref] = select.value;
      changed();
    };
  }
  const due = bar.querySelector('[data-due]');
  if (due) {
    due.onchange = () => {
      filters.due = due.checked;
      changed();
    };
  }
  bar.querySelector('[data-clear]').onclick = clear;
  list.onclick = (event) => {
    if (event.target.closest('[data-clear]')) return clear();
    const head = event.target.closest('[data-sort]');
    if (!head || !list.contains(head)) return;
    filters.sort = nextSort(filters.sort, head.dataset.sort);
    changed();
  };

  if (cfg.csv) bindCsv(cfg, () => shown);
  show();
  prepareSearch(list, cfg, all, textOf);
}

// The collections whose search texts have been worked out ahead, by page.
const prepared = new WeakMap();

/**
 * Works out the search texts of a long list in the browser's idle time, a moment after the page
 * is drawn (its first frames are the reader's), so the first keystroke finds them ready. Stops
 * when the list is left or drawn anew; a collection is prepared once per page.
 */
function prepareSearch(list, cfg, records, textOf) {
  if (typeof requestIdleCallback === 'undefined' || records.length <= PREPARE_AT_ONCE) return;
  const pages = prepared.get(cfg.records) ?? new Set();
  if (pages.has(cfg.page)) return;
  let next = 0;
  const step = (deadline) => {
    if (!list.isConnected) return;
    while (next < records.length && deadline.timeRemaining() > 2) {
      const end = Math.min(records.length, next + PREPARE_SLICE);
      for (; next < end; next++) textOf(records[next]);
    }
    if (next < records.length) requestIdleCallback(step);
    else prepared.set(cfg.records, pages.add(cfg.page));
  };
  setTimeout(() => requestIdleCallback(step), PREPARE_AFTER_MS);
}

// The CSV button: the page's own, or one the bar adds to the page's actions.
function bindCsv(cfg, shownRows) {
  const id = cfg.csv.button || 'csvList';
  const actions = document.getElementById('pageActions');
  if (!document.getElementById(id) && actions) actions.insertAdjacentHTML('beforeend', actionBtn(id, 'CSV', 'secondary'));
  bindButton(id, () => {
    const rows = shownRows();
    if (cfg.csv.download) return cfg.csv.download(rows);
    const { header, rows: lines } = csvRows(cfg.columns, rows);
    download(cfg.csv.name, csvText(header, lines), 'text/csv');
  });
}

// Keys of a list page: "/" outside a field, Ctrl+F and F3 put the focus in the search box, so
// finding never waits for a table of thousands of rows to be drawn whole. Ctrl+F or F3 in the box
// itself is left to the browser's own find bar.
function findKeys(event) {
  const box = document.querySelector('#content [data-search]');
  if (!box) return;
  if (!document.getElementById('authGate')?.classList.contains('hidden')) return;
  if (!document.getElementById('modal')?.classList.contains('hidden')) return;
  const key = event.key || '';
  const find = ((event.ctrlKey || event.metaKey) && !event.altKey && key.toLowerCase() === 'f') || key === 'F3';
  if (find) {
    if (document.activeElement === box) return;
  } else if (key !== '/' || event.ctrlKey || event.metaKey || event.altKey || isField(event.target)) {
    return;
  }
  event.preventDefault();
  box.focus();
  box.select();
}

const isField = (el) =>
  el instanceof Element && (el.closest('input, textarea, select') !== null || el.isContentEditable);

// Before the table's own key handler, which would otherwise draw every row for the find bar.
if (typeof window !== 'undefined') window.addEventListener('keydown', findKeys, true);
