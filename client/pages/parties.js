// Customers and suppliers with their live dues, and the payments that settle those dues.
import { app } from '../app-state.js';
import { num, today } from '../figures.js';
import { money, fmtDate } from '../formats.js';
import { esc } from '../esc.js';
import { uid, PREFIX } from '../state/document.js';
import { field, selectField, textareaField, actionBtn } from '../shell/builders.js';
import { setActions, bindButton, modal, upsert } from '../shell/ui.js';
import { recordTable, rowButtons, findRecord, firstId, orDash, keepingOwn, nameCopy } from '../shell/records.js';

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
  setActions(actionBtn(btn, `+ ${label}`));
  recordTable(c, {
    headers: ['নাম', 'ফোন', 'ঠিকানা', customers ? 'নোট' : 'ধরন', 'বাকি', 'অ্যাকশন'],
    records: app.state[key],
    collection: key,
    onEdit: form,
    rowOf: (r) =>
      `<tr><td><b>${esc(r.name)}</b></td><td>${esc(r.phone)}</td><td>${esc(r.address)}</td>` +
      `<td>${esc(orDash(customers ? r.note : r.type))}</td><td>${money(dueFn(r.id))}</td>` +
      `<td>${rowButtons(r.id)}</td></tr>`,
  });
  bindButton(btn, () => form());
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
    textareaField('নোট', 'note', r.note);
  modal(existing ? 'ক্রেতা সম্পাদনা' : 'নতুন ক্রেতা', body, async (fd) => {
    await upsert('customers', {
      ...r,
      id: existing ? existing.id : uid(PREFIX.customers),
      name: fd.get('name'),
      phone: fd.get('phone'),
      address: fd.get('address'),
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
    textareaField('নোট', 'note', r.note);
  modal(existing ? 'সাপ্লায়ার সম্পাদনা' : 'নতুন সাপ্লায়ার', body, async (fd) => {
    await upsert('suppliers', {
      ...r,
      id: existing ? existing.id : uid(PREFIX.suppliers),
      name: fd.get('name'),
      phone: fd.get('phone'),
      address: fd.get('address'),
      type: fd.get('type'),
      note: fd.get('note'),
    });
  });
}

export function renderPayments(c) {
  setActions(actionBtn('addPayment', '+ পেমেন্ট'));
  recordTable(c, {
    headers: ['তারিখ', 'ধরন', 'পার্টি', 'পরিমাণ', 'মাধ্যম', 'নোট', 'অ্যাকশন'],
    records: app.state.payments,
    collection: 'payments',
    onEdit: paymentForm,
    rowOf: (p) =>
      `<tr><td>${esc(fmtDate(p.date))}</td><td>${p.type === 'customer' ? 'ক্রেতা আদায়' : 'সাপ্লায়ার পরিশোধ'}</td>` +
      `<td>${esc(p.party)}</td><td>${money(p.amount)}</td><td>${esc(p.method)}</td>` +
      `<td>${esc(orDash(p.note))}</td><td>${rowButtons(p.id)}</td></tr>`,
  });
  bindButton('addPayment', () => paymentForm());
}

/** Every customer, then every supplier, in collection order; the value is the party's id. */
function partyOptions() {
  const of = (key, word) => (app.state[key] || []).filter(Boolean).map((r) => [r.id, `${word}: ${r.name ?? ''}`]);
  return [...of('customers', 'ক্রেতা'), ...of('suppliers', 'সাপ্লায়ার')];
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
  const body =
    field('তারিখ', 'date', p.date, 'date') +
    selectField('ধরন', 'type', PAYMENT_TYPES, p.type) +
    selectField('ক্রেতা/সাপ্লায়ার', 'partyId', keepingOwn(partyOptions(), p.partyId, p.party), p.partyId) +
    field('পরিমাণ', 'amount', p.amount, 'number') +
    selectField('মাধ্যম', 'method', PAYMENT_METHODS, p.method) +
    textareaField('নোট', 'note', p.note);
  modal(existing ? 'পেমেন্ট সম্পাদনা' : 'নতুন পেমেন্ট', body, async (fd) => {
    const type = fd.get('type');
    const partyId = fd.get('partyId');
    // The name is looked up only among the parties of the chosen type: a customer chosen for a
    // supplier payment (or the other way round) names no one.
    const party = findRecord(type === 'customer' ? 'customers' : 'suppliers', partyId);
    const ofOtherType = !party && (findRecord('customers', partyId) || findRecord('suppliers', partyId));
    await upsert('payments', {
      ...p,
      id: existing ? existing.id : uid(PREFIX.payments),
      date: fd.get('date'),
      type,
      partyId,
      party: ofOtherType ? '' : nameCopy(party, partyId, p, 'partyId', 'party'),
      amount: num(fd.get('amount')),
      method: fd.get('method'),
      note: fd.get('note'),
    });
  });
}
