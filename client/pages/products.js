// Finished products as cards with their photo, live stock, price and low-stock mark.
import { app, currentRole } from '../app-state.js';
import { seesMoney } from '../domain/roles.js';
import { num } from '../domain/figures.js';
import { money, qty, unitQty } from '../domain/formats.js';
import { esc } from '../esc.js';
import { uid, PREFIX, DEFAULT_LOGO } from '../domain/document.js';
import { field, selectField, textareaField, actionBtn } from '../shell/builders.js';
import { setActions, bindButton, modal, upsert, del, fileToDataURL } from '../shell/ui.js';
import { rowButtons, findRecord, emptyListLine, bindEmptyListLine } from '../shell/records.js';
import { entryProblems } from '../domain/entry-checks.js';
import { guard } from '../shell/form-guard.js';
import { viewButton, onViewButton, openLedger, stockCardLabel } from './ledger-views.js';
import { recordList } from '../shell/filter-bar.js';
import { textCol, qtyCol, moneyCol } from '../shell/columns.js';

export const PRODUCT_CATEGORIES = ['Household', 'Bottle', 'Bucket', 'Pipe', 'Furniture', 'Packaging', 'Container', 'Industrial', 'অন্যান্য'];
export const PRODUCT_UNITS = ['পিস', 'কেজি', 'সেট', 'ডজন', 'রোল', 'মিটার'];

/** Product photos are stored inside the document: at most this many px on the longer side. */
const PHOTO_MAX = 900;
const PHOTO_QUALITY = 0.86;

function productCard(p, stock) {
  // Low by the product's own minimum alone; a minimum of 0 marks only stock at or below zero.
  const low = stock <= num(p.minStock);
  return (
    `<div class="stock-card${low ? ' low' : ''}">` +
    `<div class="product-media"><img class="product-thumb large" decoding="async" src="${esc(p.photo || DEFAULT_LOGO)}" alt="পণ্য">` +
    `<span class="product-code">${esc(p.code)}</span></div>` +
    '<div style="display:flex;justify-content:space-between;gap:8px;margin-top:9px">' +
    `<b>${esc(p.name)}</b><span class="tag ${low ? 'bad' : 'ok'}">${esc(p.category)}</span></div>` +
    `<div class="big">${esc(unitQty(stock, p.unit))}</div>` +
    `<div class="small">${seesMoney(currentRole()) ? `দর ${money(p.salePrice)} · ` : ''}Minimum ${qty(p.minStock)}</div>` +
    `<div class="actionrow" style="margin-top:9px">${viewButton('card', p.id, stockCardLabel())} ${rowButtons(p.id)}</div>` +
    '</div>'
  );
}

export function renderProducts(c, figs) {
  setActions(actionBtn('addProduct', '+ পণ্য'));
  recordList(c, {
    collection: 'products',
    records: app.state.products,
    // What the search reads and the CSV file holds: the card's texts.
    columns: [
      textCol('কোড', (p) => p.code),
      textCol('পণ্য', (p) => p.name),
      textCol('ক্যাটাগরি', (p) => p.category),
      qtyCol('স্টক', (p) => figs.productStock(p.id), (p) => p.unit, { derived: true, csvUnit: 'ইউনিট' }),
      moneyCol('দর', (p) => p.salePrice),
      qtyCol('Minimum', (p) => p.minStock),
    ],
    csv: { name: 'plastic-factory-products.csv' },
    render(el, shown, empty) {
      const none = shown.length === 0 ? (empty ?? emptyListLine()) : '';
      el.innerHTML = `<div class="cards-list">${shown.map((p) => productCard(p, figs.productStock(p.id))).join('')}</div>${none}`;
      bindEmptyListLine(el);
      // One handler for every card's buttons; the id comes from the button's data, as it is.
      const cards = el.firstElementChild;
      cards.onclick = (event) => {
        const button = event.target.closest('[data-edit],[data-del]');
        if (!button || !cards.contains(button)) return;
        if (button.hasAttribute('data-edit')) productForm(button.dataset.edit);
        else del('products', button.dataset.del);
      };
      onViewButton(cards, 'card', (id) => openLedger('product', id));
    },
  });
  bindButton('addProduct', () => productForm());
}

/** The photo block of the form: the chooser, and the current photo under it when there is one. */
function photoField(photo) {
  const preview = photo
    ? `<img src="${esc(photo)}" alt="" style="width:150px;height:100px;object-fit:contain;border:1px solid var(--line);border-radius:8px;margin-top:6px">`
    : '';
  return `<div class="field full"><label for="photoFile">পণ্যের ছবি</label><input id="photoFile" name="photoFile" type="file" accept="image/*">${preview}</div>`;
}

export function productForm(id) {
  const existing = findRecord('products', id);
  const p = existing || {
    code: '',
    name: '',
    category: 'Household',
    unit: 'পিস',
    openingStock: 0,
    // A fixed 50, not the business setting for low product stock.
    minStock: 50,
    salePrice: 0,
    photo: '',
    note: '',
  };
  const body =
    field('কোড', 'code', p.code) +
    field('পণ্যের নাম', 'name', p.name) +
    selectField('ক্যাটাগরি', 'category', PRODUCT_CATEGORIES, p.category) +
    selectField('ইউনিট', 'unit', PRODUCT_UNITS, p.unit) +
    field('Opening Stock', 'openingStock', p.openingStock, 'number') +
    field('Minimum Stock', 'minStock', p.minStock, 'number') +
    (seesMoney(currentRole()) ? field('বিক্রয় দর', 'salePrice', p.salePrice, 'number') : '') +
    // Empty: the product's sale lines take the VAT rate of the settings.
    field('ভ্যাট হার (%)', 'vatRate', p.vatRate ?? '', 'number') +
    photoField(p.photo) +
    textareaField('নোট', 'note', p.note);
  modal(existing ? 'পণ্য সম্পাদনা' : 'নতুন তৈরি পণ্য', body, async (fd) => {
    guard(entryProblems(fd, { required: ['name'] }));
    // No file chosen keeps the photo; a chosen one replaces it, scaled and re-encoded.
    let photo = p.photo || '';
    const file = fd.get('photoFile');
    if (file && typeof file === 'object' && file.size > 0) photo = await fileToDataURL(file, PHOTO_MAX, PHOTO_QUALITY);
    const vatRate = String(fd.get('vatRate') ?? '').trim();
    const record = {
      ...p,
      id: existing ? existing.id : uid(PREFIX.products),
      code: fd.get('code'),
      name: fd.get('name'),
      category: fd.get('category'),
      unit: fd.get('unit'),
      openingStock: num(fd.get('openingStock')),
      minStock: num(fd.get('minStock')),
      // A role that does not see the price keeps it as stored (the host keeps it as well).
      salePrice: fd.has('salePrice') ? num(fd.get('salePrice')) : p.salePrice,
      vatRate: num(vatRate),
      photo,
      note: fd.get('note'),
    };
    if (vatRate === '') delete record.vatRate;
    await upsert('products', record);
  });
}
