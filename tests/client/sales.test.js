// The sales export text and the invoice document, as pure functions of the records.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { salesCSV, SALES_CSV_NAME } from '../../client/pages/sales-csv.js';
import { invoiceDocument } from '../../client/pages/invoice.js';
import { seed } from '../../client/domain/seed.js';

const HEADER = '"Invoice","Date","Product","Customer","Qty","Unit","Rate","Total","Paid","Due"';
const sale = (over) => ({ ...seed().sales[0], ...over });

test('sales CSV: byte-order mark, header, quoted fields, unrounded numbers, no line break at the end', () => {
  const cases = [
    ['no sales', [], HEADER],
    [
      'a demo sale',
      [seed().sales[0]],
      `${HEADER}\n"PL-0001","2026-09-24","২০ লিটার প্লাস্টিক বালতি","রহিম প্লাস্টিক হাউস","80","পিস","260","20800","15000","5800"`,
    ],
    [
      'quotes doubled; comma and line break stay inside the quotes',
      [sale({ invoice: 'A,1', customer: 'মেসার্স "রহিম"', note: 'x', product: 'লাইন১\nলাইন২' })],
      `${HEADER}\n"A,1","2026-09-24","লাইন১\nলাইন২","মেসার্স ""রহিম""","80","পিস","260","20800","15000","5800"`,
    ],
    [
      'numbers unrounded with a point; a paid amount above the total gives a negative due',
      [sale({ qty: 3, rate: 0.1, total: 3 * 0.1, paid: 4.5 })],
      `${HEADER}\n"PL-0001","2026-09-24","২০ লিটার প্লাস্টিক বালতি","রহিম প্লাস্টিক হাউস","3","পিস","0.1","0.30000000000000004","4.5","-4.2"`,
    ],
    [
      'missing and null values are empty; a due that is no number is 0, as the page shows it',
      [{ id: 'S-9', invoice: null, date: '', qty: 2 }],
      `${HEADER}\n"","","","","2","","","","","0"`,
    ],
    ['rows in list order; records that are no objects are skipped', [sale({ invoice: 'B' }), null, 7, sale({ invoice: 'A' })], null],
  ];
  for (const [name, sales, expected] of cases) {
    const text = salesCSV(sales);
    assert.equal(text[0], '\uFEFF', name);
    assert.ok(!text.endsWith('\n'), name);
    if (expected !== null) assert.equal(text.slice(1), expected, name);
    else assert.deepEqual(text.split('\n').slice(1).map((r) => r.split(',')[0]), ['"B"', '"A"'], name);
  }
  assert.equal(SALES_CSV_NAME, 'plastic-factory-sales.csv');
});

// The cells of the rows of one of the invoice's tables.
const cellsOf = (html, cls) => {
  const table = html.match(new RegExp(`<table class="${cls}">(.*?)</table>`))[1];
  return [...table.matchAll(/<tr>(.*?)<\/tr>/g)].map((m) => [...m[1].matchAll(/<t[hd]>(.*?)<\/t[hd]>/g)].map((c) => c[1]));
};

test('invoice document: head from the settings of the moment, every line, the totals and the amount in words, values escaped', () => {
  const settings = {
    ...seed().settings,
    businessName: 'রহমান & সন্স <প্লাস্টিক>',
    address: 'সিলেট "বিসিক"',
    phone: "01'7",
    invoiceNote: 'ধন্যবাদ <b>আবার</b> আসবেন',
  };
  const lines = [
    sale({ invoice: 'PL-<1>', customer: '<img src=x onerror=alert(1)>', time: '09:05', discount: 800, vatRate: 5, vat: 1000, total: 21000, paid: 21000 }),
    sale({ id: 'S-9', invoice: 'PL-<1>', product: 'ঢাকনা', qty: 2.5, unit: 'কেজি', rate: 100.1, total: 250.25, paid: 0 }),
  ];
  const customer = { name: 'x', phone: '017<1>', address: 'সিলেট', bin: '' };
  const html = invoiceDocument(lines, settings, customer);
  assert.match(html, /^<!doctype html><html><head><meta charset="utf-8"><title>PL-&lt;1&gt;<\/title>/);
  assert.ok(html.includes('<img src="brand-logo.webp" alt="">'), 'no logo of its own: the built-in one');
  assert.ok(html.includes('<h2>রহমান &amp; সন্স &lt;প্লাস্টিক&gt;</h2><p>সিলেট &quot;বিসিক&quot;<br>01&#39;7</p>'), 'no BIN line without a BIN');
  assert.ok(html.includes('<h3>বিক্রয় চালান PL-&lt;1&gt;</h3>'));
  assert.ok(html.includes('<div>সময়: ০৯:০৫</div><div>ক্রেতা: &lt;img src=x onerror=alert(1)&gt;</div><div>ফোন: 017&lt;1&gt;</div><div>ঠিকানা: সিলেট</div><div>বিআইএন: —</div>'));
  assert.deepEqual(cellsOf(html, 'lines').slice(1), [
    ['১', '২০ লিটার প্লাস্টিক বালতি', '৮০ পিস', '৳ ২৬০', '৳ ৮০০', '৳ ১,০০০', '৳ ২১,০০০'],
    ['২', 'ঢাকনা', '২.৫ কেজি', '৳ ১০০.১', '৳ ০', '৳ ০', '৳ ২৫০.২৫'],
  ]);
  assert.deepEqual(cellsOf(html, 'totals'), [
    ['উপমোট', '৳ ২১,০৫০.২৫'], ['ছাড়', '৳ ৮০০'], ['ভ্যাট', '৳ ১,০০০'], ['সর্বমোট', '৳ ২১,২৫০.২৫'], ['পরিশোধ', '৳ ২১,০০০'], ['বাকি', '৳ ২৫০.২৫'],
  ]);
  assert.ok(html.includes('<p class="words">কথায়: একুশ হাজার দুই শত পঞ্চাশ টাকা পঁচিশ পয়সা মাত্র</p>'));
  assert.ok(html.includes('<p class="note">ধন্যবাদ &lt;b&gt;আবার&lt;/b&gt; আসবেন</p></body></html>'));
  assert.ok(!/<script/i.test(html), 'the window gets no script');

  const own = invoiceDocument([sale()], { ...seed().settings, logo: 'data:image/png;base64,AAAA', invoiceNote: undefined, bin: '00-1' });
  assert.ok(own.includes('<img src="data:image/png;base64,AAAA" alt="">'), "the business's own logo");
  assert.ok(own.includes('<br>বিআইএন: 00-1</p>'), "the factory's BIN under its phone");
  assert.ok(own.includes('<div>তারিখ: ২৪ সেপ, ২০২৬</div><div>ক্রেতা: রহিম প্লাস্টিক হাউস</div><div>ফোন: —</div>'), 'a sale of today: no time, no customer record given');
  assert.ok(own.includes('<p class="note"></p></body>'), 'an unset note leaves an empty paragraph');
});
