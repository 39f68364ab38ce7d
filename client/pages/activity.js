// The activity page (owner): who changed what and when, from the host's log, newest first, with
// the filter bar: search, period (the entry's UTC date) and user.
import { app } from '../app-state.js';
import { esc } from '../esc.js';
import { tr } from '../domain/i18n.js';
import { fmtDateTime } from '../domain/formats.js';
import { readActivity } from '../data/session.js';
import { recordList } from '../shell/filter-bar.js';
import { textCol } from '../shell/columns.js';

/** What an entry's action means, in both languages. */
const ACTIONS = {
  put: ['সংরক্ষণ', 'Saved'],
  remove: ['ডিলিট', 'Deleted'],
  settings: ['সেটিংস পরিবর্তন', 'Settings changed'],
  replace: ['পুরো ডেটা সংরক্ষণ', 'Whole data saved'],
  restore: ['রিস্টোর', 'Restored'],
  'demo-reset': ['ডেমো ডেটা রিসেট', 'Demo data reset'],
  'sign-in': ['লগইন', 'Signed in'],
  'sign-in-failed': ['লগইন ব্যর্থ', 'Failed sign-in'],
  'sign-out': ['লগআউট', 'Signed out'],
  'user-add': ['ব্যবহারকারী যোগ', 'User added'],
  'user-change': ['ব্যবহারকারী পরিবর্তন', 'User changed'],
  'user-password': ['পাসওয়ার্ড পরিবর্তন', 'Password changed'],
  'user-remove': ['ব্যবহারকারী বাদ', 'User removed'],
};

/** The Bengali (or English) words of an action; the action itself when it is unknown. */
export function actionWords(action, lang = app.lang) {
  const pair = ACTIONS[action];
  if (!pair) return String(action ?? '');
  return lang === 'en' ? pair[1] : pair[0];
}

/** The log's entries as rows of the list: each with an id, its UTC date for the period, and the
 *  texts the columns show. */
export function activityRows(entries, pageLabel = (key) => key) {
  return (entries || []).map((e, i) => ({
    id: `A-${i}`,
    date: String(e.time ?? '').slice(0, 10),
    time: e.time,
    userId: e.user?.id ?? '',
    user: e.user?.name || e.user?.id || '—',
    action: e.action,
    what: e.collection === 'users' ? tr('ব্যবহারকারী', 'Users') : e.collection ? pageLabel(e.collection) : '',
    label: e.label ?? '',
  }));
}

const columns = () => [
  textCol(tr('সময়', 'Time'), (r) => fmtDateTime(Date.parse(r.time)), { mono: true }),
  textCol(tr('ব্যবহারকারী', 'User'), (r) => r.user, { bold: true }),
  textCol(tr('কাজ', 'Action'), (r) => actionWords(r.action)),
  textCol(tr('কোথায়', 'Where'), (r) => r.what, { dash: true }),
  textCol(tr('বিবরণ', 'Details'), (r) => r.label, { dash: true }),
];

// Names a collection by its page's label; set by the start-up (the page table lives in the shell).
let collectionLabel = (key) => key;
export function setCollectionLabel(fn) {
  collectionLabel = fn;
}

/** Draws the page: the list once the host has answered. */
export async function renderActivity(c) {
  c.innerHTML = `<div class="empty">${esc(tr('কার্যকলাপ আসছে…', 'Loading the activity…'))}</div>`;
  let entries;
  try {
    entries = await readActivity();
  } catch {
    if (c.isConnected && app.current === 'activity')
      c.innerHTML = `<div class="empty">${esc(tr('কার্যকলাপ পাওয়া যায়নি', 'The activity could not be read'))}</div>`;
    return;
  }
  // Another page may have been opened meanwhile.
  if (!c.isConnected || app.current !== 'activity') return;
  const rows = activityRows(entries, collectionLabel);
  const people = new Map();
  for (const r of rows) if (r.userId && !people.has(r.userId)) people.set(r.userId, r.user);
  recordList(c, {
    collection: 'activity',
    page: 'activity',
    records: rows,
    columns: columns(),
    dated: true,
    filters: [{ key: 'user', label: ['ব্যবহারকারী', 'User'], options: [...people], read: (r) => r.userId }],
    csv: { name: 'activity.csv' },
  });
}
