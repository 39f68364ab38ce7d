// Finished products against the real host: cards with stock and low marks, the form, the photo.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { deflateSync, crc32 } from 'node:zlib';
import { seed } from '../../client/domain/seed.js';
import { hostAndBrowserPerFile, actionLabels, pageOn, formValues, formLabels, fillForm, saveForm, storedState, text } from './app.js';

const env = hostAndBrowserPerFile();

const NOW = new Date('2026-09-24T08:00:00Z');
const BUCKET = '২০ লিটার প্লাস্টিক বালতি';
const LOGO = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

/** Every card: code, name, tag classes, category, stock line, small line, card marked low, picture. */
function cards(page) {
  return page.$$eval('#content .cards-list > *', (els) =>
    els.map((e) => [
      e.querySelector('.product-media .product-code').textContent,
      e.querySelector('b').textContent,
      e.querySelector('.tag').className,
      e.querySelector('.tag').textContent,
      e.querySelector('.big').textContent,
      e.querySelector('.small').textContent,
      e.className,
      e.querySelector('.product-media img.product-thumb.large').getAttribute('src'),
    ]),
  );
}

/** The open form's fields: control name, input type (or tag), full width. */
function formShape(page) {
  return page.$$eval('#modalBody .field', (els) =>
    els.map((f) => {
      const c = f.querySelector('[name]');
      return [c.name, c.tagName === 'INPUT' ? c.type : c.tagName.toLowerCase(), f.classList.contains('full')];
    }),
  );
}

const toastShows = (page, message) =>
  page.waitForFunction((m) => document.getElementById('toast').textContent === m, message);

const summaryLine = (page, label) =>
  page.$$eval('#rightSummary .row', (rows, l) => rows.find((r) => r.firstChild.textContent === l)?.lastChild.textContent, label);

test('product cards: stock, price, minimum, low marks by the own minimum, the built-in picture', async () => {
  const doc = seed();
  doc.settings.logo = LOGO; // the business logo never stands in for a product photo
  doc.settings.lowProduct = 100000; // nor does the setting decide what is low here
  doc.products[2].minStock = 80; // stock 80: equal to the minimum is low
  doc.products.push(
    { id: 'PR-Z', code: 'Z', name: 'শূন্য', category: 'Pipe', unit: 'সেট', openingStock: 0, minStock: 0, salePrice: 0, photo: '', note: '' },
    { id: 'PR-N', code: 'N', name: 'পাঁচ', category: 'Pipe', unit: 'সেট', openingStock: 5, minStock: '', salePrice: 1.5, photo: '', note: '' },
    { id: 'PR-M', code: 'M', name: 'ঋণাত্মক', category: 'Pipe', unit: 'ডজন', openingStock: 1, minStock: 0, salePrice: 0, photo: LOGO, note: '' },
  );
  doc.sales.unshift({ ...doc.sales[0], id: 'S-M', productId: 'PR-M', qty: 3 });
  const page = await pageOn(env, 'products', { doc, now: NOW });
  assert.deepEqual(await actionLabels(page), ['+ পণ্য', 'CSV']);
  assert.deepEqual(await cards(page), [
    ['P-BKT-20', BUCKET, 'tag ok', 'বালতি', '৪৬০ পিস', 'দর ৳ ২৬০ · Minimum ৫০', 'stock-card', 'brand-logo.webp'],
    ['P-BTL-1L', '১ লিটার প্লাস্টিক বোতল', 'tag ok', 'বোতল', '১,১৮০ পিস', 'দর ৳ ৩৫ · Minimum ১৫০', 'stock-card', 'brand-logo.webp'],
    ['P-PIPE-1', '১ ইঞ্চি প্লাস্টিক পাইপ', 'tag bad', 'পাইপ', '৮০ পিস', 'দর ৳ ১৯০ · Minimum ৮০', 'stock-card low', 'brand-logo.webp'],
    ['Z', 'শূন্য', 'tag bad', 'Pipe', '০ সেট', 'দর ৳ ০ · Minimum ০', 'stock-card low', 'brand-logo.webp'],
    ['N', 'পাঁচ', 'tag ok', 'Pipe', '৫ সেট', 'দর ৳ ১.৫ · Minimum ০', 'stock-card', 'brand-logo.webp'],
    ['M', 'ঋণাত্মক', 'tag bad', 'Pipe', '-২ ডজন', 'দর ৳ ০ · Minimum ০', 'stock-card low', LOGO],
  ]);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('products: new-product defaults, add with fractions, edit, delete, copies and figures that follow', async () => {
  const page = await pageOn(env, 'products', { doc: seed(), now: NOW });
  await page.click('#addProduct');
  assert.equal(await text(page, '#modalTitle'), 'নতুন তৈরি পণ্য');
  assert.deepEqual(await formLabels(page), ['কোড', 'পণ্যের নাম', 'ক্যাটাগরি', 'ইউনিট', 'Opening Stock', 'Minimum Stock', 'বিক্রয় দর', 'ভ্যাট হার (%)', 'পণ্যের ছবি', 'নোট']);
  assert.deepEqual(await formShape(page), [
    ['code', 'text', false], ['name', 'text', false], ['category', 'select', false], ['unit', 'select', false],
    ['openingStock', 'number', false], ['minStock', 'number', false], ['salePrice', 'number', false], ['vatRate', 'number', false],
    ['photoFile', 'file', true], ['note', 'textarea', true],
  ]);
  // An empty VAT rate: the product's sale lines take the rate of the settings; it is not stored.
  assert.deepEqual(await formValues(page), [
    ['code', ''], ['name', ''], ['category', 'Household'], ['unit', 'পিস'], ['openingStock', '0'], ['minStock', '50'],
    ['salePrice', '0'], ['vatRate', ''], ['photoFile', ''], ['note', ''],
  ]);
  assert.deepEqual(
    await page.$$eval('#modalBody select', (ss) => ss.map((s) => [...s.options].map((o) => o.value))),
    [
      ['Household', 'Bottle', 'Bucket', 'Pipe', 'Furniture', 'Packaging', 'Container', 'Industrial', 'অন্যান্য'],
      ['পিস', 'কেজি', 'সেট', 'ডজন', 'রোল', 'মিটার'],
    ],
  );
  assert.equal(await page.getAttribute('#modalBody [name="photoFile"]', 'accept'), 'image/*');
  assert.equal(await page.$('#modalBody img'), null, 'no photo: no preview');
  await fillForm(page, { code: ' P-NEW ', name: 'নতুন পণ্য ', category: 'Bucket', unit: 'ডজন', openingStock: '2.5', minStock: '', salePrice: '12.75', note: 'নোট' });
  await saveForm(page);
  assert.equal(await text(page, '#toast'), 'সংরক্ষণ হয়েছে');
  let doc = await storedState(env);
  const added = doc.products[0];
  assert.match(added.id, /^PR-[0-9a-z]+-[0-9a-z]{5}$/);
  assert.deepEqual({ ...added, id: 'x' }, {
    id: 'x', code: ' P-NEW ', name: 'নতুন পণ্য ', category: 'Bucket', unit: 'ডজন', openingStock: 2.5, minStock: 0, salePrice: 12.75, photo: '', note: 'নোট',
  });
  assert.deepEqual((await cards(page))[0].slice(0, 7), [' P-NEW ', 'নতুন পণ্য ', 'tag ok', 'Bucket', '২.৫ ডজন', 'দর ৳ ১২.৭৫ · Minimum ০', 'stock-card']);
  assert.equal(await summaryLine(page, 'তৈরি পণ্য'), '১,৭২২.৫');

  // A demo category outside the list shows as the first option and is saved so; the place and
  // the id stay; batches and sales keep the name they copied.
  await page.click('[data-edit="PR-1"]');
  assert.equal(await text(page, '#modalTitle'), 'পণ্য সম্পাদনা');
  assert.deepEqual((await formValues(page)).slice(0, 4), [['code', 'P-BKT-20'], ['name', BUCKET], ['category', 'Household'], ['unit', 'পিস']]);
  await fillForm(page, { name: 'বালতি ২০ লি.' });
  await saveForm(page);
  doc = await storedState(env);
  assert.deepEqual([doc.products[1].id, doc.products[1].name, doc.products[1].category, doc.products[1].minStock], ['PR-1', 'বালতি ২০ লি.', 'Household', 50]);
  assert.deepEqual([doc.sales[0].product, doc.production[0].product], [BUCKET, BUCKET]);
  assert.equal((await cards(page))[1][4], '৪৬০ পিস', 'stock follows the id, not the name');

  // A declined confirmation changes nothing; an accepted one removes the card. The batches and
  // sales of the deleted product stay and count toward no listed product.
  page.confirmAnswer = false;
  await page.click('[data-del="PR-2"]');
  assert.equal((await storedState(env)).products.length, 4);
  assert.equal((await cards(page)).length, 4);
  page.confirmAnswer = true;
  await page.click('[data-del="PR-2"]');
  await toastShows(page, 'ডিলিট হয়েছে');
  doc = await storedState(env);
  assert.deepEqual(doc.products.map((p) => p.id).slice(1), ['PR-1', 'PR-3']);
  assert.deepEqual([doc.sales[1].productId, doc.sales[1].product, doc.production[1].productId], ['PR-2', '১ লিটার প্লাস্টিক বোতল', 'PR-2']);
  assert.equal((await cards(page)).length, 3);
  assert.equal(await summaryLine(page, 'তৈরি পণ্য'), '৫৪২.৫');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

/** A PNG file of one colour, w × h pixels, RGB. */
function png(w, h) {
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
    return Buffer.concat([head, data, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr.set([8, 2, 0, 0, 0], 8); // 8 bits, RGB, deflate, no filter, no interlace
  const row = Buffer.alloc(1 + w * 3);
  for (let x = 0; x < w; x++) row.set([30, 144, 200], 1 + x * 3);
  const raw = Buffer.concat(Array.from({ length: h }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const naturalSize = (page, src) =>
  page.evaluate(async (s) => {
    const img = new Image();
    img.src = s;
    await img.decode();
    return [img.naturalWidth, img.naturalHeight];
  }, src);

test('product photo: scaled to 900 px as JPEG, kept without a new file, replaced by one, previewed', async () => {
  const page = await pageOn(env, 'products', { doc: seed(), now: NOW });
  const note = Buffer.from('not a picture');
  // Each step saves the first card's product (a new one at first) with the given file, or none.
  const steps = [
    ['a 4000 × 3000 photo on a new product', { name: 'big.png', mimeType: 'image/png', buffer: png(4000, 3000) }, [900, 675]],
    ['no file chosen keeps the photo', null, [900, 675]],
    ['a 600 × 400 picture keeps its size, re-encoded', { name: 'small.png', mimeType: 'image/png', buffer: png(600, 400) }, [600, 400]],
    ['a tall 1 × 5000 picture', { name: 'tall.png', mimeType: 'image/png', buffer: png(1, 5000) }, [1, 900]],
    ['a file that is no picture is kept as read', { name: 'note.txt', mimeType: 'text/plain', buffer: note }, null],
  ];
  let previous = '';
  for (const [name, file, size] of steps) {
    if (previous === '') {
      await page.click('#addProduct');
      await fillForm(page, { name: 'ছবির পণ্য' });
    } else {
      await page.locator('#content .stock-card [data-edit]').first().click();
      assert.equal(await page.getAttribute('#modalBody .field.full img', 'src'), previous, `${name}: preview of the stored photo`);
    }
    if (file) await page.setInputFiles('#modalBody [name="photoFile"]', file);
    await saveForm(page);
    const photo = (await storedState(env)).products[0].photo;
    if (size) {
      assert.match(photo, /^data:image\/jpeg;base64,/, name);
      assert.deepEqual(await naturalSize(page, photo), size, name);
    } else assert.equal(photo, `data:text/plain;base64,${note.toString('base64')}`, name);
    if (!file) assert.equal(photo, previous, name);
    assert.equal(await page.getAttribute('#content .stock-card img', 'src'), photo, `${name}: the card shows it`);
    previous = photo;
  }
  assert.equal((await storedState(env)).products.length, 4, 'one product throughout');

  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('a product id with quotes and angle brackets stays editable and deletable; no products, an empty grid that says so', async () => {
  const odd = `PR-"><img src=x onerror=alert(1)>'`;
  const doc = seed();
  doc.products = [{ ...doc.products[0], id: odd, name: '<i>বালতি</i>' }];
  const page = await pageOn(env, 'products', { doc, now: NOW });
  assert.equal((await cards(page))[0][1], '<i>বালতি</i>');
  assert.equal(await page.getAttribute('#content [data-edit]', 'data-edit'), odd);
  await page.click('#content [data-edit]');
  await fillForm(page, { note: 'সম্পাদিত' });
  await saveForm(page);
  let stored = await storedState(env);
  assert.deepEqual(stored.products.map((p) => [p.id, p.note]), [[odd, 'সম্পাদিত']]);
  await page.click('#content [data-del]');
  await toastShows(page, 'ডিলিট হয়েছে');
  stored = await storedState(env);
  assert.deepEqual(stored.products, []);
  assert.equal(await page.$eval('#content .cards-list', (c) => c.innerHTML), '');
  assert.equal(await page.textContent('#content .empty-list'), 'এখনো কোনো রেকর্ড নেই + পণ্য');
  await page.click('#content .empty-list button');
  assert.equal(await text(page, '#modalTitle'), 'নতুন তৈরি পণ্য');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});
