// The host's users in the browser: the owner, the accountant and the store-keeper each signed in
// (what each sees and cannot do), the activity page after a few changes, and a changed password
// ending the user's other sessions.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { seed } from '../../client/domain/seed.js';
import { request } from '../http/harness.js';
import { hostAndBrowserPerFile, pageOn, addUser, sessionFor, storedState, tableRows, fillForm, saveForm, OWNER } from './app.js';

const env = hostAndBrowserPerFile();

const ACCOUNTANT = { name: 'রহিম হিসাব', mobile: '01812345678', password: 'accounts-1', role: 'accountant' };
const STOREKEEPER = { name: 'সুমন স্টোর', mobile: '01912345678', password: 'stores-12', role: 'storekeeper' };
let people = null;
async function staff() {
  if (!people) {
    await request(env.host, 'POST', '/api/state', { body: JSON.stringify(seed()) });
    people = { accountant: await addUser(env.host, ACCOUNTANT), storekeeper: await addUser(env.host, STOREKEEPER) };
  }
  return people;
}

const navLabels = (page) => page.$$eval('#sidebar [data-page]', (els) => els.map((e) => e.dataset.page));
const visible = (page, selector) => page.$eval(selector, (el) => !el.closest('.hidden') && el.offsetParent !== null);

test('the owner sees every page and every button; the accountant no settings, activity or delete', async () => {
  await staff();
  const owner = await pageOn(env, 'sales');
  assert.deepEqual((await navLabels(owner)).slice(-2), ['settings', 'activity']);
  assert.ok((await owner.$$('#content [data-del]')).length > 0);
  assert.equal(await visible(owner, '#backupBtn'), true);
  assert.equal(await visible(owner, '#restoreInput'), false); // the input itself is hidden; its label shows
  assert.equal(await owner.$eval('#restoreInput', (i) => i.closest('label').classList.contains('hidden')), false);
  assert.equal(await owner.textContent('#profileRole'), 'মালিক');
  await owner.context().close();

  const page = await pageOn(env, 'sales', { as: ACCOUNTANT });
  const pages = await navLabels(page);
  assert.equal(pages.length, 15);
  assert.ok(!pages.includes('settings') && !pages.includes('activity'));
  assert.equal((await page.$$('#content [data-del]')).length, 0);
  assert.ok((await page.$$('#content [data-edit]')).length > 0);
  assert.equal(await visible(page, '#backupBtn'), false);
  assert.equal(await page.$eval('#restoreInput', (i) => i.closest('label').classList.contains('hidden')), true);
  assert.equal(await page.textContent('#profileRole'), 'হিসাবরক্ষক');
  assert.equal(await page.textContent('#profileName'), ACCOUNTANT.name);
  // The settings page is not there for this role, and the host refuses a delete all the same.
  await page.evaluate(() => window.openPage('settings'));
  assert.equal(await page.textContent('#pageTitle'), 'ড্যাশবোর্ড');
  const status = await page.evaluate(async () => {
    const version = (await fetch('/api/state')).headers.get('x-state-version');
    const r = await fetch('/api/state/changes', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ base: Number(version), changes: [{ op: 'remove', collection: 'sales', id: 'S-1' }] }) });
    return r.status;
  });
  assert.equal(status, 403);
  await page.context().close();
});

test('the store-keeper sees seven pages, no money anywhere, and its product edit keeps the price', async () => {
  await staff();
  const page = await pageOn(env, 'dashboard', { as: STOREKEEPER });
  assert.deepEqual(await navLabels(page), ['dashboard', 'materials', 'production', 'products', 'machines', 'quality', 'waste']);
  for (const key of ['dashboard', 'materials', 'production', 'products', 'machines', 'quality', 'waste']) {
    await page.evaluate((k) => window.openPage(k), key);
    const shown = await page.evaluate(() => document.querySelector('#content').innerText + document.querySelector('#rightSummary').innerText);
    assert.ok(!shown.includes('৳'), `${key} shows money`);
    assert.equal((await page.$$('#content [data-del]')).length, 0, key);
  }
  assert.equal(await visible(page, '[data-quick="sale"]'), false);

  // Edit the first product's name; its sale price, never shown, stays as stored.
  const before = (await storedState(env)).products[0];
  await page.evaluate(() => window.openPage('products'));
  await page.click('#content [data-edit]');
  assert.equal(await page.$('#modalBody [name="salePrice"]'), null);
  await fillForm(page, { name: 'নতুন নাম' });
  await saveForm(page);
  const after = (await storedState(env)).products.find((p) => p.id === before.id);
  assert.equal(after.name, 'নতুন নাম');
  assert.equal(after.salePrice, before.salePrice);
  await page.context().close();
});

test('the activity page lists the changes newest first, by whom, and narrows to one user', async () => {
  const { accountant } = await staff();
  // The accountant adds a customer; the owner saves the settings.
  const cookie = await sessionFor(env.host, ACCOUNTANT);
  const version = Number((await request(env.host, 'GET', '/api/state')).headers['x-state-version']);
  const r = await request(env.host, 'POST', '/api/state/changes', {
    cookie,
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ base: version, changes: [{ op: 'put', collection: 'customers', record: { id: 'C-new', name: 'নতুন ক্রেতা', phone: '', address: '', note: '' } }] }),
  });
  assert.equal(r.status, 200);
  const page = await pageOn(env, 'activity');
  await page.waitForSelector('#content [data-records] tbody tr');
  const rows = await tableRows(page);
  const customer = rows.findIndex((cells) => cells.includes('নতুন ক্রেতা'));
  assert.ok(customer >= 0, JSON.stringify(rows.slice(0, 5)));
  assert.deepEqual(rows[customer].slice(1), [ACCOUNTANT.name, 'সংরক্ষণ', 'ক্রেতা', 'নতুন ক্রেতা']);
  // Newest first: the owner's sign-in for this page came after the accountant's change.
  assert.ok(rows.slice(0, customer).some((cells) => cells[1] === OWNER.name && cells[2] === 'লগইন'));

  await page.click('#content select[data-ref="user"]');
  await page.selectOption('#content select[data-ref="user"]', accountant.id);
  const mine = await tableRows(page);
  assert.ok(mine.length >= 2 && mine.every((cells) => cells[1] === ACCOUNTANT.name));
  await page.context().close();
});

test('a changed password ends the other sessions of that user', async () => {
  await staff();
  const first = await pageOn(env, 'dashboard', { as: ACCOUNTANT });
  const second = await pageOn(env, 'dashboard', { as: ACCOUNTANT });
  await first.click('#passwordBtn');
  await first.fill('#passwordCurrent', ACCOUNTANT.password);
  await first.fill('#passwordNew', 'new-secret-1');
  await first.fill('#passwordConfirm', 'new-secret-1');
  await first.click('#passwordForm button[type="submit"]');
  await first.waitForFunction(() => document.getElementById('passwordMessage').style.color !== '');
  // The window that changed it goes on; the other one is asked to sign in again.
  await first.reload();
  await first.waitForSelector('#content .stat');
  assert.equal(await first.$eval('#authGate', (g) => g.classList.contains('hidden')), true);
  await second.reload();
  await second.waitForSelector('#loginForm:not(.hidden)');
  assert.equal(await second.$eval('#authGate', (g) => g.classList.contains('hidden')), false);
  await second.fill('#loginMobile', ACCOUNTANT.mobile);
  await second.fill('#loginPassword', 'new-secret-1');
  await second.click('#loginBtn');
  await second.waitForSelector('#content .stat');
  ACCOUNTANT.password = 'new-secret-1';
  await first.context().close();
  await second.context().close();
});

test('the owner adds a user on the settings card, changes the role, resets the password and removes the user', async () => {
  await staff();
  const page = await pageOn(env, 'settings');
  await page.waitForSelector('#usersCard [data-user-row]');
  const form = '#userAddForm';
  await page.fill(`${form} [name="name"]`, 'নতুন কর্মী');
  await page.fill(`${form} [name="mobile"]`, '01312345678');
  await page.fill(`${form} [name="password"]`, 'short');
  await page.click(`${form} button[type="submit"]`);
  assert.equal(await page.$eval(`${form} [name="password"]`, (i) => i.validity.tooShort), true);
  await page.fill(`${form} [name="password"]`, 'temporary-1');
  await page.selectOption(`${form} [name="role"]`, 'storekeeper');
  await page.click(`${form} button[type="submit"]`);
  const row = '#usersCard tr:has-text("01312345678")';
  await page.waitForSelector(row);
  const added = JSON.parse((await request(env.host, 'GET', '/api/users')).body.toString()).users.find((u) => u.mobile === '01312345678');
  assert.equal(added.role, 'storekeeper');
  assert.ok(await sessionFor(env.host, { mobile: '01312345678', password: 'temporary-1' }));

  // A number taken by another user is refused with a message.
  await page.fill(`${form} [name="name"]`, 'আবার');
  await page.fill(`${form} [name="mobile"]`, ACCOUNTANT.mobile);
  await page.fill(`${form} [name="password"]`, 'temporary-2');
  await page.click(`${form} button[type="submit"]`);
  await page.waitForFunction(() => document.querySelector('[data-user-message]').textContent === 'এই মোবাইল নম্বর অন্য ব্যবহারকারীর');

  await page.selectOption(`${row} [data-user-role]`, 'accountant');
  await page.waitForFunction(() => document.querySelector('#toast')?.textContent.includes('ভূমিকা'));
  const roleOf = async () => JSON.parse((await request(env.host, 'GET', '/api/users')).body.toString()).users.find((u) => u.mobile === '01312345678')?.role;
  assert.equal(await roleOf(), 'accountant');

  // The reset asks for the new password; the removal asks to confirm.
  page.removeAllListeners('dialog');
  page.on('dialog', (d) => d.accept(d.type() === 'prompt' ? 'reset-pass-9' : undefined));
  await page.click(`${row} [data-user-reset]`);
  await page.waitForFunction(() => document.querySelector('#toast')?.textContent.includes('রিসেট'));
  assert.ok(await sessionFor(env.host, { mobile: '01312345678', password: 'reset-pass-9' }));

  await page.click(`${row} [data-user-remove]`);
  await page.waitForSelector(row, { state: 'detached' });
  assert.equal(await roleOf(), undefined);
  await page.context().close();
});
