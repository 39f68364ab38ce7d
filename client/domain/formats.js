// Display formats for numbers and dates: the platform's bn-BD formats
// (Bengali digits, Indian digit groups), at most two decimals, none added,
// rounded half away from zero.

import { num } from './figures.js';

// Built once: constructing Intl formatters is far slower than using them.
// 'negative' keeps the sign off a value that rounds to zero (-0.001 is ০).
const NUMBER = new Intl.NumberFormat('bn-BD', {
  maximumFractionDigits: 2,
  signDisplay: 'negative',
});

// Dates are built and formatted in UTC, which shows exactly the day written;
// a formatter in the local zone, cached, would keep the zone it was made in.
const DATE = new Intl.DateTimeFormat('bn-BD', {
  timeZone: 'UTC',
  day: '2-digit',
  month: 'short',
  year: 'numeric',
});

/**
 * A formatter that remembers what it made: a list of thirty thousand rows shows the same days and
 * many of the same numbers again and again, and the platform's formatter is the slow part of
 * drawing and searching it. Forgets everything past `limit` entries, so memory stays bounded.
 */
function remembered(format, limit = 50000) {
  const made = new Map();
  return (key) => {
    let text = made.get(key);
    if (text === undefined) {
      if (made.size >= limit) made.clear();
      text = format(key);
      made.set(key, text);
    }
    return text;
  };
}

const formatNumber = remembered((n) => NUMBER.format(n));

/** Taka sign and one space, before every amount. */
export const TAKA = '৳ ';

/** Shown for an empty date. */
export const NO_DATE = '—';

/**
 * A quantity: the value through `num`, in the bn-BD format; NaN shows as ০.
 * @param {*} v
 * @returns {string}
 */
export function qty(v) {
  const n = num(v);
  // -0 and 0 are one key of the memory, and show alike ('negative' drops the sign of zero).
  return formatNumber(n === n ? n : 0);
}

/**
 * A taka amount: "৳ " then the value as `qty` shows it (minus sign after the
 * space for a negative amount).
 * @param {*} v
 * @returns {string}
 */
export function money(v) {
  return TAKA + qty(v);
}

/**
 * A quantity, a space and its unit; the quantity alone without a unit.
 * @param {*} v
 * @param {string} [unit]
 * @returns {string}
 */
export function unitQty(v, unit) {
  return unit === undefined || unit === null || unit === '' ? qty(v) : `${qty(v)} ${unit}`;
}

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

// A day as a UTC date, or null when it is no valid date: out-of-range parts roll over
// (2026-02-30 would be March 2). Years 0–99 stay as written.
function utcDay(year, month, day) {
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day);
  return date.getUTCMonth() === month - 1 && date.getUTCDate() === day ? date : null;
}

/**
 * A year-month-day date for display: two-digit day, short month name, full
 * year, in Bengali digits, the day written in every time zone. "—" for a
 * missing or empty date; text that is no valid date shows as it is.
 * @param {*} text
 * @returns {string}
 */
export function fmtDate(text) {
  if (text === undefined || text === null || text === '') return NO_DATE;
  return formatDay(String(text));
}

const formatDay = remembered((s) => {
  const m = ISO_DATE.exec(s);
  if (!m) return s;
  const date = utcDay(Number(m[1]), Number(m[2]), Number(m[3]));
  return date ? DATE.format(date) : s;
});

const MONTH = new Intl.DateTimeFormat('bn-BD', { timeZone: 'UTC', month: 'short', year: 'numeric' });
const DAY = new Intl.DateTimeFormat('bn-BD', { timeZone: 'UTC', day: 'numeric', month: 'short' });

/**
 * A month written year-month (2026-09) for a chart's axis: the short month name and the year, in
 * Bengali digits. Text that is no month shows as it is.
 * @param {string} text
 * @returns {string}
 */
export function fmtMonth(text) {
  const m = /^(\d{4})-(\d{2})$/.exec(String(text ?? ''));
  const date = m && utcDay(Number(m[1]), Number(m[2]), 1);
  return date ? MONTH.format(date) : String(text ?? '');
}

/**
 * A day for a chart's axis: the day and the short month name, without the year. Text that is no
 * date shows as it is.
 * @param {string} text
 * @returns {string}
 */
export function fmtDay(text) {
  const m = ISO_DATE.exec(String(text ?? ''));
  const date = m && utcDay(Number(m[1]), Number(m[2]), Number(m[3]));
  return date ? DAY.format(date) : String(text ?? '');
}

// Hours and minutes in the local zone, as the title-bar clock shows them.
const TIME = new Intl.DateTimeFormat('bn-BD', { hour: '2-digit', minute: '2-digit' });

/**
 * A moment (ms since the epoch) in the local time zone: its date as `fmtDate`
 * shows it, a space, then hours and minutes.
 * @param {number} ms
 * @returns {string}
 */
export function fmtDateTime(ms) {
  const d = new Date(ms);
  const pad = (n, w = 2) => String(n).padStart(w, '0');
  return `${fmtDate(`${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`)} ${TIME.format(d)}`;
}

const SIZE_UNITS = ['B', 'KB', 'MB', 'GB'];

/**
 * A size in bytes for display: in B, KB, MB or GB (of 1024), one decimal at
 * most, in the bn-BD number format.
 * @param {*} bytes
 * @returns {string}
 */
export function fileSize(bytes) {
  let n = Math.max(0, num(bytes) || 0);
  let unit = 0;
  while (n >= 1024 && unit < SIZE_UNITS.length - 1) {
    n /= 1024;
    unit += 1;
  }
  return `${qty(Math.round(n * 10) / 10)} ${SIZE_UNITS[unit]}`;
}

// Two Bengali digits for the hour and the minute of a time of day.
const TWO_DIGITS = new Intl.NumberFormat('bn-BD', { minimumIntegerDigits: 2, useGrouping: false });

/**
 * A time of day stored as "HH:MM" (24-hour) in Bengali digits ("১৪:০৫"); empty text for an empty
 * or missing time; text that is no such time shows as it is.
 * @param {*} text
 * @returns {string}
 */
export function fmtTime(text) {
  if (text === undefined || text === null || text === '') return '';
  const m = /^(\d{1,2}):(\d{2})$/.exec(String(text));
  return m ? `${TWO_DIGITS.format(Number(m[1]))}:${TWO_DIGITS.format(Number(m[2]))}` : String(text);
}
