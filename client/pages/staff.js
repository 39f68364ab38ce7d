// Machines with their service dates, the workers, and the factory's running expenses.
import { app } from '../app-state.js';
import { num, today } from '../figures.js';
import { money, fmtDate } from '../formats.js';
import { esc } from '../esc.js';
import { uid, PREFIX } from '../state/document.js';
import { field, selectField, textareaField, actionBtn } from '../shell/builders.js';
import { setActions, bindButton, modal, upsert } from '../shell/ui.js';
import { recordTable, rowButtons, findRecord, orDash } from '../shell/records.js';
import { isServiceDue } from '../service-due.js';
import { entryProblems } from '../entry-checks.js';
import { guard } from '../shell/form-guard.js';
import { tr } from '../i18n.js';

export const MACHINE_TYPES = [
  'Injection', 'Extrusion', 'Blow Molding', 'Thermoforming', 'Crusher/Grinder', 'Mixer', 'Printing', 'Packaging', 'অন্যান্য',
];
export const MACHINE_STATUSES = ['চালু', 'বন্ধ', 'মেরামত', 'স্ট্যান্ডবাই'];
export const SHIFTS = ['দিন', 'রাত', 'A', 'B', 'C'];
export const WORKER_STATUSES = ['চালু', 'ছুটি', 'বন্ধ'];
export const EXPENSE_CATEGORIES = [
  'বিদ্যুৎ', 'গ্যাস/জ্বালানি', 'শ্রমিক', 'বেতন', 'ওভারটাইম', 'মেশিন মেরামত', 'মোল্ড মেরামত', 'পরিবহন', 'প্যাকেজিং', 'ভাড়া', 'অন্যান্য',
];

const RUNNING = 'চালু';

/** A status tag: `ok` while running, the given class for any other status. */
const statusTag = (status, otherwise) =>
  `<span class="tag ${status === RUNNING ? 'ok' : otherwise}">${esc(status)}</span>`;

/** The next-service cell: the date, marked when the service is due today or overdue. */
function nextServiceCell(m, day) {
  const date = esc(fmtDate(m.nextService));
  return isServiceDue(m, day) ? `${date} <span class="tag bad service-due">${tr('সার্ভিস বাকি', 'Service due')}</span>` : date;
}

export function renderMachines(c) {
  setActions(actionBtn('addMachine', '+ মেশিন'));
  const day = today();
  recordTable(c, {
    headers: ['কোড', 'মেশিন', 'টাইপ', 'মডেল', 'Capacity', 'স্ট্যাটাস', 'Last Service', 'Next Service', 'অ্যাকশন'],
    records: app.state.machines,
    collection: 'machines',
    onEdit: machineForm,
    rowOf: (m) =>
      `<tr><td>${esc(m.code)}</td><td><b>${esc(m.name)}</b></td><td>${esc(m.type)}</td><td>${esc(m.model)}</td>` +
      `<td>${esc(m.capacity)}</td><td>${statusTag(m.status, 'warn')}</td>` +
      `<td>${esc(fmtDate(m.lastService))}</td><td>${nextServiceCell(m, day)}</td>` +
      `<td>${rowButtons(m.id)}</td></tr>`,
  });
  bindButton('addMachine', () => machineForm());
}

export function machineForm(id) {
  const existing = findRecord('machines', id);
  const m = existing || {
    code: '',
    name: '',
    type: 'Injection',
    model: '',
    capacity: '',
    status: RUNNING,
    lastService: today(),
    nextService: '',
    note: '',
  };
  const body =
    field('কোড', 'code', m.code) +
    field('মেশিন নাম', 'name', m.name) +
    selectField('টাইপ', 'type', MACHINE_TYPES, m.type) +
    field('মডেল', 'model', m.model) +
    field('Capacity', 'capacity', m.capacity) +
    selectField('স্ট্যাটাস', 'status', MACHINE_STATUSES, m.status) +
    field('Last Service', 'lastService', m.lastService, 'date') +
    field('Next Service', 'nextService', m.nextService, 'date') +
    textareaField('নোট', 'note', m.note);
  modal(existing ? 'মেশিন সম্পাদনা' : 'নতুন মেশিন', body, async (fd) => {
    guard(entryProblems(fd, { required: ['name'] }));
    await upsert('machines', {
      ...m,
      id: existing ? existing.id : uid(PREFIX.machines),
      code: fd.get('code'),
      name: fd.get('name'),
      type: fd.get('type'),
      model: fd.get('model'),
      capacity: fd.get('capacity'),
      status: fd.get('status'),
      lastService: fd.get('lastService'),
      nextService: fd.get('nextService'),
      note: fd.get('note'),
    });
  });
}

export function renderWorkers(c) {
  setActions(actionBtn('addWorker', '+ শ্রমিক'));
  recordTable(c, {
    headers: ['কোড', 'নাম', 'পদ', 'ফোন', 'বেতন', 'শিফট', 'যোগদান', 'স্ট্যাটাস', 'অ্যাকশন'],
    records: app.state.workers,
    collection: 'workers',
    onEdit: workerForm,
    rowOf: (w) =>
      `<tr><td>${esc(w.code)}</td><td><b>${esc(w.name)}</b></td><td>${esc(w.role)}</td><td>${esc(w.phone)}</td>` +
      `<td>${money(w.salary)}</td><td>${esc(w.shift)}</td><td>${esc(fmtDate(w.joinDate))}</td>` +
      `<td>${statusTag(w.status, 'bad')}</td><td>${rowButtons(w.id)}</td></tr>`,
  });
  bindButton('addWorker', () => workerForm());
}

export function workerForm(id) {
  const existing = findRecord('workers', id);
  const w = existing || {
    code: '',
    name: '',
    role: 'হেলপার',
    phone: '',
    salary: 0,
    joinDate: today(),
    shift: 'দিন',
    status: RUNNING,
    note: '',
  };
  const body =
    field('কোড', 'code', w.code) +
    field('নাম', 'name', w.name) +
    field('পদ', 'role', w.role) +
    field('ফোন', 'phone', w.phone) +
    field('মাসিক বেতন', 'salary', w.salary, 'number') +
    field('যোগদানের তারিখ', 'joinDate', w.joinDate, 'date') +
    selectField('শিফট', 'shift', SHIFTS, w.shift) +
    selectField('স্ট্যাটাস', 'status', WORKER_STATUSES, w.status) +
    textareaField('নোট', 'note', w.note);
  modal(existing ? 'শ্রমিক সম্পাদনা' : 'নতুন শ্রমিক/কর্মচারী', body, async (fd) => {
    guard(entryProblems(fd, { required: ['name'] }));
    await upsert('workers', {
      ...w,
      id: existing ? existing.id : uid(PREFIX.workers),
      code: fd.get('code'),
      name: fd.get('name'),
      role: fd.get('role'),
      phone: fd.get('phone'),
      salary: num(fd.get('salary')),
      joinDate: fd.get('joinDate'),
      shift: fd.get('shift'),
      status: fd.get('status'),
      note: fd.get('note'),
    });
  });
}

export function renderExpenses(c) {
  setActions(actionBtn('addExpense', '+ খরচ'));
  recordTable(c, {
    headers: ['তারিখ', 'ক্যাটাগরি', 'বিবরণ', 'পরিমাণ', 'নোট', 'অ্যাকশন'],
    records: app.state.expenses,
    collection: 'expenses',
    onEdit: expenseForm,
    rowOf: (x) =>
      `<tr><td>${esc(fmtDate(x.date))}</td><td>${esc(x.category)}</td><td>${esc(x.title)}</td>` +
      `<td>${money(x.amount)}</td><td>${esc(orDash(x.note))}</td><td>${rowButtons(x.id)}</td></tr>`,
  });
  bindButton('addExpense', () => expenseForm());
}

export function expenseForm(id) {
  const existing = findRecord('expenses', id);
  const x = existing || { date: today(), category: 'বিদ্যুৎ', title: '', amount: 0, note: '' };
  const body =
    field('তারিখ', 'date', x.date, 'date') +
    selectField('ক্যাটাগরি', 'category', EXPENSE_CATEGORIES, x.category) +
    field('বিবরণ', 'title', x.title, 'text', 'full') +
    field('পরিমাণ', 'amount', x.amount, 'number') +
    textareaField('নোট', 'note', x.note);
  modal(existing ? 'খরচ সম্পাদনা' : 'নতুন খরচ', body, async (fd) => {
    guard(entryProblems(fd, { nonNegative: [['amount', 'পরিমাণ']] }));
    await upsert('expenses', {
      ...x,
      id: existing ? existing.id : uid(PREFIX.expenses),
      date: fd.get('date'),
      category: fd.get('category'),
      title: fd.get('title'),
      amount: num(fd.get('amount')),
      note: fd.get('note'),
    });
  });
}
