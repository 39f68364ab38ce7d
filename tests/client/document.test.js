import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  ARRAYS,
  PREFIX,
  DEFAULT_LOGO,
  DEFAULT_SETTINGS,
  uid,
  normalize,
  isNormal,
  isStoredDocument,
  resolvedLogo,
  documentText,
} from '../../client/domain/document.js';
import { seed } from '../../client/domain/seed.js';

// A deterministic stand-in for Math.random.
function mulberry32(a) {
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

test('every collection has an id prefix', () => {
  assert.deepEqual(Object.keys(PREFIX), [...ARRAYS]);
  assert.equal(new Set(Object.values(PREFIX)).size, ARRAYS.length);
});

test('uid: prefix, time in base 36, five random characters', () => {
  const now = Date.UTC(2026, 8, 24, 10, 30);
  const id = uid('PU', now);
  const m = /^PU-([0-9a-z]{8})-([0-9a-z]{5})$/.exec(id);
  assert.ok(m, id);
  assert.equal(parseInt(m[1], 36), now);
  assert.match(uid('SALT'), /^SALT-[0-9a-z]{8}-[0-9a-z]{5}$/);
  // The extremes of the random source still give five characters.
  assert.equal(uid('X', now, () => 0).slice(-5), '00000');
  assert.equal(uid('X', now, () => 0.9999999999).slice(-5), 'zzzzz');
});

test('uid: ids of one millisecond share the time part and differ in the rest', () => {
  const now = Date.UTC(2026, 8, 24);
  const random = mulberry32(7);
  const ids = Array.from({ length: 2000 }, () => uid('S', now, random));
  assert.equal(new Set(ids).size, ids.length);
  assert.equal(new Set(ids.map((id) => id.split('-')[1])).size, 1);
});

test('normalize repairs a document in place', async (t) => {
  const cases = [
    {
      name: 'settings holding only a business name',
      doc: { settings: { businessName: 'X' } },
      check(out) {
        assert.equal(out.version, 1);
        assert.deepEqual(out.settings, { ...DEFAULT_SETTINGS, businessName: 'X' });
        for (const key of ARRAYS) assert.deepEqual(out[key], [], key);
      },
    },
    {
      name: 'any version becomes 1',
      doc: { version: 7, settings: {} },
      check: (out) => assert.equal(out.version, 1),
    },
    {
      name: 'an empty setting is kept, not reset to its default',
      doc: { settings: { lowRaw: '', email: '' } },
      check(out) {
        assert.equal(out.settings.lowRaw, '');
        assert.equal(out.settings.lowProduct, 50);
      },
    },
    {
      name: 'extra keys, top level and in settings, survive after the known ones',
      doc: { settings: { theme: 'dark', businessName: 'Y' }, extra: { a: 1 } },
      check(out) {
        assert.deepEqual(out.extra, { a: 1 });
        assert.deepEqual(Object.keys(out.settings), [...Object.keys(DEFAULT_SETTINGS), 'theme']);
        const back = JSON.parse(documentText(out, { backup: true }));
        assert.equal(back.settings.theme, 'dark');
        assert.deepEqual(back.extra, { a: 1 });
      },
    },
    {
      name: 'a collection that is no list is emptied; the others are left alone',
      doc: { settings: {}, materials: { 'RM-1': {} }, sales: [{ id: 'S-9', total: 5 }] },
      check(out, before) {
        assert.deepEqual(out.materials, []);
        assert.equal(out.sales, before.sales);
        assert.deepEqual(out.sales, [{ id: 'S-9', total: 5 }]);
      },
    },
    {
      name: 'collections stored as text, number or null become empty lists',
      doc: { settings: {}, products: 'x', waste: 3, expenses: null },
      check(out) {
        assert.deepEqual([out.products, out.waste, out.expenses], [[], [], []]);
      },
    },
    {
      name: 'missing, null or non-object settings give the demo settings',
      doc: { settings: null },
      check: (out) => assert.deepEqual(out.settings, DEFAULT_SETTINGS),
    },
    {
      name: 'settings stored as text are not spread into letters',
      doc: { settings: 'abc' },
      check: (out) => assert.deepEqual(out.settings, DEFAULT_SETTINGS),
    },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const before = { ...c.doc };
      const out = normalize(c.doc, seed());
      assert.equal(out, c.doc, 'repaired in place');
      c.check(out, before);
    });
  }
});

test('normalize replaces anything but an object by the demo document', () => {
  for (const doc of [undefined, null, 5, 'text', true, [], [{ settings: {} }]]) {
    const demo = seed();
    assert.equal(normalize(doc, demo), demo, JSON.stringify(doc));
  }
});

test('normalize leaves records untouched and gives each document its own settings', () => {
  const demo = seed();
  const record = { id: 'RM-7', name: 'PVC', qty: '12', extra: true };
  const doc = { settings: {}, materials: [record] };
  normalize(doc, demo);
  assert.equal(doc.materials[0], record);
  assert.deepEqual(record, { id: 'RM-7', name: 'PVC', qty: '12', extra: true });
  doc.settings.businessName = 'Z';
  assert.equal(demo.settings.businessName, DEFAULT_SETTINGS.businessName);
});

test('isNormal: exactly when normalize leaves the JSON text as it is', () => {
  const demo = seed();
  const settingsReordered = seed();
  const { businessName, ...rest } = settingsReordered.settings;
  settingsReordered.settings = { ...rest, businessName };
  const cases = [
    ['the demo document', seed(), true],
    ['an extra setting after the known ones', Object.assign(seed(), { settings: { ...seed().settings, extra: '' } }), true],
    ['an extra top-level key', Object.assign(seed(), { extra: [1] }), true],
    ['version 7', Object.assign(seed(), { version: 7 }), false],
    ['version "1"', Object.assign(seed(), { version: '1' }), false],
    ['no version', (({ version, ...d }) => d)(seed()), false],
    ['a setting missing', Object.assign(seed(), { settings: (({ logo, ...s }) => s)(seed().settings) }), false],
    ['settings in another order', settingsReordered, false],
    ['a collection that is no list', Object.assign(seed(), { waste: {} }), false],
    ['a collection missing', (({ sales, ...d }) => d)(seed()), false],
    ['a list', [], false],
    ['null', null, false],
  ];
  for (const [what, doc, normal] of cases) {
    assert.equal(isNormal(doc, demo), normal, what);
    if (doc && typeof doc === 'object' && !Array.isArray(doc)) {
      const before = JSON.stringify(doc);
      assert.equal(JSON.stringify(normalize(JSON.parse(before), seed())) === before, normal, `${what}: as normalize finds it`);
    }
  }
});

test('isStoredDocument takes an object whose settings are set', () => {
  const cases = [
    [null, false],
    ['{"settings":{}}', false],
    [[{ settings: {} }], false],
    [{}, false],
    [{ settings: null }, false],
    [{ settings: false }, false],
    [{ settings: 0 }, false],
    [{ settings: '' }, false],
    [{ settings: {} }, true],
    [{ settings: { businessName: 'X' } }, true],
  ];
  for (const [value, expected] of cases) {
    assert.equal(isStoredDocument(value), expected, JSON.stringify(value));
  }
});

test('resolvedLogo falls back to the default picture', () => {
  const dataUrl = 'data:image/jpeg;base64,/9j/4AAQ';
  const cases = [
    [{ logo: '' }, DEFAULT_LOGO],
    [{}, DEFAULT_LOGO],
    [undefined, DEFAULT_LOGO],
    [{ logo: null }, DEFAULT_LOGO],
    [{ logo: dataUrl }, dataUrl],
  ];
  for (const [settings, expected] of cases) assert.equal(resolvedLogo(settings), expected);
  assert.equal(DEFAULT_LOGO, 'brand-logo.webp');
});

test('documentText: compact for the host, two-space indent for the backup', () => {
  const doc = seed();
  const compact = documentText(doc);
  const backup = documentText(doc, { backup: true });
  assert.ok(!compact.includes('\n'));
  assert.ok(compact.includes('"name":"রহিম প্লাস্টিক হাউস"'), 'Bengali written as it is');
  assert.ok(backup.startsWith('{\n  "version": 1,\n  "settings": {\n    "businessName"'));
  assert.deepEqual(JSON.parse(backup), JSON.parse(compact));
});

test('seed: every call is a new, independent document', () => {
  const a = seed();
  a.settings.businessName = 'changed';
  a.materials[0].openingStock = 0;
  a.sales.push({ id: 'S-3' });
  a.payments.length = 0;
  const b = seed();
  assert.equal(b.settings.businessName, 'Tovin Plastic Factory');
  assert.equal(b.materials[0].openingStock, 1000);
  assert.equal(b.sales.length, 2);
  assert.equal(b.payments.length, 1);
  assert.deepEqual(seed(), b);
});

test('seed: shape and consistency of the demo records', () => {
  const s = seed();
  assert.deepEqual(Object.keys(s), ['version', 'settings', ...ARRAYS]);
  assert.equal(s.version, 1);
  assert.deepEqual(s.settings, DEFAULT_SETTINGS);
  assert.equal(s.settings.whatsapp, s.settings.phone);
  assert.match(s.settings.phone, /^01\d{9}$/);

  const byId = (key) => new Map(s[key].map((r) => [r.id, r]));
  const [materials, products, suppliers, customers, machines] = [
    'materials', 'products', 'suppliers', 'customers', 'machines',
  ].map(byId);
  for (const key of ARRAYS) {
    s[key].forEach((r, i) => {
      assert.equal(r.id, `${PREFIX[key]}-${i + 1}`, key);
      assert.equal(typeof r.note, 'string', r.id);
    });
  }
  // Name copies agree with the records they copy, totals with qty × rate.
  for (const p of s.purchases) {
    assert.equal(p.material, materials.get(p.materialId).name);
    assert.equal(p.unit, materials.get(p.materialId).unit);
    assert.equal(p.supplier, suppliers.get(p.supplierId).name);
    assert.equal(p.total, p.qty * p.rate);
  }
  for (const sale of s.sales) {
    assert.equal(sale.product, products.get(sale.productId).name);
    assert.equal(sale.unit, products.get(sale.productId).unit);
    assert.equal(sale.customer, customers.get(sale.customerId).name);
    assert.equal(sale.total, sale.qty * sale.rate);
  }
  s.production.forEach((b, i) => {
    assert.equal(b.product, products.get(b.productId).name);
    assert.equal(b.machine, machines.get(b.machineId).name);
    assert.equal(b.material, materials.get(b.materialId).name);
    assert.equal(b.operator, s.workers[i].name);
    assert.equal(s.quality[i].batchNo, b.batchNo);
    assert.equal(s.waste[i].batchNo, b.batchNo);
    assert.equal(s.waste[i].qty, b.wasteQty);
  });
  assert.equal(s.payments[0].party, customers.get(s.payments[0].partyId).name);
});
