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
  return NUMBER.format(n === n ? n : 0);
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

/**
 * A year-month-day date for display: two-digit day, short month name, full
 * year, in Bengali digits, the day written in every time zone. "—" for a
 * missing or empty date; text that is no valid date shows as it is.
 * @param {*} text
 * @returns {string}
 */
export function fmtDate(text) {
  if (text === undefined || text === null || text === '') return NO_DATE;
  const s = String(text);
  const m = ISO_DATE.exec(s);
  if (!m) return s;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day); // years 0–99 stay as written
  // Out-of-range parts roll over (2026-02-30 is March 2): not a valid date.
  if (date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) return s;
  return DATE.format(date);
}
