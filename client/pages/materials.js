// Raw materials with their live stock and average rate, and the purchases that feed them.
import { app } from '../app-state.js';
import { num, today, supplierDue } from '../figures.js';
import { money, unitQty, fmtDate } from '../formats.js';
import { esc } from '../esc.js';
import { uid, PREFIX } from '../state/document.js';
import { field, selectField, textareaField, actionBtn } from '../shell/builders.js';
import { setActions, bindButton, modal, upsert, nextInvoice, sameId } from '../shell/ui.js';
import { recordTable, rowButtons, findRecord, optionsOf, firstId, orDash, keepingOwn, nameCopy } from '../shell/records.js';
import { entryProblems, tradeProblems } from '../entry-checks.js';
import { guard } from '../shell/form-guard.js';
import { control, whenChanged, watchTouched, perId, showDue, liveTotals } from '../shell/live-form.js';
import { viewButton, onViewButton, openLedger, stockCardLabel } from './ledger-views.js';

export const MATERIAL_CATEGORIES = ['PP', 'HDPE', 'LDPE', 'PVC', 'PET', 'ABS', 'Masterbatch', 'Additive', 'Packaging', 'অন্যান্য'];
export const MATERIAL_UNITS = ['কেজি', 'গ্রাম', 'লিটার', 'পিস', 'ব্যাগ'];

export function renderMaterials(c, figs) {
  setActions(actionBtn('addMaterial', '+ কাঁচামাল'));
  recordTable(c, {
    headers: ['কোড', 'কাঁচামাল', 'ক্যাটাগরি', 'রং', 'স্টক', 'Min', 'গড় দর', 'অ্যাকশন'],
    records: app.state.materials,
    collection: 'materials',
    onEdit: materialForm,
    rowOf: (m) =>
      `<tr><td class="mono">${esc(m.code)}</td><td><b>${esc(m.name)}</b></td><td>${esc(m.category)}</td>` +
      `<td>${esc(orDash(m.color))}</td><td><b>${esc(unitQty(figs.rawStock(m.id), m.unit))}</b></td>` +
      `<td>${esc(unitQty(m.minStock, m.unit))}</td><td>${money(figs.avgPurchaseRate(m.id))}</td>` +
      `<td>${viewButton('card', m.id, stockCardLabel())} ${rowButtons(m.id)}</td></tr>`,
  });
  onViewButton(c.querySelector('[data-records]'), 'card', (id) => openLedger('material', id));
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

export function renderPurchases(c) {
  setActions(actionBtn('addPurchase', '+ ক্রয়'));
  recordTable(c, {
    headers: ['চালান', 'তারিখ', 'কাঁচামাল', 'সাপ্লায়ার', 'পরিমাণ', 'দর', 'মোট', 'পরিশোধ', 'বাকি', 'অ্যাকশন'],
    records: app.state.purchases,
    collection: 'purchases',
    onEdit: purchaseForm,
    rowOf: (p) =>
      `<tr><td>${esc(p.invoice)}</td><td>${esc(fmtDate(p.date))}</td><td>${esc(p.material)}</td>` +
      `<td>${esc(p.supplier)}</td><td>${esc(unitQty(p.qty, p.unit))}</td><td>${money(p.rate)}</td>` +
      `<td>${money(p.total)}</td><td>${money(p.paid)}</td><td>${money(p.total - p.paid)}</td>` +
      `<td>${rowButtons(p.id)}</td></tr>`,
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
