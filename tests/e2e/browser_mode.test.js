// Browser mode: the same client files from a plain static server keep the document in IndexedDB
// and the account in local storage; a store that could not be read is never overwritten.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { hostAndBrowser, openApp, ready, text } from './app.js';
import { request, tempDir } from '../http/harness.js';
import { serveStatic } from './static-server.js';

const FILES = [
  'app.html', 'plastic-app.js', 'manifest.webmanifest', 'plastic-icon.svg', 'brand-icon-192.png',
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

const storedDoc = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open('TovinPlasticFactoryDB', 1);
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const get = open.result.transaction('app').objectStore('app').get('state');
          get.onsuccess = () => resolve(get.result ?? null);
          get.onerror = () => reject(get.error);
        };
      }),
  );

// Restoring asks first, naming the file; the question is accepted.
async function restore(page, doc) {
  page.once('dialog', (d) => d.accept());
  await page.setInputFiles('#restoreInput', { name: 'b.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(doc)) });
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
  await restore(broken, { settings: { businessName: 'ভুল করে লেখা' } });
  await broken.waitForFunction(() => document.getElementById('toast').classList.contains('toast-error'));
  assert.match(await text(broken, '#toast'), /ব্রাউজারের আগের ডেটা পড়া যায়নি/);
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
