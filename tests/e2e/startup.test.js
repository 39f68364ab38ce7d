// Start-up on the demo data against the real host: status panel, dashboard, navigation in both
// languages, titles, backup and restore.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, mkdirSync, rmSync } from 'node:fs';
import { hostAndBrowserPerFile, openApp, ready, text, signedInContext } from './app.js';

const NOW = new Date('2026-12-15T05:00:00Z');
const RED = 'rgb(239, 68, 68)';
const GREEN = 'rgb(56, 189, 248)';
const GOLD = 'rgb(251, 191, 36)';
const PURPLE = 'rgb(139, 92, 246)';

const env = hostAndBrowserPerFile();

// A tab that is signed in already, at a fixed time of day.
async function freshPage({ now = NOW, timezoneId } = {}) {
  const ctx = await signedInContext(env.browser, env.host, { now, timezoneId });
  const page = await openApp(env.browser, env.url, { context: ctx });
  await ready(page);
  await page.waitForSelector('#authGate.hidden', { state: 'attached' });
  return page;
}

test('the demo data on first start: status panel and dashboard', async () => {
  const page = await freshPage();
  assert.equal(await text(page, '#footerState'), 'PC Local Database • ১,৭২০ তৈরি পণ্য');
  const summary = await page.$$eval('#rightSummary > *', (rows) =>
    rows.map((r) => [...r.children].map((c) => [c.textContent, getComputedStyle(c).color])),
  );
  assert.deepEqual(summary.map((r) => [r[0][0], r[1][0]]), [
    ['আজ উৎপাদন', '০'],
    ['কাঁচামাল স্টক', '২,৪১৫'],
    ['তৈরি পণ্য', '১,৭২০'],
    ['Low Stock', '0'],
    ['মোট বিক্রয়', '৳ ৩১,৩০০'],
    ['খরচ', '৳ ৮,৭০০'],
  ]);
  assert.equal(summary[0][1][1], GREEN);
  assert.equal(summary[3][1][1], RED);
  const note = await text(page, '#storageNote');
  assert.match(note, /🔒 Local Data Only/);
  assert.match(note, /কারখানার সকল অপারেশনাল ডেটা এই PC-র Local AppData-তে থাকে।/);
  assert.match(note, /Server business data: NONE/);

  const cards = await page.$$eval('#content .stat', (els) =>
    els.map((e) => [
      e.querySelector('.label').textContent,
      e.querySelector('.value').textContent,
      e.querySelector('.sub').textContent,
      getComputedStyle(e.querySelector('.value')).color,
    ]),
  );
  assert.deepEqual(cards, [
    ['আজ উৎপাদন', '০ পিস', 'Production output', PURPLE],
    ['তৈরি পণ্য স্টক', '১,৭২০ পিস', '3টি পণ্য', GREEN],
    ['কাঁচামাল মূল্য', '৳ ২,৭৯,৩০০', '3টি কাঁচামাল', GOLD],
    ['বর্জ্য', '১১.৫ কেজি', 'Waste / Scrap', RED],
    ['মোট বিক্রয়', '৳ ৩১,৩০০', '2টি চালান', GOLD],
    ['কাঁচামাল ক্রয়', '৳ ১,২৩,২০০', 'Purchases', PURPLE],
    ['অন্যান্য খরচ', '৳ ৮,৭০০', '2টি এন্ট্রি', RED],
    ['আনুমানিক ক্যাশ ফলাফল', '৳ -১,০০,৬০০', 'বিক্রয় - ক্রয় - খরচ', RED],
  ]);
  // Nothing is low; both demo machines are past their next service on this day.
  const content = await text(page, '#content');
  assert.doesNotMatch(content, /গুরুত্বপূর্ণ সতর্কতা নেই/);
  assert.doesNotMatch(content, /⚠️/);
  assert.deepEqual(await page.$$eval('#content .notice', (ns) => ns.map((n) => n.textContent)), [
    '🔧 সার্ভিস বাকি — ২টি মেশিন: Injection Molding Machine-1, Extrusion Line-1',
  ]);
  const dues = await page.$$eval('#content .reportline', (els) => els.map((e) => e.innerText.replace(/\s+/g, ' ').trim()));
  assert.deepEqual(dues, ['ক্রেতাদের বাকি ৳ ৩,৮০০', 'সাপ্লায়ার বাকি ৳ ২১,৫০০']);
  const rows = await page.$$eval('#content tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  assert.equal(rows.length, 2);
  assert.deepEqual(rows.map((r) => r[1]), ['BT-260924-01', 'BT-260924-02']);
  assert.deepEqual(rows[1].slice(2), ['১ লিটার প্লাস্টিক বোতল', 'Extrusion Line-1', 'HDPE Granules', '৯৮০', '২০', '৪.৫ কেজি']);
  const head = await page.$$eval('#content thead th', (ths) => ths.map((t) => t.textContent));
  assert.deepEqual(head, ['তারিখ', 'ব্যাচ', 'পণ্য', 'মেশিন', 'কাঁচামাল', 'উৎপাদন', 'Reject', 'Waste']);

  // Start-up wrote nothing.
  assert.equal(existsSync(env.host.docPath('state.json')), false);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('dashboard shortcut buttons switch pages', async () => {
  const page = await freshPage();
  await page.click('#content [data-goto="quality"]');
  assert.equal(await text(page, '#pageTitle'), 'কোয়ালিটি কন্ট্রোল');
  assert.equal(await page.isVisible('#modal'), false);
  await page.context().close();
});

test('navigation in Bengali and English, with titles', async () => {
  const page = await freshPage();
  const nav = await page.$$eval('#sidebar .navbtn', (bs) => bs.map((b) => [b.dataset.page, b.children[0].textContent, b.children[1].textContent]));
  assert.equal(nav.length, 17);
  assert.deepEqual(nav[0], ['dashboard', '⌂', 'ড্যাশবোর্ড']);
  assert.deepEqual(nav[4], ['products', '▦', 'তৈরি পণ্য/স্টক']);
  assert.deepEqual(nav[15], ['settings', '⚙', 'সেটিংস']);
  assert.deepEqual(nav[16], ['activity', '☰', 'কার্যকলাপ']);
  assert.match(await text(page, '#sidebar .side-note'), /🔒 Local Data Only/);

  await page.click('#sidebar [data-page="products"]');
  assert.equal(await text(page, '#pageTitle'), 'তৈরি পণ্য/স্টক');
  assert.equal(await text(page, '#windowTitle'), 'Tovin Plastic Factory — তৈরি পণ্য/স্টক');
  assert.deepEqual(await page.$$eval('#sidebar .navbtn.active', (bs) => bs.map((b) => b.dataset.page)), ['products']);

  await page.click('#enBtn');
  assert.equal(await text(page, '#pageTitle'), 'Finished Products / Stock');
  assert.equal(await text(page, '#windowTitle'), 'Tovin Plastic Factory — Finished Products / Stock');
  assert.equal(await page.getAttribute('#enBtn', 'class').then((c) => c.includes('active')), true);
  assert.equal(await page.getAttribute('#bnBtn', 'class').then((c) => c.includes('active')), false);
  const english = await page.$$eval('#sidebar .navbtn', (bs) => bs.map((b) => b.children[1].textContent));
  assert.deepEqual(english.slice(0, 5), ['Dashboard', 'Raw Materials', 'Raw Purchases', 'Production Batches', 'Finished Products / Stock']);
  assert.equal(await page.title(), 'Tovin Plastic Factory — প্লাস্টিক কারখানা ম্যানেজমেন্ট');

  // An unknown key shows itself as the heading and draws the dashboard.
  await page.evaluate(() => window.openPage('nowhere'));
  assert.equal(await text(page, '#pageTitle'), 'nowhere');
  assert.equal(await text(page, '#windowTitle'), 'Tovin Plastic Factory — nowhere');
  assert.equal(await page.$$eval('#sidebar .navbtn.active', (bs) => bs.length), 0);
  assert.equal(await page.$$eval('#content .stat', (s) => s.length), 8);

  await page.click('#bnBtn');
  assert.equal(await page.textContent('#sidebar [data-page="dashboard"] span:last-child'), 'ড্যাশবোর্ড');
  // A reload starts on the dashboard, in the language chosen last in this browser; a browser that
  // never chose one starts in Bengali.
  await page.click('#enBtn');
  await page.evaluate(() => window.openPage('sales'));
  await page.reload();
  await ready(page);
  assert.equal(await text(page, '#pageTitle'), 'Dashboard');
  assert.equal(await page.getAttribute('#enBtn', 'class').then((c) => c.includes('active')), true);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
  const other = await freshPage();
  assert.equal(await text(other, '#pageTitle'), 'ড্যাশবোর্ড');
  await other.context().close();
});

test('backup downloads the document in memory, named by the local date', async () => {
  const page = await freshPage();
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#backupBtn')]);
  assert.equal(download.suggestedFilename(), 'plastic-factory-backup-2026-12-15.json');
  const body = readFileSync(await download.path(), 'utf8');
  const doc = JSON.parse(body);
  assert.equal(body, JSON.stringify(doc, null, 2), 'indented by two spaces');
  assert.equal(doc.version, 1);
  assert.equal(doc.settings.businessName, 'Tovin Plastic Factory');
  assert.deepEqual(Object.keys(doc).slice(0, 3), ['version', 'settings', 'materials']);
  assert.equal(doc.production.length, 2);
  assert.equal(await text(page, '#toast'), 'ব্যাকআপ ডাউনলোড হয়েছে');
  assert.equal(existsSync(env.host.docPath('state.json')), false, 'backup reads and writes no storage');
  await page.context().close();

  // 05:00 in Dhaka is still the previous day in UTC; the file carries the day of the PC.
  const dhaka = await freshPage({ now: new Date('2026-12-16T05:00:00+06:00'), timezoneId: 'Asia/Dhaka' });
  const [early] = await Promise.all([dhaka.waitForEvent('download'), dhaka.click('#backupBtn')]);
  assert.equal(early.suggestedFilename(), 'plastic-factory-backup-2026-12-16.json');
  await dhaka.context().close();
});

test('restore: a good file replaces the document; anything else is refused', async () => {
  const page = await freshPage();
  const alerts = [];
  page.on('dialog', (d) => {
    alerts.push(d.message());
    d.accept();
  });
  const restore = async (content) => {
    await page.setInputFiles('#restoreInput', { name: 'backup.json', mimeType: 'application/json', buffer: Buffer.from(content) });
  };
  for (const bad of ['[1,2]', 'null', '{"materials":[]}', '{"settings":null}', 'not json']) {
    alerts.length = 0;
    await restore(bad);
    await page.waitForFunction(() => true);
    await new Promise((r) => setTimeout(r, 200));
    assert.deepEqual(alerts, ['সঠিক backup JSON নয়'], bad);
    assert.equal(existsSync(env.host.docPath('state.json')), false, bad);
  }
  assert.equal(await text(page, '#footerState'), 'PC Local Database • ১,৭২০ তৈরি পণ্য');

  const good = {
    version: 7,
    settings: { businessName: 'নতুন কারখানা', lowProduct: 10 },
    products: [{ id: 'PR-9', name: 'ঝুড়ি', openingStock: 5, minStock: 1 }],
    extra: { kept: true },
  };
  await restore(JSON.stringify(good));
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'রিস্টোর সম্পন্ন');
  assert.equal(await text(page, '#brandName'), 'নতুন কারখানা');
  assert.equal(await page.title(), 'নতুন কারখানা — প্লাস্টিক কারখানা ম্যানেজমেন্ট');
  assert.equal(await text(page, '#windowTitle'), 'নতুন কারখানা — ড্যাশবোর্ড');
  assert.equal(await text(page, '#footerState'), 'PC Local Database • ৫ তৈরি পণ্য');
  const stored = JSON.parse(readFileSync(env.host.docPath('state.json'), 'utf8'));
  assert.equal(stored.version, 1);
  assert.equal(stored.settings.businessName, 'নতুন কারখানা');
  assert.equal(stored.settings.tagline, 'প্লাস্টিক কারখানার সম্পূর্ণ স্মার্ট ব্যবস্থাপনা');
  assert.deepEqual(stored.materials, []);
  assert.deepEqual(stored.extra, { kept: true });
  assert.equal(stored.products[0].name, 'ঝুড়ি');

  // An object holding only an empty settings object: every collection empty, every default.
  await restore('{"settings":{}}');
  await page.waitForFunction(() => document.getElementById('footerState').textContent.endsWith('০ তৈরি পণ্য'));
  const empty = JSON.parse(readFileSync(env.host.docPath('state.json'), 'utf8'));
  assert.equal(empty.settings.businessName, 'Tovin Plastic Factory');
  assert.equal(empty.products.length + empty.sales.length + empty.production.length, 0);
  const cards = await page.$$eval('#content .stat .value', (v) => v.map((e) => [e.textContent, getComputedStyle(e).color]));
  assert.deepEqual(cards[7], ['৳ ০', GREEN]);
  assert.equal(await page.$$eval('#content tbody tr', (r) => r.length), 0);
  await page.context().close();
});

test('a document store that cannot be read stops start-up with a message', async () => {
  rmSync(env.host.docPath('state.json'), { force: true });
  mkdirSync(env.host.docPath('state.json'));
  try {
    const ctx = await signedInContext(env.browser, env.host);
    const page = await ctx.newPage();
    const alerts = [];
    page.on('dialog', (d) => {
      alerts.push(d.message());
      d.accept();
    });
    await page.goto(env.url);
    await page.waitForFunction(() => true);
    for (let i = 0; i < 50 && alerts.length === 0; i++) await page.waitForTimeout(100);
    assert.deepEqual(alerts, ['App load error: Local app service error 500']);
    assert.equal(await page.isVisible('#authGate'), true);
    await ctx.close();
  } finally {
    rmSync(env.host.docPath('state.json'), { recursive: true, force: true });
  }
});
