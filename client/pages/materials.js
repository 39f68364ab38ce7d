// Raw materials with their live stock and average rate, and the purchases that feed them (a
// supplier's bill of several lines is edited whole in purchase-form.js).
import { app } from '../app-state.js';
import { num, owed } from '../domain/figures.js';
import { uid, PREFIX } from '../domain/document.js';
import { tr } from '../domain/i18n.js';
import { invoiceLines, PARTY } from '../domain/invoice-lines.js';
import { invoiceDeleteQuestion } from '../domain/dependants.js';
import { field, selectField, textareaField, actionBtn } from '../shell/builders.js';
import { setActions, bindButton, modal, upsert, delRecords } from '../shell/ui.js';
import { rowButtons, findRecord } from '../shell/records.js';
import { entryProblems } from '../domain/entry-checks.js';
import { guard } from '../shell/form-guard.js';
import { viewButton, openLedger, stockCardLabel } from './ledger-views.js';
import { recordList, refFilter, TRADE_SUMS } from '../shell/filter-bar.js';
import { textCol, dateCol, qtyCol, moneyCol, actionCol } from '../shell/columns.js';
import { purchaseForm } from './purchase-form.js';

export const MATERIAL_CATEGORIES = ['PP', 'HDPE', 'LDPE', 'PVC', 'PET', 'ABS', 'Masterbatch', 'Additive', 'Packaging', 'অন্যান্য'];
export const MATERIAL_UNITS = ['কেজি', 'গ্রাম', 'লিটার', 'পিস', 'ব্যাগ'];

export function renderMaterials(c, figs) {
  setActions(actionBtn('addMaterial', '+ কাঁচামাল'));
  recordList(c, {
    collection: 'materials',
    records: app.state.materials,
    columns: [
      textCol('কোড', (m) => m.code, { mono: true }),
      textCol('কাঁচামাল', (m) => m.name, { bold: true }),
      textCol('ক্যাটাগরি', (m) => m.category),
      textCol('রং', (m) => m.color, { dash: true }),
      qtyCol('স্টক', (m) => figs.rawStock(m.id), (m) => m.unit, { bold: true, derived: true, csvUnit: 'ইউনিট' }),
      qtyCol('Min', (m) => m.minStock, (m) => m.unit),
      moneyCol('গড় দর', (m) => figs.avgPurchaseRate(m.id), { derived: true }),
      actionCol((m) => `${viewButton('card', m.id, stockCardLabel())} ${rowButtons(m.id)}`),
    ],
    onEdit: materialForm,
    csv: { name: 'plastic-factory-materials.csv' },
    buttons: { card: (id) => openLedger('material', id) },
  });
  bindButton('addMaterial', () => materialForm());
}

export function materialForm(id) {
  const existing = findRecord('materials', id);
  const m = existing || { code: '', name: '', category: 'PP', unit: 'কেজি', openingStock: 0, minStock: 100, color: 'Natural', note: '' };
  const body =
    field('কোড', 'code', m.code) +
    field('নাম', 'name', m.name) +
    selectField('ক্যাটাগরি', 'category', MATERIAL_CATEGORIES, m.category) +
    selectField('ইউনিট', 'unit', MATERIAL_UNITS, m.unit) +
    field('Opening Stock', 'openingStock', m.openingStock, 'number') +
    field('Minimum Stock', 'minStock', m.minStock, 'number') +
    field('রং/গ্রেড', 'color', m.color) +
    textareaField('নোট', 'note', m.note);
  modal(existing ? 'কাঁচামাল সম্পাদনা' : 'নতুন কাঁচামাল', body, async (fd) => {
    guard(entryProblems(fd, { required: ['name'] }));
    await upsert('materials', {
      ...m,
      id: existing ? existing.id : uid(PREFIX.materials),
      code: fd.get('code'),
      name: fd.get('name'),
      category: fd.get('category'),
      unit: fd.get('unit'),
      openingStock: num(fd.get('openingStock')),
      minStock: num(fd.get('minStock')),
      color: fd.get('color'),
      note: fd.get('note'),
    });
  });
}

/** The purchases list's columns. */
const PURCHASE_COLUMNS = [
  textCol('চালান', (p) => p.invoice),
  dateCol('তারিখ', (p) => p.date),
  textCol('কাঁচামাল', (p) => p.material),
  textCol('সাপ্লায়ার', (p) => p.supplier),
  qtyCol('পরিমাণ', (p) => p.qty, (p) => p.unit, { csvUnit: 'ইউনিট' }),
  moneyCol('দর', (p) => p.rate),
  moneyCol('মোট', (p) => p.total),
  moneyCol('পরিশোধ', (p) => p.paid),
  moneyCol('বাকি', owed),
  actionCol((p) => rowButtons(p.id)),
];

export function renderPurchases(c) {
  setActions(actionBtn('addPurchase', '+ ক্রয়'));
  const purchases = app.state.purchases;
  recordList(c, {
    collection: 'purchases',
    records: purchases,
    columns: PURCHASE_COLUMNS,
    onEdit: purchaseForm,
    onDelete: deleteBill,
    dated: true,
    filters: [
      refFilter('material', ['কাঁচামাল', 'Material'], 'materials', purchases, 'materialId', 'material'),
      refFilter('supplier', ['সাপ্লায়ার', 'Supplier'], 'suppliers', purchases, 'supplierId', 'supplier'),
    ],
    due: owed,
    sums: TRADE_SUMS,
    csv: { name: 'plastic-factory-purchases.csv' },
  });
  bindButton('addPurchase', () => purchaseForm());
}

/** Deletes the whole bill of the purchase line with this id, once the user confirms the question
 *  that names its lines. */
function deleteBill(id) {
  const line = findRecord('purchases', id);
  if (!line) return delRecords('purchases', [id], tr('তথ্যটি ডিলিট করবেন?', 'Delete this record?'));
  const lines = invoiceLines(app.state.purchases, line, PARTY.purchases);
  return delRecords('purchases', lines.map((l) => l.id), invoiceDeleteQuestion(lines, { party: 'supplier', item: 'material' }));
}
