// Raw materials with their live stock and average rate, and the purchases that feed them.
import { app } from '../app-state.js';
import { num, today, supplierDue, owed } from '../domain/figures.js';
import { uid, PREFIX } from '../domain/document.js';
import { field, selectField, textareaField, actionBtn } from '../shell/builders.js';
import { setActions, bindButton, modal, upsert, nextInvoice, sameId } from '../shell/ui.js';
import { rowButtons, findRecord, optionsOf, firstId, keepingOwn, nameCopy } from '../shell/records.js';
import { entryProblems, tradeProblems } from '../domain/entry-checks.js';
import { guard } from '../shell/form-guard.js';
import { control, whenChanged, watchTouched, perId, showDue, liveTotals } from '../shell/live-form.js';
import { viewButton, openLedger, stockCardLabel } from './ledger-views.js';
import { recordList, refFilter, TRADE_SUMS } from '../shell/filter-bar.js';
import { textCol, dateCol, qtyCol, moneyCol, actionCol } from '../shell/columns.js';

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

export function purchaseForm(id) {
  const existing = findRecord('purchases', id);
  const p = existing || {
    invoice: nextInvoice('RP', app.state.purchases),
    date: today(),
    materialId: firstId('materials'),
    supplierId: firstId('suppliers'),
    qty: 0,
    rate: 0,
    paid: 0,
    note: '',
  };
  const body =
    field('চালান', 'invoice', p.invoice) +
    field('তারিখ', 'date', p.date, 'date') +
    selectField('কাঁচামাল', 'materialId', keepingOwn(optionsOf('materials'), p.materialId, p.material), p.materialId) +
    selectField('সাপ্লায়ার', 'supplierId', keepingOwn(optionsOf('suppliers'), p.supplierId, p.supplier), p.supplierId) +
    field('পরিমাণ', 'qty', p.qty, 'number') +
    field('দর', 'rate', p.rate, 'number') +
    field('পরিশোধ', 'paid', p.paid, 'number') +
    textareaField('নোট', 'note', p.note);
  modal(existing ? 'ক্রয় সম্পাদনা' : 'নতুন কাঁচামাল ক্রয়', body, async (fd) => {
    const materialId = fd.get('materialId');
    const supplierId = fd.get('supplierId');
    const material = findRecord('materials', materialId);
    const supplier = findRecord('suppliers', supplierId);
    const q = num(fd.get('qty'));
    const r = num(fd.get('rate'));
    guard(tradeProblems(fd, app.state.purchases, existing?.id, 'supplier'));
    await upsert('purchases', {
      ...p,
      id: existing ? existing.id : uid(PREFIX.purchases),
      invoice: fd.get('invoice'),
      date: fd.get('date'),
      materialId,
      material: nameCopy(material, materialId, p, 'materialId', 'material'),
      supplierId,
      supplier: nameCopy(supplier, supplierId, p, 'supplierId', 'supplier'),
      qty: q,
      unit: nameCopy(material, materialId, p, 'materialId', 'unit', 'unit'),
      rate: r,
      total: q * r,
      paid: num(fd.get('paid')),
      note: fd.get('note'),
    });
  });
  purchaseFormFigures(existing);
}

/**
 * The rate of the material's last purchase: the one of latest date, the most recently entered
 * among equal dates; the purchase being edited does not count. Undefined when it has none.
 */
function lastPurchaseRate(purchases, materialId, exceptId) {
  let last;
  for (const p of purchases || []) {
    if (!p || typeof p !== 'object' || !sameId(p.materialId, materialId)) continue;
    if (exceptId !== undefined && sameId(p.id, exceptId)) continue;
    // The collection is newest first: of purchases of one date, the first found stays.
    if (last === undefined || String(p.date ?? '') > String(last.date ?? '')) last = p;
  }
  return last === undefined ? undefined : num(last.rate);
}

/** The purchase form's live figures: the supplier's due, the totals, and the rate that follows
 *  the material until the user types one. */
function purchaseFormFigures(existing) {
  const dueOf = perId((id) => supplierDue(app.state, id));
  const rateTyped = watchTouched('rate');
  control('materialId')?.addEventListener('change', () => {
    const rate = lastPurchaseRate(app.state.purchases, control('materialId').value, existing?.id);
    if (!rateTyped() && rate !== undefined && rate === rate) control('rate').value = String(rate);
  });
  whenChanged(['supplierId'], () => {
    const id = control('supplierId')?.value;
    showDue('supplierId', findRecord('suppliers', id) ? dueOf(id) : undefined);
  });
  liveTotals();
}
