// Machines with their service dates, the workers, and the factory's running expenses.
import { app } from '../app-state.js';
import { num, today } from '../domain/figures.js';
import { uid, PREFIX } from '../domain/document.js';
import { field, selectField, textareaField, actionBtn } from '../shell/builders.js';
import { setActions, bindButton, modal, upsert } from '../shell/ui.js';
import { rowButtons, findRecord } from '../shell/records.js';
import { isServiceDue } from '../domain/service-due.js';
import { entryProblems } from '../domain/entry-checks.js';
import { guard } from '../shell/form-guard.js';
import { tr } from '../domain/i18n.js';
import { recordList, textFilter } from '../shell/filter-bar.js';
import { textCol, dateCol, moneyCol, tagCol, actionCol } from '../shell/columns.js';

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

/** The next-service column: the date, marked when the service is due today or overdue. The mark
 *  moves with the day, so the column counts as worked out afresh at every draw. */
const nextServiceDate = dateCol('Next Service', (m) => m.nextService);
const serviceDue = () => tr('সার্ভিস বাকি', 'Service due');
const NEXT_SERVICE = {
  ...nextServiceDate,
  derived: true,
  cell: (m) =>
    isServiceDue(m, today())
      ? `${nextServiceDate.cell(m)} <span class="tag bad service-due">${serviceDue()}</span>`
      : nextServiceDate.cell(m),
  search: (m) => (isServiceDue(m, today()) ? `${nextServiceDate.search(m)}\n${serviceDue()}` : nextServiceDate.search(m)),
};

/** The machines list's columns. */
const MACHINE_COLUMNS = [
  textCol('কোড', (m) => m.code),
  textCol('মেশিন', (m) => m.name, { bold: true }),
  textCol('টাইপ', (m) => m.type),
  textCol('মডেল', (m) => m.model),
  textCol('Capacity', (m) => m.capacity),
  tagCol('স্ট্যাটাস', (m) => m.status, RUNNING, 'warn'),
  dateCol('Last Service', (m) => m.lastService),
  NEXT_SERVICE,
  actionCol((m) => rowButtons(m.id)),
];

export function renderMachines(c) {
  setActions(actionBtn('addMachine', '+ মেশিন'));
  const machines = app.state.machines;
  recordList(c, {
    collection: 'machines',
    records: machines,
    columns: MACHINE_COLUMNS,
    onEdit: machineForm,
    filters: [textFilter('status', ['স্ট্যাটাস', 'Status'], MACHINE_STATUSES, machines, 'status')],
    csv: { name: 'plastic-factory-machines.csv' },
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

/** The workers list's columns. */
const WORKER_COLUMNS = [
  textCol('কোড', (w) => w.code),
  textCol('নাম', (w) => w.name, { bold: true }),
  textCol('পদ', (w) => w.role),
  textCol('ফোন', (w) => w.phone),
  moneyCol('বেতন', (w) => w.salary),
  textCol('শিফট', (w) => w.shift),
  dateCol('যোগদান', (w) => w.joinDate),
  tagCol('স্ট্যাটাস', (w) => w.status, RUNNING, 'bad'),
  actionCol((w) => rowButtons(w.id)),
];

export function renderWorkers(c) {
  setActions(actionBtn('addWorker', '+ শ্রমিক'));
  const workers = app.state.workers;
  recordList(c, {
    collection: 'workers',
    records: workers,
    columns: WORKER_COLUMNS,
    onEdit: workerForm,
    filters: [textFilter('status', ['স্ট্যাটাস', 'Status'], WORKER_STATUSES, workers, 'status')],
    csv: { name: 'plastic-factory-workers.csv' },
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

/** The expenses list's columns. */
const EXPENSE_COLUMNS = [
  dateCol('তারিখ', (x) => x.date),
  textCol('ক্যাটাগরি', (x) => x.category),
  textCol('বিবরণ', (x) => x.title),
  moneyCol('পরিমাণ', (x) => x.amount),
  textCol('নোট', (x) => x.note, { dash: true }),
  actionCol((x) => rowButtons(x.id)),
];

export function renderExpenses(c) {
  setActions(actionBtn('addExpense', '+ খরচ'));
  const expenses = app.state.expenses;
  recordList(c, {
    collection: 'expenses',
    records: expenses,
    columns: EXPENSE_COLUMNS,
    onEdit: expenseForm,
    dated: true,
    filters: [textFilter('category', ['ক্যাটাগরি', 'Category'], EXPENSE_CATEGORIES, expenses, 'category')],
    sums: [{ key: 'amount', label: ['পরিমাণ', 'Amount'], value: (x) => x.amount, money: true }],
    csv: { name: 'plastic-factory-expenses.csv' },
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
