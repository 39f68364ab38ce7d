// Browser mode: the same client files from a plain static server keep the document in IndexedDB
// and the account in local storage; a store that could not be read is never overwritten.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { hostAndBrowser, openApp, ready, text } from './app.js';
import { request, tempDir } from '../http/harness.js';
import { serveStatic } from './static-server.js';
import { fileSize } from '../../client/domain/formats.js';
import { BROWSER_RETENTION, snapshotsToKeep } from '../../client/domain/snapshot-rules.js';

const FILES = [
  'app.html', 'plastic-app.js', 'plastic-charts.js', 'manifest.webmanifest', 'plastic-icon.svg', 'brand-icon-192.png',
  'brand-icon-512.png', 'brand-logo.webp', 'login-plastic.webp', 'plastic-app.ico',
];

let env, web, dir;
before(async () => {
  env = await hostAndBrowser();
  // The files exactly as the executable serves them, on another loopback address.
  dir = tempDir('web-');
  for (const name of FILES) {
    const r = await request(env.host, 'GET', '/' + name);
    assert.equal(r.status, 200, name);
    writeFileSync(path.join(dir, name), r.body);
  }
  web = await serveStatic(dir, { host: '127.0.0.2' });
});
after(async () => {
  await web.close();
  await env.close();
  rmSync(dir, { recursive: true, force: true });
});

// A missing sw.js is expected here; the app ignores it.
const appErrors = (page) => page.appErrors.filter((e) => !/ServiceWorker|sw\.js|fetching the script/i.test(e));

/** Every entry of an object store of the app's database, as [{ key, value }]. */
const storeEntries = (page, storeName) =>
  page.evaluate(
    (name) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open('TovinPlasticFactoryDB');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const store = open.result.transaction(name).objectStore(name);
          const keys = store.getAllKeys();
          const values = store.getAll();
          values.onsuccess = () => {
            open.result.close();
            resolve(keys.result.map((key, i) => ({ key, value: values.result[i] })));
          };
          values.onerror = () => reject(values.error);
        };
      }),
    storeName,
  );

const storedDoc = async (page) => (await storeEntries(page, 'app')).find((e) => e.key === 'state')?.value ?? null;

// Restoring asks first, naming the file; the question is accepted.
async function restore(page, doc) {
  page.once('dialog', (d) => d.accept());
  await page.setInputFiles('#restoreInput', { name: 'b.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(doc)) });
}

/** Records every question the page asks and says yes to those that `restore` does not answer. */
function answerTheRest(page) {
  const asked = [];
  page.on('dialog', (d) => {
    asked.push(d.message());
    if (!d.message().startsWith('"b.json"')) d.accept();
  });
  return asked;
}

test('runs from a static server with IndexedDB and local storage', async () => {
  const ctx = await env.browser.newContext();
  const page = await openApp(env.browser, web.url, { context: ctx });
  await ready(page);
  assert.equal(await text(page, '#footerState'), 'Browser Local Database • ১,৭২০ তৈরি পণ্য');
  assert.match(await text(page, '#storageNote'), /কারখানার সকল অপারেশনাল ডেটা এই ব্রাউজারের IndexedDB-তে থাকে।/);
  assert.equal(await text(page, '#installTitle'), 'DOWNLOAD WINDOWS APP');
  assert.equal(await page.getAttribute('#desktopInstallLink', 'href'), 'downloads/TOVIN-PLASTIC-FACTORY.exe');
  assert.equal(await storedDoc(page), null, 'the load step writes nothing');

  // The account lives in local storage.
  await page.click('[data-auth="register"]');
  await page.fill('#registerName', 'রহিম');
  await page.fill('#registerMobile', '01912345678');
  await page.fill('#registerPassword', 'web-pass');
  await page.fill('#registerConfirm', 'web-pass');
  await page.click('#registerForm .primary');
  await page.waitForFunction(() => document.getElementById('registerMessage').textContent === 'Local registration সম্পন্ন।');
  const account = JSON.parse(await page.evaluate(() => localStorage.getItem('tovin_plastic_account_v1')));
  assert.equal(account.mobile, '01912345678');
  await page.fill('#loginMobile', '01912345678');
  await page.fill('#loginPassword', 'web-pass');
  await page.click('#loginBtn');
  await page.waitForSelector('#authGate.hidden', { state: 'attached' });

  await restore(page, { settings: { businessName: 'ওয়েব কারখানা' }, products: [{ id: 'PR-1', openingStock: 7 }] });
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'রিস্টোর সম্পন্ন');
  const doc = await storedDoc(page);
  assert.equal(doc.settings.businessName, 'ওয়েব কারখানা');
  assert.equal(typeof doc, 'object', 'stored as a structured value, not text');

  await page.reload();
  await ready(page);
  assert.equal(await text(page, '#brandName'), 'ওয়েব কারখানা');
  assert.equal(await text(page, '#footerState'), 'Browser Local Database • ৭ তৈরি পণ্য');
  await page.waitForSelector('#authGate.hidden', { state: 'attached' });
  assert.deepEqual(appErrors(page), []);

  // A read that fails shows the demo data, and no save may replace the unread document.
  const broken = await ctx.newPage();
  broken.appErrors = [];
  await broken.addInitScript(() => {
    IDBObjectStore.prototype.get = function () {
      throw new DOMException('disk trouble', 'UnknownError');
    };
  });
  await broken.goto(web.url);
  await ready(broken);
  assert.equal(await text(broken, '#footerState'), 'Browser Local Database • ১,৭২০ তৈরি পণ্য');
  // The stored document cannot be kept as a snapshot either: the user is asked, says go on.
  const asked = answerTheRest(broken);
  await restore(broken, { settings: { businessName: 'ভুল করে লেখা' } });
  await broken.waitForFunction(() => document.getElementById('toast').classList.contains('toast-error'));
  assert.match(await text(broken, '#toast'), /ব্রাউজারের আগের ডেটা পড়া যায়নি/);
  assert.equal(asked.length, 2);
  assert.match(asked[1], /স্বয়ংক্রিয় ব্যাকআপ নেওয়া যায়নি/);
  await broken.close();
  assert.equal((await storedDoc(page)).settings.businessName, 'ওয়েব কারখানা', 'the stored document survived');
  await ctx.close();
});

test('without IndexedDB the demo data shows and saves fail visibly', async () => {
  const ctx = await env.browser.newContext();
  await ctx.addInitScript(() => {
    Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
    sessionStorage.setItem('tovin_plastic_session_v1', 'active');
    localStorage.setItem('tovin_plastic_account_v1', JSON.stringify({ name: 'x', mobile: '01712345678', salt: 's', hash: 'h' }));
  });
  const page = await openApp(env.browser, web.url, { context: ctx });
  await ready(page);
  assert.equal(await text(page, '#footerState'), 'Browser Local Database • ১,৭২০ তৈরি পণ্য');
  await page.waitForSelector('#authGate.hidden', { state: 'attached' });
  await restore(page, { settings: {} });
  await page.waitForFunction(() => document.getElementById('toast').classList.contains('toast-error'));
  assert.equal(await text(page, '#toast'), 'সংরক্ষণ ব্যর্থ হয়েছে — আবার চেষ্টা করুন');
  assert.deepEqual(appErrors(page), []);
  await ctx.close();
});

// The snapshot store of browser mode, read (newest first) and changed beside the app.
const snapshotEntries = async (page) => (await storeEntries(page, 'snapshots')).sort((a, b) => b.key[0] - a.key[0]);

/** Rewrites the snapshot store: every entry through `change(key, value)` → [key, value] or null. */
const rewriteSnapshots = (page, changeSource, extra = []) =>
  page.evaluate(
    ([source, extraEntries]) =>
      new Promise((resolve, reject) => {
        const change = eval(source);
        const open = indexedDB.open('TovinPlasticFactoryDB');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const tx = open.result.transaction('snapshots', 'readwrite');
          const store = tx.objectStore('snapshots');
          const keys = store.getAllKeys();
          const values = store.getAll();
          values.onsuccess = () => {
            store.clear();
            keys.result.forEach((key, i) => {
              const next = change(key, values.result[i]);
              if (next) store.put(next[1], next[0]);
            });
            for (const [key, value] of extraEntries) store.put(value, key);
          };
          tx.oncomplete = () => {
            open.result.close();
            resolve();
          };
          tx.onabort = () => reject(tx.error);
        };
      }),
    [changeSource, extra],
  );

const TWO_HOURS = 2 * 3600000;
const backdate = (page) => rewriteSnapshots(page, `(key, value) => [[key[0] - ${TWO_HOURS}, key[1]], value]`);

test('browser mode keeps snapshots in a second object store, shown and restored like the host\'s', async () => {
  const ctx = await env.browser.newContext({ timezoneId: 'Asia/Dhaka' });
  await ctx.addInitScript(() => {
    sessionStorage.setItem('tovin_plastic_session_v1', 'active');
    localStorage.setItem('tovin_plastic_account_v1', JSON.stringify({ name: 'x', mobile: '01712345678', salt: 's', hash: 'h' }));
  });
  const page = await openApp(env.browser, web.url, { context: ctx });
  await ready(page);
  const asked = [];
  page.on('dialog', (d) => {
    asked.push(d.message());
    d.accept();
  });
  await page.evaluate(() => window.openPage('settings'));
  await page.waitForFunction(() => document.querySelector('#snapshotsCard .snapshots-note')?.textContent === 'এখনো কোনো স্ন্যাপশট নেই।');
  assert.equal(
    await text(page, '#snapshotsCard .settings-head p'),
    'ডেটা বদলানোর আগের কপি এই ব্রাউজারে আপনা-আপনি রাখা হয়: শেষ ১০টি ঘণ্টার এবং এক সপ্তাহ ধরে প্রতিদিনের।',
  );
  const saveAs = async (name) => {
    await page.evaluate(() => (document.getElementById('toast').textContent = ''));
    await page.fill('#settingsForm [name="businessName"]', name);
    await page.click('#settingsForm button[type="submit"]');
    await page.waitForFunction(() => document.getElementById('toast').textContent !== '');
    assert.equal(await text(page, '#toast'), 'সেটিংস সংরক্ষণ হয়েছে');
  };
  const names = async () => (await snapshotEntries(page)).map((e) => e.value.settings.businessName);

  await saveAs('প্রথম');
  assert.deepEqual(await names(), [], 'nothing was stored before the first save');
  await saveAs('দ্বিতীয়');
  let entries = await snapshotEntries(page);
  assert.deepEqual(await names(), ['প্রথম'], 'the replaced document, kept');
  assert.equal(entries[0].key[1], Buffer.byteLength(JSON.stringify(entries[0].value)), 'its key holds its size');
  assert.ok(Math.abs(entries[0].key[0] - Date.now()) < 60000, 'and its time');
  await saveAs('তৃতীয়');
  assert.deepEqual(await names(), ['প্রথম'], 'within the hour: no second one');
  await backdate(page);
  await saveAs('চতুর্থ');
  assert.deepEqual(await names(), ['তৃতীয়', 'প্রথম']);
  await page.waitForFunction(() => document.querySelectorAll('#snapshotsCard tbody tr').length === 2);
  entries = await snapshotEntries(page);
  assert.deepEqual(
    await page.$$eval('#snapshotsCard tbody tr td:nth-child(2)', (tds) => tds.map((t) => t.textContent)),
    entries.map((e) => fileSize(e.key[1])),
  );

  // Restoring the oldest keeps the stored document first.
  await page.click(`#snapshotsCard [data-snapshot-restore="${entries[1].key.join(':')}"]`);
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'রিস্টোর সম্পন্ন');
  assert.match(asked.at(-1), /-এর স্ন্যাপশট ফিরিয়ে আনবেন\? বর্তমান ডেটার একটি স্ন্যাপশট আগে রাখা হবে।$/);
  assert.equal((await storedDoc(page)).settings.businessName, 'প্রথম');
  assert.deepEqual(await names(), ['চতুর্থ', 'তৃতীয়', 'প্রথম']);

  // Retention after the next snapshot: the newest 10 and the newest of each of the last 7 days.
  const now = Date.now();
  const old = Array.from({ length: 15 }, (_, d) => [[now - (d + 1) * 86400000 - 3600000, 2], { settings: { businessName: `দিন ${d + 1}` } }]);
  await rewriteSnapshots(page, `(key, value) => [[key[0] - ${TWO_HOURS}, key[1]], value]`, old);
  const candidates = (await snapshotEntries(page)).map((e) => e.key[0]);
  await saveAs('পঞ্চম');
  const after = (await snapshotEntries(page)).map((e) => e.key[0]);
  const taken = after.filter((t) => !candidates.includes(t));
  assert.equal(taken.length, 1);
  candidates.unshift(taken[0]);
  const keep = snapshotsToKeep(candidates, taken[0], BROWSER_RETENTION);
  assert.deepEqual(after, candidates.filter((_, i) => keep[i]));
  assert.ok(after.length < candidates.length && after.length >= 10, `${after.length} of ${candidates.length} kept`);

  // A full quota while keeping a snapshot never fails the save; a forced one that fails is asked about.
  await backdate(page);
  const full = await ctx.newPage();
  full.appErrors = [];
  const fullAsked = answerTheRest(full);
  await full.addInitScript(() => {
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (value, key) {
      if (this.name === 'snapshots') throw new DOMException('quota', 'QuotaExceededError');
      return put.call(this, value, key);
    };
  });
  await full.goto(web.url);
  await ready(full);
  await full.evaluate(() => window.openPage('settings'));
  const before = await snapshotEntries(full);
  await full.fill('#settingsForm [name="businessName"]', 'ভরা ডিস্ক');
  await full.click('#settingsForm button[type="submit"]');
  await full.waitForFunction(() => document.getElementById('toast').textContent === 'সেটিংস সংরক্ষণ হয়েছে');
  assert.equal((await storedDoc(full)).settings.businessName, 'ভরা ডিস্ক');
  assert.deepEqual(await snapshotEntries(full), before);
  await restore(full, { settings: { businessName: 'তবুও' } });
  await full.waitForFunction(() => document.getElementById('toast').textContent === 'রিস্টোর সম্পন্ন');
  assert.equal(fullAsked.length, 2);
  assert.match(fullAsked[1], /স্বয়ংক্রিয় ব্যাকআপ নেওয়া যায়নি/);
  assert.deepEqual(appErrors(page), []);
  assert.deepEqual(appErrors(full), []);
  await ctx.close();
});
