// Production batches: raw material in, finished goods out. A batch moves stock in two places
// (its material down by the raw used, its product up by the good quantity); the figures follow
// the ids, the list shows the name copies taken when the batch was saved.
import { app } from '../app-state.js';
import { num, today, rawStock } from '../domain/figures.js';
import { uid, PREFIX } from '../domain/document.js';
import { field, selectField, textareaField, actionBtn } from '../shell/builders.js';
import { setActions, bindButton, modal, upsert } from '../shell/ui.js';
import { rowButtons, findRecord, optionsOf, firstId, keepingOwn, nameCopy } from '../shell/records.js';
import { defaultBatchNo } from './batch-number.js';
import { entryProblems } from '../domain/entry-checks.js';
import { guard } from '../shell/form-guard.js';
import { control, whenChanged, perId, availableStock, showStock } from '../shell/live-form.js';
import { recordList, refFilter } from '../shell/filter-bar.js';
import { textCol, dateCol, qtyCol, actionCol } from '../shell/columns.js';

export const SHIFTS = ['দিন', 'রাত', 'A', 'B', 'C'];

/** Raw use and waste are kept in kilograms, whatever the material's own unit. */
const KG = 'কেজি';

const kg = () => KG;

/** The production list's columns. */
const BATCH_COLUMNS = [
  dateCol('তারিখ', (b) => b.date),
  textCol('ব্যাচ', (b) => b.batchNo, { bold: true }),
  textCol('পণ্য', (b) => b.product),
  textCol('মেশিন', (b) => b.machine),
  textCol('কাঁচামাল', (b) => b.material),
  qtyCol('Raw Used', (b) => b.rawUsed, kg),
  qtyCol('Good Qty', (b) => b.producedQty),
  qtyCol('Reject', (b) => b.rejectQty),
  qtyCol('Waste', (b) => b.wasteQty, kg),
  textCol('শিফট', (b) => b.shift),
  textCol('অপারেটর', (b) => b.operator, { dash: true }),
  actionCol((b) => rowButtons(b.id)),
];

const BATCH_SUMS = [
  { key: 'rawUsed', label: ['Raw Used', 'Raw Used'], value: (b) => b.rawUsed, unit: kg },
  { key: 'producedQty', label: ['Good Qty', 'Good Qty'], value: (b) => b.producedQty },
  { key: 'rejectQty', label: ['Reject', 'Reject'], value: (b) => b.rejectQty },
  { key: 'wasteQty', label: ['Waste', 'Waste'], value: (b) => b.wasteQty, unit: kg },
];

export function renderProduction(c) {
  setActions(actionBtn('addProduction', '+ উৎপাদন ব্যাচ'));
  const batches = app.state.production;
  recordList(c, {
    collection: 'production',
    records: batches,
    columns: BATCH_COLUMNS,
    onEdit: productionForm,
    dated: true,
    filters: [
      refFilter('product', ['পণ্য', 'Product'], 'products', batches, 'productId', 'product'),
      refFilter('machine', ['মেশিন', 'Machine'], 'machines', batches, 'machineId', 'machine'),
    ],
    sums: BATCH_SUMS,
    csv: { name: 'plastic-factory-production.csv' },
  });
  bindButton('addProduction', () => productionForm());
}

export function productionForm(id) {
  const existing = findRecord('production', id);
  const day = today();
  const b = existing || {
    batchNo: defaultBatchNo(day, app.state.production),
    date: day,
    productId: firstId('products'),
    machineId: firstId('machines'),
    materialId: firstId('materials'),
    rawUsed: 0,
    producedQty: 0,
    rejectQty: 0,
    wasteQty: 0,
    shift: 'দিন',
    operator: '',
    note: '',
  };
  const body =
    field('ব্যাচ নম্বর', 'batchNo', b.batchNo) +
    field('তারিখ', 'date', b.date, 'date') +
    selectField('তৈরি পণ্য', 'productId', keepingOwn(optionsOf('products'), b.productId, b.product), b.productId) +
    selectField('মেশিন', 'machineId', keepingOwn(optionsOf('machines'), b.machineId, b.machine), b.machineId) +
    selectField('কাঁচামাল', 'materialId', keepingOwn(optionsOf('materials'), b.materialId, b.material), b.materialId) +
    field('কাঁচামাল ব্যবহার (কেজি)', 'rawUsed', b.rawUsed, 'number') +
    field('Good Production Qty', 'producedQty', b.producedQty, 'number') +
    field('Reject Qty', 'rejectQty', b.rejectQty, 'number') +
    field('Waste (কেজি)', 'wasteQty', b.wasteQty, 'number') +
    selectField('শিফট', 'shift', SHIFTS, b.shift) +
    field('অপারেটর', 'operator', b.operator) +
    textareaField('নোট', 'note', b.note);
  modal(existing ? 'উৎপাদন সম্পাদনা' : 'নতুন উৎপাদন ব্যাচ', body, async (fd) => {
    // An empty list sends no value: the reference is then null.
    const productId = fd.get('productId');
    const machineId = fd.get('machineId');
    const materialId = fd.get('materialId');
    guard(
      entryProblems(fd, {
        nonNegative: [['rawUsed', 'কাঁচামাল ব্যবহার'], ['producedQty', 'Good Qty'], ['rejectQty', 'Reject Qty'], ['wasteQty', 'Waste']],
      }),
    );
    await upsert('production', {
      ...b,
      id: existing ? existing.id : uid(PREFIX.production),
      batchNo: fd.get('batchNo'),
      date: fd.get('date'),
      productId,
      product: nameCopy(findRecord('products', productId), productId, b, 'productId', 'product'),
      machineId,
      machine: nameCopy(findRecord('machines', machineId), machineId, b, 'machineId', 'machine'),
      materialId,
      material: nameCopy(findRecord('materials', materialId), materialId, b, 'materialId', 'material'),
      rawUsed: num(fd.get('rawUsed')),
      producedQty: num(fd.get('producedQty')),
      rejectQty: num(fd.get('rejectQty')),
      wasteQty: num(fd.get('wasteQty')),
      shift: fd.get('shift'),
      operator: fd.get('operator'),
      note: fd.get('note'),
    });
  });
  // The chosen material's stock, and a warning (not a stop: stock may go negative) when more is used.
  const stockOf = perId((id) => rawStock(app.state, id));
  whenChanged(['materialId', 'rawUsed'], () => {
    const id = control('materialId')?.value;
    const material = findRecord('materials', id);
    const stock = material ? availableStock(stockOf(id), existing, 'materialId', id, 'rawUsed') : undefined;
    showStock('materialId', 'rawUsed', stock, material?.unit);
  });
}
