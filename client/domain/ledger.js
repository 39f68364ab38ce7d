// Ledgers worked out from the records: the statement of a customer or a supplier, the age of every
// party's dues, and the stock card of a material or a product. Pure: each takes the document, an
// id, a period and (for ages) today's date. A record stands in a ledger exactly where it counts in
// the figure the ledger closes on, so every closing figure is the one the lists show
// (`customerDue`, `supplierDue`, `rawStock`, `productStock`).
import { n0, refKey, field, owed, isRecord } from './figures.js';
import { beforePeriod, ALL_TIME } from './period.js';
import { unitQty, money, fmtDate } from './formats.js';
import { csvText } from './csv.js';

const rows = (state, key) => (Array.isArray(state?.[key]) ? state[key] : []);

/** The texts of the ledgers: Bengali, English. */
const WORDS = {
  date: ['তারিখ', 'Date'],
  particulars: ['বিবরণ', 'Particulars'],
  debit: ['ডেবিট', 'Debit'],
  credit: ['ক্রেডিট', 'Credit'],
  balance: ['জের', 'Balance'],
  in: ['আগম', 'In'],
  out: ['নির্গম', 'Out'],
  stock: ['মজুদ', 'Stock'],
  broughtForward: ['পূর্বের জের', 'Balance brought forward'],
  opening: ['প্রারম্ভিক স্টক', 'Opening stock'],
  closingBalance: ['সমাপনী জের', 'Closing balance'],
  closingStock: ['সমাপনী মজুদ', 'Closing stock'],
  sale: ['বিক্রয়', 'Sale'],
  purchase: ['ক্রয়', 'Purchase'],
  payment: ['পেমেন্ট', 'Payment'],
  batch: ['ব্যাচ', 'Batch'],
  name: ['নাম', 'Name'],
  phone: ['ফোন', 'Phone'],
  due: ['বাকি', 'Due'],
  age0: ['০–৩০ দিন', '0–30 days'],
  age1: ['৩১–৬০ দিন', '31–60 days'],
  age2: ['৬১–৯০ দিন', '61–90 days'],
  age3: ['৯০+ দিন', '90+ days'],
  lastPayment: ['শেষ পেমেন্ট', 'Last payment'],
  total: ['মোট', 'Total'],
};

/** A ledger text in a language ("bn" or "en"). */
export function word(key, lang = 'bn') {
  const pair = WORDS[key];
  return lang === 'en' ? pair[1] : pair[0];
}

// ---------------------------------------------------------------------------------------------
// What each ledger reads.

/** A party's statement: its list, its trades, the field that names the party in a trade, and the
 *  trade's line type. Payments settle it when their `type` is the kind itself. */
const BOOKS = Object.freeze({
  customer: { parties: 'customers', trades: 'sales', ref: 'customerId', type: 'sale' },
  supplier: { parties: 'suppliers', trades: 'purchases', ref: 'supplierId', type: 'purchase' },
});

/** An item's stock card: its list and the movements that add to it (sign +1) or take from it. */
const CARDS = Object.freeze({
  material: {
    items: 'materials',
    moves: [
      { list: 'purchases', ref: 'materialId', qty: 'qty', sign: 1, type: 'purchase' },
      { list: 'production', ref: 'materialId', qty: 'rawUsed', sign: -1, type: 'batch' },
    ],
  },
  product: {
    items: 'products',
    moves: [
      { list: 'production', ref: 'productId', qty: 'producedQty', sign: 1, type: 'batch' },
      { list: 'sales', ref: 'productId', qty: 'qty', sign: -1, type: 'sale' },
    ],
  },
});

/** Whether a kind names a party ("customer", "supplier") rather than an item. */
export const isPartyKind = (kind) => Object.hasOwn(BOOKS, kind);

// The first record with the id, as the figures find it.
function findById(list, id) {
  const key = refKey(id);
  if (key === undefined) return undefined;
  return list.find((r) => refKey(field(r, 'id')) === key);
}

// A record's date as text: empty when it has none, so undated records sort before every date.
function dateOf(record) {
  const d = field(record, 'date');
  return d === undefined || d === null ? '' : String(d);
}

// An entry: a record with what it adds (`plus`: debit or stock in) and takes (`minus`: credit or
// stock out); null for a side the record has no column in. `rank` orders the collections of one
// date: trades before payments, stock in before stock out.
const entry = (type, record, plus, minus, rank) => ({ type, record, date: dateOf(record), plus, minus, rank });

// What a sale or purchase debits (its total) and credits (what was paid on it), written into
// `into` (a walk over every record passes one object for all). The due counts `total − paid` as
// plain arithmetic (a missing total adds 0): where the two fields are no pair of numbers, the
// amounts are the one the due counts, so the balance stays the due.
function tradeAmounts(r, into = {}) {
  const net = owed(r);
  into.debit = n0(field(r, 'total'));
  into.credit = n0(field(r, 'paid'));
  if (into.debit - into.credit !== net) {
    into.debit = Math.max(net, 0);
    into.credit = Math.max(-net, 0);
  }
  return into;
}

/**
 * Walks the records of the parties of a kind in the order they were entered (the collections hold
 * the newest first): every trade (sale or purchase) with `onTrade(partyRef, record)`, then every
 * payment of that kind with `onPayment(partyRef, record)`.
 */
function eachPartyRecord(state, kind, onTrade, onPayment) {
  const book = BOOKS[kind];
  const trades = rows(state, book.trades);
  for (let i = trades.length - 1; i >= 0; i--) {
    const r = trades[i];
    if (isRecord(r)) onTrade(field(r, book.ref), r);
  }
  const payments = rows(state, 'payments');
  for (let i = payments.length - 1; i >= 0; i--) {
    const p = payments[i];
    if (isRecord(p) && field(p, 'type') === kind) onPayment(field(p, 'partyId'), p);
  }
}

// Oldest first: undated entries first, then by date; on one date by rank. Stable: entries of one
// date and rank keep the order they were gathered in, the order they were entered.
function byDate(a, b) {
  if (a.date !== b.date) return a.date < b.date ? -1 : 1;
  return a.rank - b.rank;
}

// Where a date lies against a period: before its start (undated records count among the
// earliest), after its end, or in it. Dates compare as text, as the period control gives them.
function placeOf(date, period) {
  if (beforePeriod(date, period)) return 'before';
  const to = period?.to || '';
  return to && date !== '' && date > to ? 'after' : 'in';
}

/**
 * Runs the entries (oldest first) from `start`: lines of the period with the balance after each,
 * and what lies before the period's start carried into one "brought forward" line. Without a
 * start an `openingType` line (when given) shows `start` first.
 */
function runLines(entries, period, start, openingType) {
  let balance = start;
  let forward = start;
  let plus = 0;
  let minus = 0;
  const lines = [];
  for (const e of entries) {
    const place = placeOf(e.date, period);
    if (place === 'after') continue;
    balance += (e.plus ?? 0) - (e.minus ?? 0);
    if (place === 'before') {
      forward = balance;
      continue;
    }
    plus += e.plus ?? 0;
    minus += e.minus ?? 0;
    lines.push({ type: e.type, date: e.date, record: e.record, plus: e.plus, minus: e.minus, balance });
  }
  const bounded = Boolean(period?.from);
  if (bounded) lines.unshift({ type: 'broughtForward', date: '', record: null, plus: null, minus: null, balance: forward });
  else if (openingType) lines.unshift({ type: openingType, date: '', record: null, plus: null, minus: null, balance: start });
  return { lines, plus, minus, closing: balance, broughtForward: bounded ? forward : null };
}

/**
 * The statement of a customer ("customer") or supplier ("supplier") over a period: its sales or
 * purchases (debit the total, credit the amount paid on it) and its payments (credit), oldest
 * first, each with the balance after it. With a start, a first "brought forward" line holds the
 * balance of everything before it; records after the end are left out.
 * `lines[i].plus` is the debit, `.minus` the credit (null on the brought-forward line).
 * Without a period the closing balance is the party's due.
 * @param {object} state
 * @param {'customer'|'supplier'} kind
 * @param {string} id
 * @param {{from?: string, to?: string}} [period]
 */
export function statement(state, kind, id, period = ALL_TIME) {
  const book = BOOKS[kind];
  const key = refKey(id);
  const entries = [];
  if (key !== undefined) {
    eachPartyRecord(
      state,
      kind,
      (ref, r) => {
        if (refKey(ref) !== key) return;
        const { debit, credit } = tradeAmounts(r);
        entries.push(entry(book.type, r, debit, credit, 0));
      },
      (ref, p) => {
        if (refKey(ref) === key) entries.push(entry('payment', p, null, n0(field(p, 'amount')), 1));
      },
    );
  }
  entries.sort(byDate);
  const party = findById(rows(state, book.parties), id);
  return { kind, party, ...runLines(entries, period, 0, null) };
}

/**
 * The stock card of a material ("material") or product ("product") over a period: its opening
 * stock, then the purchases (in) and batches (out) of a material, or the batches (in) and sales
 * (out) of a product, oldest first, with the stock after each. With a start, a first "brought
 * forward" line holds the stock before it in place of the opening line.
 * `lines[i].plus` is the quantity in, `.minus` the quantity out (null on the first line).
 * Without a period the closing stock is the item's stock.
 * @param {object} state
 * @param {'material'|'product'} kind
 * @param {string} id
 * @param {{from?: string, to?: string}} [period]
 */
export function stockCard(state, kind, id, period = ALL_TIME) {
  const card = CARDS[kind];
  const key = refKey(id);
  const item = findById(rows(state, card.items), id);
  const entries = [];
  if (key !== undefined) {
    card.moves.forEach((move, rank) => {
      const list = rows(state, move.list);
      for (let i = list.length - 1; i >= 0; i--) {
        const r = list[i];
        if (!isRecord(r) || refKey(field(r, move.ref)) !== key) continue;
        const q = n0(field(r, move.qty));
        entries.push(move.sign > 0 ? entry(move.type, r, q, null, rank) : entry(move.type, r, null, q, rank));
      }
    });
  }
  entries.sort(byDate);
  const opening = n0(field(item, 'openingStock'));
  return { kind, item, opening, ...runLines(entries, period, opening, 'opening') };
}

// ---------------------------------------------------------------------------------------------
// Age of dues.

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

// Days since the epoch of a year-month-day date; null for no date or one that is no real day.
function dayNumber(text) {
  const m = ISO_DATE.exec(text);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(0);
  date.setUTCFullYear(y, mo - 1, d);
  if (date.getUTCMonth() !== mo - 1 || date.getUTCDate() !== d) return null;
  return Math.round(date.getTime() / 86400000);
}

/** Upper bounds of the first three age buckets, in days; older dues fall in the fourth. */
export const AGE_LIMITS = Object.freeze([30, 60, 90]);

// The bucket of a debt of that date: an undated one (or one without a real date) is the oldest.
function bucketOf(date, todayNumber) {
  const day = dayNumber(date);
  if (day === null) return AGE_LIMITS.length;
  const age = todayNumber - day;
  const at = AGE_LIMITS.findIndex((limit) => age <= limit);
  return at < 0 ? AGE_LIMITS.length : at;
}

/**
 * A party's account for its age of dues: the due, every debt with its date, and the pool of all
 * credits (amounts paid at sale and payments), which settle the oldest debts first whatever
 * their own dates. A negative amount turns round: a negative payment is a debt of its date, a
 * negative total a credit.
 */
class Account {
  constructor() {
    this.due = 0;
    this.pool = 0;
    // The debts, oldest first once in order: dates and amounts side by side.
    this.dates = [];
    this.amounts = [];
    this.inOrder = true;
    this.lastPayment = '';
  }
  book(date, debit, credit) {
    this.due += debit - credit;
    if (debit > 0) this.owe(date, debit);
    else this.pool -= debit;
    if (credit > 0) this.pool += credit;
    else if (credit < 0) this.owe(date, -credit);
  }
  owe(date, amount) {
    const n = this.dates.length;
    if (n > 0 && this.dates[n - 1] > date) this.inOrder = false;
    this.dates.push(date);
    this.amounts.push(amount);
  }
  /** What is left of each debt once the pool has settled the oldest, by the bucket of its age in
   *  days (0–30, 31–60, 61–90, over 90). */
  buckets(todayNumber) {
    const { dates, amounts } = this;
    let order = null;
    if (!this.inOrder) {
      // Undated debts first, then by date; debts of one date in the order they were booked.
      order = dates.map((_, i) => i).sort((a, b) => (dates[a] < dates[b] ? -1 : dates[a] > dates[b] ? 1 : a - b));
    }
    const buckets = new Array(AGE_LIMITS.length + 1).fill(0);
    let pool = this.pool;
    for (let k = 0; k < dates.length; k++) {
      const i = order ? order[k] : k;
      const settled = Math.min(amounts[i], pool);
      pool -= settled;
      if (amounts[i] > settled) buckets[bucketOf(dates[i], todayNumber)] += amounts[i] - settled;
    }
    return buckets;
  }
}

/** Whether a due shows as more than ৳ ০: at least half a poisha. */
const owes = (due) => Math.round(due * 100) > 0;

/**
 * The age of dues of every customer ("customer") or supplier ("supplier") whose due is above 0,
 * largest due first (parties of equal due in list order): name, phone, due, the due split by age
 * into four buckets, and the date of the party's latest payment record ('' when none; amounts paid
 * at sale do not count). A party listed twice under one id shows once. `total` adds the rows.
 * @param {object} state
 * @param {'customer'|'supplier'} kind
 * @param {string} today  year-month-day
 */
export function ageing(state, kind, today) {
  const accounts = new Map();
  const amounts = {};
  const accountOf = (ref) => {
    const key = refKey(ref);
    if (key === undefined) return null;
    let account = accounts.get(key);
    if (!account) accounts.set(key, (account = new Account()));
    return account;
  };
  eachPartyRecord(
    state,
    kind,
    (ref, r) => {
      const account = accountOf(ref);
      if (!account) return;
      const { debit, credit } = tradeAmounts(r, amounts);
      account.book(dateOf(r), debit, credit);
    },
    (ref, p) => {
      const account = accountOf(ref);
      if (!account) return;
      const date = dateOf(p);
      account.book(date, 0, n0(field(p, 'amount')));
      if (date > account.lastPayment) account.lastPayment = date;
    },
  );
  const todayNumber = dayNumber(String(today)) ?? 0;
  const seen = new Set();
  const table = [];
  for (const party of rows(state, BOOKS[kind].parties)) {
    const key = refKey(field(party, 'id'));
    if (key === undefined || seen.has(key)) continue;
    seen.add(key);
    const account = accounts.get(key);
    if (!account || !owes(account.due)) continue;
    table.push({
      id: field(party, 'id'),
      party,
      name: field(party, 'name'),
      phone: field(party, 'phone'),
      due: account.due,
      buckets: account.buckets(todayNumber),
      lastPayment: account.lastPayment,
    });
  }
  table.sort((a, b) => b.due - a.due);
  const total = { due: 0, buckets: new Array(AGE_LIMITS.length + 1).fill(0) };
  for (const row of table) {
    total.due += row.due;
    row.buckets.forEach((x, i) => (total.buckets[i] += x));
  }
  return { kind, today: String(today), rows: table, total };
}

// ---------------------------------------------------------------------------------------------
// Texts and files.

/** The column heads of a ledger of a kind, in a language. */
export function ledgerHeads(kind, lang = 'bn') {
  const [plus, minus, balance] = isPartyKind(kind) ? ['debit', 'credit', 'balance'] : ['in', 'out', 'stock'];
  return ['date', 'particulars', plus, minus, balance].map((k) => word(k, lang));
}

/** The column heads of the age of dues, in a language. */
export function ageingHeads(lang = 'bn') {
  return ['name', 'phone', 'due', 'age0', 'age1', 'age2', 'age3', 'lastPayment'].map((k) => word(k, lang));
}

const text = (v) => (v === undefined || v === null ? '' : String(v));
// "বিক্রয় PL-0001 — the rest": a missing number or rest leaves no stray space or dash.
function phrase(head, number, rest) {
  const left = [head, text(number)].filter((s) => s !== '').join(' ');
  return rest === '' ? left : `${left} — ${rest}`;
}
const withQty = (name, r) => [text(name), unitQty(field(r, 'qty'), field(r, 'unit'))].filter((s) => s !== '').join(' ');

/**
 * The particulars of a ledger line in a language. Statements: "বিক্রয় " + invoice + " — " + product
 * and quantity with unit; "ক্রয় " likewise with the material; "পেমেন্ট" + the method in brackets.
 * Stock cards: a purchase with its invoice and supplier, a batch with its number (and, on a
 * material's card, its product), a sale with its invoice and customer. Name copies as stored.
 */
export function particulars(kind, line, lang = 'bn') {
  const r = line.record;
  const w = (k) => word(k, lang);
  switch (line.type) {
    case 'broughtForward':
    case 'opening':
      return w(line.type);
    case 'payment': {
      const method = text(field(r, 'method'));
      return method === '' ? w('payment') : `${w('payment')} (${method})`;
    }
    case 'sale':
      return kind === 'customer'
        ? phrase(w('sale'), field(r, 'invoice'), withQty(field(r, 'product'), r))
        : phrase(w('sale'), field(r, 'invoice'), text(field(r, 'customer')));
    case 'purchase':
      return kind === 'supplier'
        ? phrase(w('purchase'), field(r, 'invoice'), withQty(field(r, 'material'), r))
        : phrase(w('purchase'), field(r, 'invoice'), text(field(r, 'supplier')));
    case 'batch':
      return phrase(w('batch'), field(r, 'batchNo'), kind === 'material' ? text(field(r, 'product')) : '');
    default:
      return '';
  }
}

/** The label of a ledger's closing line in a language. */
export const closingWord = (kind, lang = 'bn') => word(isPartyKind(kind) ? 'closingBalance' : 'closingStock', lang);

/**
 * A statement or stock card as CSV text (byte-order mark, header row, one row per line, then the
 * closing line with the sums of the two amount columns): dates as stored, amounts as plain
 * numbers, empty where a line has none.
 */
export function ledgerCSV(ledger, lang = 'bn') {
  const body = ledger.lines.map((line) => [
    line.record === null ? null : line.date,
    particulars(ledger.kind, line, lang),
    line.plus,
    line.minus,
    line.balance,
  ]);
  body.push([null, closingWord(ledger.kind, lang), ledger.plus, ledger.minus, ledger.closing]);
  return csvText(ledgerHeads(ledger.kind, lang), body);
}

/** The age of dues as CSV text: a row per party, then the total line. */
export function ageingCSV(table, lang = 'bn') {
  const body = table.rows.map((r) => [text(r.name), text(r.phone), r.due, ...r.buckets, r.lastPayment]);
  body.push([word('total', lang), null, table.total.due, ...table.total.buckets, null]);
  return csvText(ageingHeads(lang), body);
}

/** A file name part from any text: letters, digits, "-" and "_" kept, the rest as "_". */
export const fileSafe = (v) => text(v).replace(/[^A-Za-z0-9_-]/g, '_').slice(0, 60) || '_';

/**
 * A short, polite Bengali message about the closing balance of a statement, for the user to paste
 * into a message app: the party's name, the business name, the balance as of `asOf` and the
 * business phone. A customer who owes is asked to pay; otherwise the balance is given to be checked.
 * @param {'customer'|'supplier'} kind
 * @param {object} party
 * @param {number} closing
 * @param {object} settings
 * @param {string} asOf  year-month-day
 */
export function reminderText(kind, party, closing, settings, asOf) {
  const name = text(field(party, 'name')).trim();
  const business = text(settings?.businessName).trim();
  const phone = text(settings?.phone).trim();
  const greeting = name === '' ? 'আসসালামু আলাইকুম।' : `আসসালামু আলাইকুম, ${name}।`;
  const source = business === '' ? 'আমাদের হিসাবে' : `${business}-এর হিসাবে`;
  const when = `${fmtDate(asOf)} পর্যন্ত`;
  const body =
    kind === 'customer' && owes(closing)
      ? `${source} ${when} আপনার বকেয়া ${money(closing)}। অনুগ্রহ করে সুবিধামতো সময়ে পরিশোধ করুন।`
      : `${source} ${when} আপনার হিসাবের জের ${money(closing)}। কোনো অমিল থাকলে অনুগ্রহ করে জানাবেন।`;
  const contact = phone === '' ? '' : ` যোগাযোগ: ${phone}।`;
  return `${greeting} ${body}${contact} ধন্যবাদ।`;
}
