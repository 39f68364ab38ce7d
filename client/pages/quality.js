// Quality checks and waste of production. Both name a batch by its batch number (equal text, not
// an id); neither moves any stock.
import { app } from '../app-state.js';
import { num, today } from '../domain/figures.js';
import { uid, PREFIX } from '../domain/document.js';
import { field, selectField, textareaField, actionBtn, choiceField } from '../shell/builders.js';
import { bindChoices } from '../shell/choices.js';
import { guard } from '../shell/form-guard.js';
import { tr } from '../domain/i18n.js';
import { setActions, bindButton, modal, upsert } from '../shell/ui.js';
import { rowButtons, findRecord, optionsOf, firstId } from '../shell/records.js';
import { keepingOwn, nameCopy } from '../shell/records.js';
import { control, watchTouched } from '../shell/live-form.js';
import { recordList, textFilter } from '../shell/filter-bar.js';
import { textCol, dateCol, qtyCol, tagCol, actionCol } from '../shell/columns.js';

export const QC_RESULTS = ['পাস', 'ফেইল', 'Hold'];
export const WASTE_TYPES = ['Runner/Scrap', 'Reject', 'Cutting Waste', 'Color Change Waste', 'Packing Waste', 'অন্যান্য'];
export const WASTE_UNITS = ['কেজি', 'পিস'];

const PASS = 'পাস';

/** The batches of the batch list, in collection order. */
const batches = () => (app.state.production || []).filter(Boolean);

/** The batch numbers as text, in collection order (the most recent first). */
const batchNumbers = () => batches().map((b) => String(b.batchNo ?? ''));

/**
 * The batch field: a text field that offers the recent batches and finds any batch by typing.
 * A batch named there fills the form's `target` control from that batch (the first with the
 * number, the most recent), by `fill(batch)`, unless the user has changed that control in this
 * form.
 */
function batchFills(target, fill) {
  const touched = watchTouched(target);
  const list = batches();
  bindChoices('batchNo', batchNumbers());
  const input = control('batchNo');
  const follow = () => {
    const batch = batchNamed(list, input.value);
    const value = batch ? fill(batch) : undefined;
    if (touched() || value === undefined || value === null || value === '') return;
    const el = control(target);
    // A select takes only a value it offers: a product that is gone leaves the choice as it was.
    if (el.tagName === 'SELECT' && ![...el.options].some((o) => o.value === String(value))) return;
    el.value = String(value);
  };
  input?.addEventListener('input', follow);
  input?.addEventListener('change', follow);
}

/** The first batch of the list with the number typed (as it stands, else without the spaces
 *  around it). */
function batchNamed(list, typed) {
  const text = String(typed ?? '');
  return list.find((b) => String(b.batchNo ?? '') === text) ?? list.find((b) => String(b.batchNo ?? '') === text.trim());
}

/**
 * The batch number a form saves: the number of a batch of the list, or the entry's own number
 * unchanged (its batch may be gone or renumbered since); null when nothing is typed. Anything
 * else stops the save with a message on the field.
 */
function chosenBatchNo(typed, own) {
  const text = String(typed ?? '');
  if (text.trim() === '') return null;
  if (own !== undefined && own !== null && text === String(own)) return own;
  const batch = batchNamed(batches(), text);
  if (batch) return batch.batchNo;
  guard({ errors: [['batchNo', tr('এই নম্বরের কোনো ব্যাচ নেই', 'No batch has this number')]] });
  return null;
}

/** The number of the first batch, the most recently added; empty text without batches. */
function firstBatchNo() {
  const first = (app.state.production || [])[0];
  return first ? first.batchNo : '';
}

/** The quality list's columns. */
const QUALITY_COLUMNS = [
  dateCol('তারিখ', (q) => q.date),
  textCol('ব্যাচ', (q) => q.batchNo),
  textCol('পণ্য', (q) => q.product),
  qtyCol('ওজন(g)', (q) => q.weight),
  textCol('Thickness', (q) => q.thickness),
  textCol('রং', (q) => q.color),
  tagCol('ফলাফল', (q) => q.result, PASS, 'bad'),
  textCol('Inspector', (q) => q.inspector),
  textCol('নোট', (q) => q.note, { dash: true }),
  actionCol((q) => rowButtons(q.id)),
];

export function renderQuality(c) {
  setActions(actionBtn('addQuality', '+ QC এন্ট্রি'));
  const checks = app.state.quality;
  recordList(c, {
    collection: 'quality',
    records: checks,
    columns: QUALITY_COLUMNS,
    onEdit: qualityForm,
    dated: true,
    filters: [textFilter('result', ['ফলাফল', 'Result'], QC_RESULTS, checks, 'result')],
    csv: { name: 'plastic-factory-quality.csv' },
  });
  bindButton('addQuality', () => qualityForm());
}

export function qualityForm(id) {
  const existing = findRecord('quality', id);
  const q = existing || {
    date: today(),
    batchNo: firstBatchNo(),
    productId: firstId('products'),
    weight: 0,
    thickness: '',
    color: '',
    result: PASS,
    inspector: '',
    note: '',
  };
  const body =
    field('তারিখ', 'date', q.date, 'date') +
    choiceField('Production Batch', 'batchNo', q.batchNo) +
    selectField('পণ্য', 'productId', keepingOwn(optionsOf('products'), q.productId, q.product), q.productId) +
    field('ওজন (গ্রাম)', 'weight', q.weight, 'number') +
    field('Thickness', 'thickness', q.thickness) +
    field('রং', 'color', q.color) +
    selectField('ফলাফল', 'result', QC_RESULTS, q.result) +
    field('Inspector', 'inspector', q.inspector) +
    textareaField('নোট', 'note', q.note);
  modal(existing ? 'QC সম্পাদনা' : 'নতুন QC এন্ট্রি', body, async (fd) => {
    // An empty list sends no value: the batch number or product is then null.
    const productId = fd.get('productId');
    const batchNo = chosenBatchNo(fd.get('batchNo'), existing ? q.batchNo : undefined);
    await upsert('quality', {
      ...q,
      id: existing ? existing.id : uid(PREFIX.quality),
      date: fd.get('date'),
      batchNo,
      productId,
      product: nameCopy(findRecord('products', productId), productId, q, 'productId', 'product'),
      weight: num(fd.get('weight')),
      thickness: fd.get('thickness'),
      color: fd.get('color'),
      result: fd.get('result'),
      inspector: fd.get('inspector'),
      note: fd.get('note'),
    });
  });
  batchFills('productId', (batch) => batch.productId);
}

const unitOf = (w) => w.unit;

/** The waste list's columns. */
const WASTE_COLUMNS = [
  dateCol('তারিখ', (w) => w.date),
  textCol('ব্যাচ', (w) => w.batchNo),
  textCol('ধরন', (w) => w.type),
  textCol('ম্যাটেরিয়াল', (w) => w.material),
  qtyCol('বর্জ্য', (w) => w.qty, unitOf, { csvUnit: 'ইউনিট' }),
  qtyCol('রিসাইকেল', (w) => w.recycledQty, unitOf),
  qtyCol('নিট বর্জ্য', (w) => num(w.qty) - num(w.recycledQty), unitOf),
  textCol('নোট', (w) => w.note, { dash: true }),
  actionCol((w) => rowButtons(w.id)),
];

const WASTE_SUMS = [
  { key: 'qty', label: ['বর্জ্য', 'Waste'], value: (w) => w.qty, unit: unitOf },
  { key: 'recycledQty', label: ['রিসাইকেল', 'Recycled'], value: (w) => w.recycledQty, unit: unitOf },
];

export function renderWaste(c) {
  setActions(actionBtn('addWaste', '+ বর্জ্য'));
  const entries = app.state.waste;
  recordList(c, {
    collection: 'waste',
    records: entries,
    columns: WASTE_COLUMNS,
    onEdit: wasteForm,
    dated: true,
    filters: [textFilter('type', ['ধরন', 'Type'], WASTE_TYPES, entries, 'type')],
    sums: WASTE_SUMS,
    csv: { name: 'plastic-factory-waste.csv' },
  });
  bindButton('addWaste', () => wasteForm());
}

export function wasteForm(id) {
  const existing = findRecord('waste', id);
  const w = existing || {
    date: today(),
    batchNo: firstBatchNo(),
    type: 'Runner/Scrap',
    material: 'PP',
    qty: 0,
    recycledQty: 0,
    unit: 'কেজি',
    note: '',
  };
  const body =
    field('তারিখ', 'date', w.date, 'date') +
    choiceField('ব্যাচ', 'batchNo', w.batchNo) +
    selectField('ধরন', 'type', WASTE_TYPES, w.type) +
    field('ম্যাটেরিয়াল', 'material', w.material) +
    field('বর্জ্য পরিমাণ', 'qty', w.qty, 'number') +
    field('রিসাইকেল পরিমাণ', 'recycledQty', w.recycledQty, 'number') +
    selectField('ইউনিট', 'unit', WASTE_UNITS, w.unit) +
    textareaField('নোট', 'note', w.note);
  modal(existing ? 'বর্জ্য সম্পাদনা' : 'নতুন বর্জ্য/রিসাইকেল', body, async (fd) => {
    const batchNo = chosenBatchNo(fd.get('batchNo'), existing ? w.batchNo : undefined);
    await upsert('waste', {
      ...w,
      id: existing ? existing.id : uid(PREFIX.waste),
      date: fd.get('date'),
      batchNo,
      type: fd.get('type'),
      material: fd.get('material'),
      qty: num(fd.get('qty')),
      recycledQty: num(fd.get('recycledQty')),
      unit: fd.get('unit'),
      note: fd.get('note'),
    });
  });
  batchFills('material', (batch) => batch.material);
}
