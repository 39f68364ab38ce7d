// What a record list shows: the rows that match the typed words, the period and the reference
// filters, in the chosen order, and the sums of their amount and quantity columns. Pure: the
// caller passes the records, how to read them, and today's date where a period needs it.
import { num, refKey } from './figures.js';
import { inPeriod, isBounded, periodOf, ALL_TIME } from './period.js';

// The Bengali digits ০–৯ are the contiguous code points U+09E6–U+09EF.
const BENGALI_DIGIT = /[\u09E6-\u09EF]/g;
const latinDigit = (d) => String.fromCharCode(d.charCodeAt(0) - 0x09e6 + 48);

const HAS_BENGALI_DIGIT = /[\u09E6-\u09EF]/;
// A comma between two digits: the digit groups of a shown number ("২০,৮০০").
const DIGIT_GROUP = /(\d),(?=\d)/g;

/**
 * A text as the search compares it: Unicode NFC, lower case, Bengali digits as Latin ones and
 * digit groups joined, so "১২" and "12" are equal, "২০,৮০০" is "20800", and a letter typed
 * decomposed equals its precomposed form.
 */
export function fold(text) {
  if (text === undefined || text === null) return '';
  let t = String(text).normalize('NFC').toLowerCase();
  if (HAS_BENGALI_DIGIT.test(t)) t = t.replace(BENGALI_DIGIT, latinDigit);
  return t.includes(',') ? t.replace(DIGIT_GROUP, '$1') : t;
}

/** The words of a typed search, folded; none for an empty or blank search. */
export function queryWords(query) {
  return fold(query).split(/\s+/).filter(Boolean);
}

/** Whether every word occurs in the folded text. */
export function matchesWords(folded, words) {
  for (const w of words) if (!folded.includes(w)) return false;
  return true;
}

/** The folded search text of a row from its parts (shown cell texts, note, stored values).
 *  Parts are kept apart by line feeds, so no typed word (which never holds white space) can
 *  run from one cell into the next. */
export function searchText(parts) {
  return fold(parts.filter((p) => p !== undefined && p !== null && p !== '').join('\n'));
}

const COLLATOR = new Intl.Collator('bn', { numeric: true, sensitivity: 'base' });

const isEmpty = (v) => v === undefined || v === null || v === '';

// A sort key per kind of column; null for a value with nothing to sort by.
const SORT_KEY = {
  number(v) {
    if (isEmpty(v)) return null;
    const n = num(v);
    return Number.isNaN(n) ? null : n;
  },
  date: (v) => (isEmpty(v) ? null : String(v)),
  text: (v) => (isEmpty(v) ? null : String(v)),
};

const COMPARE = {
  number: (a, b) => a - b,
  date: (a, b) => (a < b ? -1 : a > b ? 1 : 0),
  text: COLLATOR.compare,
};

/**
 * The records in the order of one column: numbers as numbers, dates as dates (year-month-day
 * text), texts by the Bengali collator. `dir` is "asc" or "desc". Records with nothing to sort by
 * (an empty value, text in a number column) come last in either direction; equal keys keep their
 * collection order. A new list; the given one is left as it is.
 */
export function sortRecords(records, valueOf, type = 'text', dir = 'asc') {
  const key = SORT_KEY[type] || SORT_KEY.text;
  const compare = COMPARE[type] || COMPARE.text;
  const sign = dir === 'desc' ? -1 : 1;
  const keyed = records.map((r, i) => ({ r, i, k: key(valueOf(r)) }));
  keyed.sort((x, y) => {
    if (x.k === null || y.k === null) {
      if (x.k === y.k) return x.i - y.i;
      return x.k === null ? 1 : -1;
    }
    return sign * compare(x.k, y.k) || x.i - y.i;
  });
  return keyed.map((x) => x.r);
}

/**
 * The records a list shows, in the given order: every typed word in the row's search text
 * (`textOf`), the date (`dateOf`) within the period, every reference filter's value matched
 * (`refs`: [read, wanted] pairs, where an empty wanted value keeps everything), and with
 * `dueOnly` a due (`dueOf`) above zero.
 */
export function filterRecords(records, { words = [], textOf, period = ALL_TIME, dateOf, refs = [], dueOnly = false, dueOf }) {
  const bounded = isBounded(period) && dateOf;
  const active = refs.filter(([, wanted]) => wanted !== '' && wanted !== undefined && wanted !== null);
  if (!bounded && !active.length && !dueOnly && !words.length) return records.slice();
  const out = [];
  for (const r of records) {
    if (bounded && !inPeriod(dateOf(r), period)) continue;
    let ok = true;
    for (const [read, wanted] of active) {
      if (refText(read(r)) !== wanted) {
        ok = false;
        break;
      }
    }
    if (!ok) continue;
    if (dueOnly && !(dueOf(r) > 0)) continue;
    if (words.length && !matchesWords(textOf(r), words)) continue;
    out.push(r);
  }
  return out;
}

// A stored reference or text as a filter compares it: a number id matches its text, anything
// that names nothing is empty text.
const refText = (v) => refKey(v) ?? '';

/**
 * Options of a reference filter: one per master record (value its id, label its name), then one
 * per id the records name that no master has any more (deleted), labelled by the first name copy
 * seen, so those records can still be found. Empty references give no option.
 */
export function referenceOptions(masters, records, idField, copyField) {
  const options = [];
  const seen = new Set();
  for (const m of masters) {
    if (m === null || typeof m !== 'object') continue;
    const id = refText(m.id);
    if (id === '' || seen.has(id)) continue;
    seen.add(id);
    options.push([id, m.name ?? '']);
  }
  for (const [id, copy] of namedIds(records, idField, copyField)) {
    if (seen.has(id)) continue;
    seen.add(id);
    options.push([id, copy]);
  }
  return options;
}

// The ids a collection names in one field, each with the first name copy seen, by collection and
// field. A collection is replaced, never changed in place, when a record is saved or deleted, so
// thirty thousand sales are read once, not at every draw of their page.
const namedIdsOf = new WeakMap();

function namedIds(records, idField, copyField) {
  let byField = namedIdsOf.get(records);
  if (!byField) namedIdsOf.set(records, (byField = new Map()));
  const key = `${idField}\n${copyField}`;
  let named = byField.get(key);
  if (named) return named;
  named = new Map();
  for (const r of records) {
    if (r === null || typeof r !== 'object') continue;
    const id = refText(r[idField]);
    if (id !== '' && !named.has(id)) named.set(id, r[copyField] ?? id);
  }
  byField.set(key, named);
  return named;
}

/** Options of a filter by stored text: the form's own list, then every other text the records
 *  hold (a restored file may hold others), in the order first seen. */
export function textOptions(fixed, records, field) {
  const seen = new Set(fixed);
  const extra = [];
  for (const r of records) {
    if (r === null || typeof r !== 'object') continue;
    const v = r[field];
    if (typeof v !== 'string' || v === '' || seen.has(v)) continue;
    seen.add(v);
    extra.push(v);
  }
  return [...fixed, ...extra];
}

const finite = (v) => {
  const n = typeof v === 'number' ? v : num(v);
  return Number.isFinite(n) ? n : 0;
};

/**
 * Sums of the shown rows. Each sum is {key, value(row), unit?(row)}: the value through `num`
 * (text that is no number adds 0). A sum with a unit is given only while every row has the same
 * unit, so kilograms are never added to pieces; over no rows it is 0 without a unit. Gives
 * [{key, total, unit}] for the sums that can be given, in order.
 */
export function sumRows(rows, sums) {
  const out = [];
  for (const s of sums) {
    let total = 0;
    let unit;
    let mixed = false;
    for (const r of rows) {
      if (s.unit) {
        const u = s.unit(r) ?? '';
        if (unit === undefined) unit = u;
        else if (u !== unit) {
          mixed = true;
          break;
        }
      }
      total += finite(s.value(r));
    }
    if (!mixed) out.push({ key: s.key, total, unit: unit ?? '' });
  }
  return out;
}

/** The filters of a list that narrow nothing and sort nothing. */
export const EMPTY_FILTERS = Object.freeze({ q: '', period: ALL_TIME, refs: Object.freeze({}), due: false, sort: null });

/**
 * A list's filters as read back from storage, repaired: a search text, a period (a preset worked
 * out anew for `today`), the values of the reference filters named in `refKeys`, the due switch,
 * and a sort by one of `sortKeys` ({key, dir}) or none.
 */
export function filtersOf(saved, { refKeys = [], sortKeys = [], dated = false } = {}, today = '') {
  if (saved === null || typeof saved !== 'object') return { ...EMPTY_FILTERS, refs: {} };
  const refs = {};
  for (const k of refKeys) {
    const v = saved.refs?.[k];
    if (typeof v === 'string' && v !== '') refs[k] = v;
  }
  const sort = saved.sort;
  const sortOk = sort && sortKeys.includes(sort.key) && (sort.dir === 'asc' || sort.dir === 'desc');
  return {
    q: typeof saved.q === 'string' ? saved.q : '',
    period: dated ? periodOf(saved.period, today) : { ...ALL_TIME },
    refs,
    due: saved.due === true,
    sort: sortOk ? { key: sort.key, dir: sort.dir } : null,
  };
}

/** Whether the filters keep fewer than all records (sorting alone narrows nothing). */
export function narrows(filters) {
  return (
    queryWords(filters.q).length > 0 ||
    isBounded(filters.period) ||
    Object.values(filters.refs || {}).some((v) => v !== '') ||
    filters.due === true
  );
}

/** The next sort after a click on a column head: ascending, then descending, then none. */
export function nextSort(sort, key) {
  if (!sort || sort.key !== key) return { key, dir: 'asc' };
  if (sort.dir === 'asc') return { key, dir: 'desc' };
  return null;
}
