// Customers and suppliers with their live dues, and the payments that settle those dues.
import { app } from '../app-state.js';
import { num, today } from '../domain/figures.js';
import { uid, PREFIX } from '../domain/document.js';
import { field, selectField, textareaField, actionBtn } from '../shell/builders.js';
import { setActions, bindButton, modal, upsert, sameId } from '../shell/ui.js';
import { rowButtons, findRecord, firstId, keepingOwn } from '../shell/records.js';
import { entryProblems } from '../domain/entry-checks.js';
import { guard } from '../shell/form-guard.js';
import { control } from '../shell/live-form.js';
import { tr } from '../domain/i18n.js';
import { viewButton, openLedger, openAgeing, ledgerLabel, ageOfDuesLabel } from './ledger-views.js';
import { recordList } from '../shell/filter-bar.js';
import { textCol, dateCol, moneyCol, actionCol } from '../shell/columns.js';
import { referenceOptions } from '../domain/filter.js';

/** Payment types: stored value, then the form's label. */
export const PAYMENT_TYPES = [
  ['customer', 'ক্রেতা বাকি আদায়'],
  ['supplier', 'সাপ্লায়ার পরিশোধ'],
];
export const PAYMENT_METHODS = ['ক্যাশ', 'ব্যাংক', 'বিকাশ', 'নগদ', 'চেক', 'অন্যান্য'];

/**
 * The page of one kind of party: `key` the collection, `label` the party word of the add button,
 * `btn` the add button's id, `form` the form function, `dueFn` the balance of a party id.
 */
export function renderParty(c, key, label, btn, form, dueFn) {
  const customers = key === 'customers';
  const kind = customers ? 'customer' : 'supplier';
  setActions(actionBtn(btn, `+ ${label}`) + actionBtn('ageOfDues', ageOfDuesLabel(), 'secondary'));
  recordList(c, {
    collection: key,
    records: app.state[key],
    columns: [
      textCol('নাম', (r) => r.name, { bold: true }),
      textCol('ফোন', (r) => r.phone),
      textCol('ঠিকানা', (r) => r.address),
      customers ? textCol('নোট', (r) => r.note, { dash: true }) : textCol('ধরন', (r) => r.type, { dash: true }),
      moneyCol('বাকি', (r) => dueFn(r.id), { derived: true }),
      actionCol((r) => `${viewButton('ledger', r.id, ledgerLabel())} ${rowButtons(r.id)}`),
    ],
    onEdit: form,
    csv: { name: `plastic-factory-${key}.csv` },
    buttons: { ledger: (id) => openLedger(kind, id) },
  });
  bindButton(btn, () => form());
  bindButton('ageOfDues', () => openAgeing(kind));
}

export function renderCustomers(c, figs) {
  renderParty(c, 'customers', 'ক্রেতা', 'addCustomer', customerForm, figs.customerDue);
}

export function renderSuppliers(c, figs) {
  renderParty(c, 'suppliers', 'সাপ্লায়ার', 'addSupplier', supplierForm, figs.supplierDue);
}

export function customerForm(id) {
  const existing = findRecord('customers', id);
  const r = existing || { name: '', phone: '', address: '', note: '' };
  const body =
    field('নাম', 'name', r.name) +
    field('ফোন', 'phone', r.phone) +
    field('ঠিকানা', 'address', r.address, 'text', 'full') +
    field('বিআইএন', 'bin', r.bin ?? '') +
    textareaField('নোট', 'note', r.note);
  modal(existing ? 'ক্রেতা সম্পাদনা' : 'নতুন ক্রেতা', body, async (fd) => {
    guard(entryProblems(fd, { required: ['name'] }));
    await upsert('customers', {
      ...r,
      id: existing ? existing.id : uid(PREFIX.customers),
      name: fd.get('name'),
      phone: fd.get('phone'),
      address: fd.get('address'),
      bin: fd.get('bin'),
      note: fd.get('note'),
    });
  });
}

export function supplierForm(id) {
  const existing = findRecord('suppliers', id);
  const r = existing || { name: '', phone: '', address: '', type: 'Raw Material', note: '' };
  const body =
    field('নাম', 'name', r.name) +
    field('ফোন', 'phone', r.phone) +
    field('ঠিকানা', 'address', r.address, 'text', 'full') +
    field('ধরন', 'type', r.type) +
    field('বিআইএন', 'bin', r.bin ?? '') +
    textareaField('নোট', 'note', r.note);
  modal(existing ? 'সাপ্লায়ার সম্পাদনা' : 'নতুন সাপ্লায়ার', body, async (fd) => {
    guard(entryProblems(fd, { required: ['name'] }));
    await upsert('suppliers', {
      ...r,
      id: existing ? existing.id : uid(PREFIX.suppliers),
      name: fd.get('name'),
      phone: fd.get('phone'),
      address: fd.get('address'),
      type: fd.get('type'),
      bin: fd.get('bin'),
      note: fd.get('note'),
    });
  });
}

/** How the list names a payment's type: anything other than "customer" shows as paid to a supplier. */
const paymentKind = (p) => (p.type === 'customer' ? 'ক্রেতা আদায়' : 'সাপ্লায়ার পরিশোধ');
const isCollection = (p) => p.type === 'customer';

/** The payments list's columns. */
const PAYMENT_COLUMNS = [
  dateCol('তারিখ', (p) => p.date),
  textCol('ধরন', paymentKind),
  textCol('পার্টি', (p) => p.party),
  moneyCol('পরিমাণ', (p) => p.amount),
  textCol('মাধ্যম', (p) => p.method),
  textCol('নোট', (p) => p.note, { dash: true }),
  actionCol((p) => rowButtons(p.id)),
];

/** Collected from customers and paid to suppliers, each over the shown payments of its kind. */
const PAYMENT_SUMS = [
  { key: 'collected', label: ['ক্রেতা আদায়', 'Collected from customers'], value: (p) => (isCollection(p) ? p.amount : 0), money: true },
  { key: 'paidOut', label: ['সাপ্লায়ার পরিশোধ', 'Paid to suppliers'], value: (p) => (isCollection(p) ? 0 : p.amount), money: true },
];

export function renderPayments(c) {
  setActions(actionBtn('addPayment', '+ পেমেন্ট'));
  const payments = app.state.payments;
  const parties = [...partyOptions('customer'), ...partyOptions('supplier')];
  // Parties the payments name that are gone still get a choice, by the name the payment copied.
  const known = new Set(parties.map(([id]) => String(id)));
  for (const [id, name] of referenceOptions([], payments, 'partyId', 'party')) if (!known.has(id)) parties.push([id, name]);
  recordList(c, {
    collection: 'payments',
    records: payments,
    columns: PAYMENT_COLUMNS,
    onEdit: paymentForm,
    dated: true,
    filters: [
      {
        key: 'type',
        label: ['ধরন', 'Type'],
        options: [['customer', 'ক্রেতা আদায়'], ['supplier', 'সাপ্লায়ার পরিশোধ']],
        // As the list shows it: every type other than "customer" is a payment to a supplier.
        read: (p) => (isCollection(p) ? 'customer' : 'supplier'),
      },
      { key: 'party', label: ['পার্টি', 'Party'], options: parties, read: (p) => p.partyId },
    ],
    sums: PAYMENT_SUMS,
    csv: { name: 'plastic-factory-payments.csv' },
  });
  bindButton('addPayment', () => paymentForm());
}

/** The collection of the parties of a payment type: customers for "customer", else suppliers. */
const partiesOf = (type) => (type === 'customer' ? 'customers' : 'suppliers');

/** The parties of one type, in collection order; the value is the party's id. */
function partyOptions(type) {
  const word = type === 'customer' ? 'ক্রেতা' : 'সাপ্লায়ার';
  return (app.state[partiesOf(type)] || []).filter(Boolean).map((r) => [r.id, `${word}: ${r.name ?? ''}`]);
}

// Messages of the payment form, in both languages.
const PARTY_TEXTS = {
  customer: {
    choose: () => tr('ক্রেতা বাকি আদায়ের জন্য একজন ক্রেতা বেছে নিন', 'Choose a customer for a customer payment'),
    none: () => tr('কোনো ক্রেতা নেই — আগে ক্রেতা যোগ করুন', 'There is no customer — add one first'),
  },
  supplier: {
    choose: () => tr('সাপ্লায়ার পরিশোধের জন্য একজন সাপ্লায়ার বেছে নিন', 'Choose a supplier for a supplier payment'),
    none: () => tr('কোনো সাপ্লায়ার নেই — আগে সাপ্লায়ার যোগ করুন', 'There is no supplier — add one first'),
  },
};

/**
 * The party list of a payment of `type`: the parties of that type, plus the payment's own party
 * while the type is its own (a deleted party, or one of the other kind that an older payment
 * names, stays chosen until the user changes it).
 */
function partyChoices(p, type) {
  const options = partyOptions(type);
  return type === p.type ? keepingOwn(options, p.partyId, p.party) : options;
}

export function paymentForm(id) {
  const existing = findRecord('payments', id);
  const p = existing || {
    date: today(),
    type: 'customer',
    partyId: firstId('customers'),
    amount: 0,
    method: 'ক্যাশ',
    note: '',
  };
  // A stored type the list does not hold shows as its first entry.
  const shownType = PAYMENT_TYPES.some(([v]) => v === p.type) ? p.type : PAYMENT_TYPES[0][0];
  const body =
    field('তারিখ', 'date', p.date, 'date') +
    selectField('ধরন', 'type', PAYMENT_TYPES, p.type) +
    selectField('ক্রেতা/সাপ্লায়ার', 'partyId', partyChoices(p, shownType), p.partyId) +
    field('পরিমাণ', 'amount', p.amount, 'number') +
    selectField('মাধ্যম', 'method', PAYMENT_METHODS, p.method) +
    textareaField('নোট', 'note', p.note);
  modal(existing ? 'পেমেন্ট সম্পাদনা' : 'নতুন পেমেন্ট', body, async (fd) => {
    const type = fd.get('type');
    const partyId = fd.get('partyId');
    // The party must be one of the chosen type, so that the payment lowers its due; only the
    // payment's own party, kept unchanged, may be another.
    const party = findRecord(partiesOf(type), partyId);
    const own = existing && type === p.type && partyId !== null && sameId(p.partyId, partyId);
    if (!party && !own) {
      const texts = PARTY_TEXTS[type === 'customer' ? 'customer' : 'supplier'];
      guard({ errors: [['partyId', partyId === null ? texts.none() : texts.choose()]] });
    }
    guard(entryProblems(fd, { nonNegative: [['amount', 'পরিমাণ']] }));
    await upsert('payments', {
      ...p,
      id: existing ? existing.id : uid(PREFIX.payments),
      date: fd.get('date'),
      type,
      partyId,
      party: party ? (party.name ?? '') : (p.party ?? ''),
      amount: num(fd.get('amount')),
      method: fd.get('method'),
      note: fd.get('note'),
    });
  });
  // The party list follows the type: the parties of the chosen type, the payment's own party again
  // when its own type comes back.
  const typeSelect = control('type');
  typeSelect?.addEventListener('change', () => {
    const type = typeSelect.value;
    const holder = document.createElement('div');
    const chosen = type === p.type ? p.partyId : '';
    holder.innerHTML = selectField('', 'partyId', partyChoices(p, type), chosen);
    control('partyId').innerHTML = holder.querySelector('select').innerHTML;
  });
}
