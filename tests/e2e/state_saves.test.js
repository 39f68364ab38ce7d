// Saves in desktop mode go to the host as lists of changes: every form save, delete and settings
// save; restore and the demo reset stay whole. The host's document and the page's stay the same;
// a list the host cannot take falls back to the whole document; a second window that saves on an
// older version a record the first one changed since gets the newer document and a short notice.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { seed } from '../../client/domain/seed.js';
import { COLLISION_NOTICE, TOO_LARGE_NOTICE } from '../../client/data/storage.js';
import { tempDir, waitFor } from '../http/harness.js';
import { hostAndBrowserPerFile, pageOn, storedState, saveForm, deleteRow, button, text, STATE_WRITES } from './app.js';

const env = hostAndBrowserPerFile();

/** The POSTs of the state document the page sends from now on, each with how it was answered
 *  once the answer has come. */
function recordWrites(page) {
  const writes = [];
  page.on('request', (req) => {
    if (req.method() !== 'POST' || !STATE_WRITES.test(req.url())) return;
    const write = { route: new URL(req.url()).pathname, version: req.headers()['x-state-version'], body: req.postData() };
    writes.push(write);
    req.response().then((res) => (write.status = res?.status()));
  });
  return writes;
}

/** The writes so far, once every one has its answer: [route, status] each. */
async function answered(writes, count) {
  assert.ok(await waitFor(() => writes.length === count && writes.every((w) => w.status !== undefined), 10000), `${writes.length} of ${count} writes answered`);
  return writes.map((w) => [w.route, w.status]);
}

/** The document in the page's memory, as its backup file holds it. */
async function memoryDocument(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#backupBtn')]);
  return JSON.parse(await readFile(await download.path(), 'utf8'));
}

/** Waits for a toast with this text. */
async function toastSays(page, message) {
  await page.waitForFunction((m) => document.getElementById('toast').textContent === m, message);
}

async function editExpense(page, id, title) {
  await page.evaluate(() => window.openPage('expenses'));
  await page.click(button('edit', id));
  await page.fill('#modalBody [name="title"]', title);
  await page.click('#modalForm .modalfoot .primary');
}

async function newExpense(page, title) {
  await page.evaluate(() => window.openPage('expenses'));
  await page.click('#addExpense');
  await page.fill('#modalBody [name="title"]', title);
  await page.fill('#modalBody [name="amount"]', '250');
  await page.click('#modalForm .modalfoot .primary');
}

const RECORD_PAGES = ['materials', 'purchases', 'production', 'products', 'machines', 'workers', 'quality', 'waste', 'sales', 'customers', 'suppliers', 'payments', 'expenses'];

test('every form save, delete and settings save goes to the host as a list of changes', async () => {
  const page = await pageOn(env, 'dashboard', { doc: seed() });
  // The page asked for the document from its head, once, while its script was still coming.
  const timings = await page.evaluate(() =>
    performance.getEntriesByType('resource').map((e) => [new URL(e.name).pathname, e.startTime, e.responseEnd]),
  );
  const stateReads = timings.filter(([p]) => p === '/api/state');
  assert.equal(stateReads.length, 1);
  const script = timings.find(([p]) => p === '/plastic-app.js');
  assert.ok(stateReads[0][1] < script[2], 'the document is asked for before the script has come');

  const writes = recordWrites(page);
  // Each page's first record through its edit form, saved as it is.
  for (const key of RECORD_PAGES) {
    await page.evaluate((k) => window.openPage(k), key);
    await page.click('#content [data-edit]');
    await saveForm(page);
  }
  await newExpense(page, 'নতুন খরচ');
  await page.waitForFunction(() => document.getElementById('modal').classList.contains('hidden'));
  const doc = seed();
  await page.evaluate(() => window.openPage('customers'));
  await deleteRow(page, doc.customers[0].id);
  await page.evaluate(() => window.openPage('settings'));
  await page.fill('[name="businessName"]', 'নতুন কারখানা');
  await page.click('#settingsForm button[type="submit"]');
  await toastSays(page, 'সেটিংস সংরক্ষণ হয়েছে');
  const routes = await answered(writes, RECORD_PAGES.length + 3);
  assert.deepEqual(routes, writes.map(() => ['/api/state/changes', 200]));
  const ops = writes.map((w) => JSON.parse(w.body).changes.map((c) => `${c.op} ${c.collection ?? ''}`).join());
  assert.deepEqual(ops, [...RECORD_PAGES.map((k) => `put ${k}`), 'put expenses', 'remove customers', 'settings ']);
  const stored = await storedState(env);
  assert.equal(stored.settings.businessName, 'নতুন কারখানা');
  assert.equal(stored.expenses[0].title, 'নতুন খরচ');
  assert.equal(stored.customers.some((c) => c.id === doc.customers[0].id), false);
  assert.deepEqual(await memoryDocument(page), stored, 'the host holds the document the page holds');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('a list the host cannot take goes whole, in place of the version the page holds', async () => {
  const page = await pageOn(env, 'expenses', { doc: seed() });
  const writes = recordWrites(page);
  let refused = 0;
  await page.route('**/api/state/changes', (route) =>
    refused++ === 0 ? route.fulfill({ status: 409, contentType: 'text/plain', body: '{"error":"unknown collection"}\n' }) : route.continue(),
  );
  await newExpense(page, 'পুরো নথি');
  await toastSays(page, 'সংরক্ষণ হয়েছে');
  assert.deepEqual(await answered(writes, 2), [['/api/state/changes', 409], ['/api/state', 200]]);
  assert.match(writes[1].version, /^\d+$/, 'the whole save names the version it replaces');
  const stored = await storedState(env);
  assert.equal(stored.expenses[0].title, 'পুরো নথি');
  assert.deepEqual(await memoryDocument(page), stored);
  // The next save is a list again.
  await newExpense(page, 'আবার তালিকা');
  await toastSays(page, 'সংরক্ষণ হয়েছে');
  assert.equal(writes[2].route, '/api/state/changes');
  await page.context().close();

  // A stored document that the load repairs goes whole first, with its repairs.
  const old = seed();
  delete old.settings.invoiceNote;
  delete old.waste;
  const repaired = await pageOn(env, 'expenses', { doc: old });
  const first = recordWrites(repaired);
  await newExpense(repaired, 'মেরামত');
  await toastSays(repaired, 'সংরক্ষণ হয়েছে');
  assert.deepEqual(await answered(first, 1), [['/api/state', 200]]);
  const now = await storedState(env);
  assert.deepEqual(now.waste, []);
  assert.equal(typeof now.settings.invoiceNote, 'string');
  await repaired.context().close();
});

test('two windows: a save on an older version goes in, unless the other changed the same record', async () => {
  const a = await pageOn(env, 'expenses', { doc: seed() });
  const b = await pageOn(env, 'expenses');
  // The second window's dialog opens before the first window saves: the others' changes wait
  // while it is open, so it saves on the older version.
  await b.click('#addExpense');
  await newExpense(a, 'প্রথম জানালা');
  await toastSays(a, 'সংরক্ষণ হয়েছে');
  await b.fill('#modalBody [name="title"]', 'দ্বিতীয় জানালা');
  await b.fill('#modalBody [name="amount"]', '250');
  await b.click('#modalForm .modalfoot .primary');
  await toastSays(b, 'সংরক্ষণ হয়েছে');
  // Another record than the first window's: it goes in beside it, and each window shows both.
  assert.deepEqual((await storedState(env)).expenses.map((x) => x.title).slice(0, 2), ['দ্বিতীয় জানালা', 'প্রথম জানালা']);
  await a.waitForFunction(() => document.querySelector('#content [data-records] tbody').textContent.includes('দ্বিতীয় জানালা'));
  assert.match(await text(b, '#content [data-records] tbody'), /প্রথম জানালা/);

  // The same record, changed by the first window while the second one's dialog was open: refused.
  const id = seed().expenses[0].id;
  await b.click(button('edit', id));
  await editExpense(a, id, 'প্রথম জানালার বদল');
  await toastSays(a, 'সংরক্ষণ হয়েছে');
  await b.fill('#modalBody [name="title"]', 'দ্বিতীয় জানালার বদল');
  await b.click('#modalForm .modalfoot .primary');
  await toastSays(b, COLLISION_NOTICE[0]);
  assert.equal(await b.$eval('#toast', (t) => t.classList.contains('toast-error')), true);
  assert.equal(await b.$eval('#modal', (m) => m.classList.contains('hidden')), false, 'the dialog stays open');
  // The dialog names who changed the record and shows it as it now stands.
  const note = await text(b, '#collisionNote');
  assert.match(note, new RegExp(COLLISION_NOTICE[0]));
  assert.match(note, /করিম/);
  assert.match(note, /প্রথম জানালার বদল/);
  assert.equal(await b.inputValue('#modalBody [name="title"]'), 'দ্বিতীয় জানালার বদল');
  // The page behind it shows the other window's change now; nothing was overwritten.
  assert.match(await text(b, '#content [data-records] tbody'), /প্রথম জানালার বদল/);
  assert.equal((await storedState(env)).expenses.find((x) => x.id === id).title, 'প্রথম জানালার বদল');

  await b.click('#modalForm .modalfoot .primary');
  await toastSays(b, 'সংরক্ষণ হয়েছে');
  const stored = await storedState(env);
  assert.equal(stored.expenses.find((x) => x.id === id).title, 'দ্বিতীয় জানালার বদল');
  assert.deepEqual(await memoryDocument(b), stored);
  assert.deepEqual(b.appErrors, []);
  await a.context().close();
  await b.context().close();
});

test('restore and the demo reset send the whole document, whatever is stored', async () => {
  const start = seed();
  start.settings.businessName = 'আগের কারখানা';
  const page = await pageOn(env, 'settings', { doc: start });
  const writes = recordWrites(page);
  await page.click('#resetBtn');
  await toastSays(page, 'ডেমো ডেটা রিসেট হয়েছে');
  assert.deepEqual(await storedState(env), seed());

  const backup = seed();
  backup.settings.businessName = 'ফেরত কারখানা';
  const file = path.join(tempDir('plastic-restore-'), 'backup.json');
  await writeFile(file, JSON.stringify(backup, null, 2));
  await page.setInputFiles('#restoreInput', file);
  await toastSays(page, 'রিস্টোর সম্পন্ন');
  assert.deepEqual(await storedState(env), backup);
  assert.deepEqual(await answered(writes, 2), [['/api/state', 200], ['/api/state', 200]]);
  assert.deepEqual(writes.map((w) => w.version), [undefined, undefined], 'whatever version is stored');

  // A document over the host's limit: the user is told so.
  await page.route('**/api/state', (route) =>
    route.request().method() === 'POST' ? route.fulfill({ status: 413, contentType: 'text/plain', body: '{"error":"too large"}\n' }) : route.continue(),
  );
  await page.click('#resetBtn');
  await toastSays(page, TOO_LARGE_NOTICE[0]);
  assert.equal(await page.$eval('#toast', (t) => t.classList.contains('toast-error')), true);
  await page.context().close();
});
