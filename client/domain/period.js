// Periods of time over dated records: the presets of the period control, the bounds they stand
// for on a given day, whether a record's date lies within bounds, and the period in words.
// Pure: the caller passes today's date (year-month-day) and the language.
import { fmtDate } from './formats.js';

/** Preset key, Bengali label, English label, in the order the control lists them. */
export const PERIOD_PRESETS = Object.freeze([
  ['all', 'সব সময়', 'All time'],
  ['today', 'আজ', 'Today'],
  ['last7', 'গত ৭ দিন', 'Last 7 days'],
  ['thisMonth', 'এই মাস', 'This month'],
  ['lastMonth', 'গত মাস', 'Last month'],
  ['thisYear', 'এই বছর', 'This year'],
  ['lastYear', 'গত বছর', 'Last year'],
  ['custom', 'নির্দিষ্ট', 'Custom'],
]);

const PRESET_KEYS = new Set(PERIOD_PRESETS.map(([key]) => key));
const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

/** The whole of time: no bound on either side. */
export const ALL_TIME = Object.freeze({ preset: 'all', from: '', to: '' });

const pad = (n, width = 2) => String(n).padStart(width, '0');
const iso = (d) => `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`;

// A year-month-day text as a UTC date; years 0–99 stay as written.
function utcDate(text) {
  const m = ISO_DATE.exec(String(text));
  if (!m) return null;
  const d = new Date(0);
  d.setUTCFullYear(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return d;
}

/** The date `days` after (or before, when negative) a year-month-day date. */
export function addDays(date, days) {
  const d = utcDate(date);
  if (!d) return '';
  d.setUTCDate(d.getUTCDate() + days);
  return iso(d);
}

/** First and last day of the month `offset` months from the month of `date`. */
export function monthBounds(date, offset = 0) {
  const d = utcDate(date);
  if (!d) return { from: '', to: '' };
  const first = new Date(0);
  first.setUTCFullYear(d.getUTCFullYear(), d.getUTCMonth() + offset, 1);
  const last = new Date(0);
  last.setUTCFullYear(first.getUTCFullYear(), first.getUTCMonth() + 1, 0);
  return { from: iso(first), to: iso(last) };
}

/**
 * The period a preset stands for on the day `today` (year-month-day): both bounds inclusive,
 * empty text for no bound. "all" has none; "custom" keeps the given bounds.
 */
export function presetPeriod(preset, today, custom = ALL_TIME) {
  const year = String(today).slice(0, 4);
  switch (preset) {
    case 'today':
      return { preset, from: today, to: today };
    case 'last7':
      return { preset, from: addDays(today, -6), to: today };
    case 'thisMonth':
      return { preset, ...monthBounds(today, 0) };
    case 'lastMonth':
      return { preset, ...monthBounds(today, -1) };
    case 'thisYear':
      return { preset, from: `${year}-01-01`, to: `${year}-12-31` };
    case 'lastYear': {
      const last = pad(Number(year) - 1, 4);
      return { preset, from: `${last}-01-01`, to: `${last}-12-31` };
    }
    case 'custom':
      return { preset, from: dateOrEmpty(custom.from), to: dateOrEmpty(custom.to) };
    default:
      return { ...ALL_TIME };
  }
}

const dateOrEmpty = (v) => (typeof v === 'string' && ISO_DATE.test(v) ? v : '');

/**
 * A period read back from storage or a control, repaired: an unknown preset or a bound that is
 * no year-month-day date gives all time or no bound. A preset other than "all" and "custom" is
 * worked out anew for `today`, so "this month" kept overnight means the new day's month.
 */
export function periodOf(value, today) {
  if (value === null || typeof value !== 'object') return { ...ALL_TIME };
  const preset = PRESET_KEYS.has(value.preset) ? value.preset : 'all';
  if (preset === 'custom') return presetPeriod('custom', today, value);
  return presetPeriod(preset, today);
}

/** A period with one bound typed by hand: the preset becomes "custom". */
export function withBound(period, which, value) {
  const next = { preset: 'custom', from: period.from, to: period.to };
  next[which === 'to' ? 'to' : 'from'] = dateOrEmpty(value);
  return next;
}

/** Whether the period has a bound at all. */
export function isBounded(period) {
  return Boolean(period && (period.from || period.to));
}

/**
 * Whether a record's date lies in the period: both bounds inclusive, compared as text. A record
 * without a date lies in a period only while it has no bound.
 */
export function inPeriod(date, period) {
  const from = period?.from || '';
  const to = period?.to || '';
  if (!from && !to) return true;
  if (date === undefined || date === null || date === '') return false;
  const text = String(date);
  return (!from || text >= from) && (!to || text <= to);
}

/** Whether a record's date lies before the period's start (a record without a date does, once
 *  there is a start: it counts among the earliest). */
export function beforePeriod(date, period) {
  const from = period?.from || '';
  if (!from) return false;
  if (date === undefined || date === null || date === '') return true;
  return String(date) < from;
}

/** The label of a preset in a language ("bn" or "en"). */
export function presetLabel(preset, lang = 'bn') {
  const row = PERIOD_PRESETS.find(([key]) => key === preset) || PERIOD_PRESETS[0];
  return lang === 'en' ? row[2] : row[1];
}

/**
 * The period in words, for a printout or a heading: "সব সময়", or the preset's name with its
 * dates ("এই মাস (০১ ডিসে, ২০২৬ – ৩১ ডিসে, ২০২৬)"), or the dates alone for a custom period,
 * with one open side said as "… থেকে" or "… পর্যন্ত".
 */
export function periodWords(period, lang = 'bn') {
  const from = period?.from || '';
  const to = period?.to || '';
  if (!from && !to) return presetLabel('all', lang);
  let span;
  if (from && to) span = from === to ? fmtDate(from) : `${fmtDate(from)} – ${fmtDate(to)}`;
  else if (from) span = lang === 'en' ? `from ${fmtDate(from)}` : `${fmtDate(from)} থেকে`;
  else span = lang === 'en' ? `until ${fmtDate(to)}` : `${fmtDate(to)} পর্যন্ত`;
  const preset = period.preset;
  if (preset && preset !== 'custom' && preset !== 'all' && PRESET_KEYS.has(preset)) {
    return `${presetLabel(preset, lang)} (${span})`;
  }
  return span;
}
