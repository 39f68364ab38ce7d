// Several people at once against the real host: a change made in one browser appears in the
// other with a notice naming who did it; a save that another person's change overtook keeps its
// dialog, names that person and shows the newer record; two new invoices never share a number;
// and a new device joins with the owner's one-time code by opening its link on the network
// address (a loopback address the host treats as one).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { seed } from '../../client/domain/seed.js';
import { hostAndBrowser, addUser, pageOn, fillForm, saveForm, button, rowById, storedState, openApp, ready, OWNER } from './app.js';
import { request } from '../http/harness.js';

const LAN = '127.0.0.2';
const RAHIM = { name: 'রহিম', mobile: '01811111111', password: 'rahim-pass-1', role: 'accountant' };

let env;
before(async () => {
  env = await hostAndBrowser({ env: { PLASTIC_LAN_TEST_ADDRESS: LAN } });
  await addUser(env.host, RAHIM);
  await request(env.host, 'POST', '/api/state', { body: JSON.stringify(seed()) });
});
after(async () => {
  await env?.close();
});

const toastText = (page) => page.locator('#toast').innerText();

test("a change in one browser appears in the other, with a notice naming who made it", async () => {
  const owner = await pageOn(env, 'expenses');
  const rahim = await pageOn(env, 'expenses', { as: RAHIM });
  const count = () => rahim.$$eval('#content [data-records] tbody tr', (trs) => trs.length);
  const before = await count();
  await owner.click('#addExpense');
  await fillForm(owner, { title: 'লাইভ পরীক্ষা', amount: '1234' });
  await saveForm(owner);
  await rahim.waitForFunction((n) => document.querySelectorAll('#content [data-records] tbody tr').length === n + 1, before);
  assert.match(await rahim.locator('#content [data-records]').innerText(), /লাইভ পরীক্ষা/);
  assert.equal(await toastText(rahim), `${OWNER.name} একটি খরচ যোগ করেছেন`);
  // The author's own page shows its save once, not twice.
  await owner.waitForTimeout(300);
  assert.equal(await owner.$$eval('#content [data-records] tbody tr', (trs) => trs.length), before + 1);
  await owner.context().close();
  await rahim.context().close();
});

test('a save overtaken by another person keeps the dialog, names them and shows the newer record', async () => {
  const owner = await pageOn(env, 'customers');
  const rahim = await pageOn(env, 'customers', { as: RAHIM });
  await owner.click(button('edit', 'C-1'));
  await rahim.click(button('edit', 'C-1'));
  await fillForm(rahim, { phone: '01799999999' });
  await saveForm(rahim);
  await fillForm(owner, { address: 'সিলেট' });
  await owner.click('#modalForm .modalfoot .primary');
  await owner.waitForSelector('#collisionNote');
  const note = await owner.locator('#collisionNote').innerText();
  assert.match(note, /অন্য কেউ এই রেকর্ড বদলেছেন — নতুন তথ্য দেখে আবার সংরক্ষণ করুন/);
  assert.match(note, /রহিম/);
  assert.match(note, /01799999999/, 'the newer record is shown');
  assert.equal(await owner.$eval('#modal', (m) => m.classList.contains('hidden')), false);
  assert.equal(await owner.inputValue('#modalBody [name="address"]'), 'সিলেট', 'what was typed stays');
  // The second try starts from the newer record and goes through.
  await saveForm(owner);
  const c1 = (await storedState(env)).customers.find((c) => c.id === 'C-1');
  assert.equal(c1.address, 'সিলেট');
  assert.equal((await rowById(rahim, 'C-1'))[2], 'সিলেট', "the other browser follows the owner's save");
  await owner.context().close();
  await rahim.context().close();
});

test('two new invoices made at the same moment never share a number: the second gets the next free one', async () => {
  const owner = await pageOn(env, 'sales');
  const rahim = await pageOn(env, 'sales', { as: RAHIM });
  const invoiceOf = (page) => page.inputValue('#modalBody [name="invoice"]');
  const newSale = async (page) => {
    await page.click('#addSale');
    await page.waitForSelector('#modalBody tr[data-line] [name="qty"]');
    await page.fill('#modalBody tr[data-line] [name="qty"]', '1');
  };
  await newSale(owner);
  await newSale(rahim);
  const proposed = await invoiceOf(owner);
  assert.equal(await invoiceOf(rahim), proposed, 'both forms propose the same number');
  await saveForm(owner);
  await rahim.click('#modalForm .modalfoot .primary');
  await rahim.waitForSelector('#collisionNote');
  assert.match(await rahim.locator('#collisionNote').innerText(), /এই চালান নম্বর অন্য কেউ নিয়েছেন — পরের খালি নম্বর দেওয়া হয়েছে, আবার সংরক্ষণ করুন/);
  const next = await invoiceOf(rahim);
  assert.notEqual(next, proposed);
  await saveForm(rahim);
  const invoices = (await storedState(env)).sales.map((x) => x.invoice);
  assert.ok(invoices.includes(proposed) && invoices.includes(next));
  assert.equal(invoices.filter((x) => x === proposed).length, 1);
  await owner.context().close();
  await rahim.context().close();
});

test('a new device joins with the code from the network card by opening its link', async () => {
  const owner = await pageOn(env, 'settings');
  await owner.waitForSelector('#networkCard #lanSwitch');
  if (!(await owner.isChecked('#lanSwitch'))) {
    await owner.click('#lanSwitch');
  }
  // The card is drawn again once the host has opened its network listener.
  await owner.waitForSelector('#networkCard .network-addresses');
  assert.match(await owner.locator('#networkCard').innerText(), new RegExp(`http://${LAN.replace(/\./g, '\\.')}:${env.host.port}/`));
  await owner.click('#pairOpen');
  await owner.fill('#pairName', 'স্টোর ফোন');
  await owner.selectOption('#pairRole', 'storekeeper');
  await owner.click('#pairForm button[type="submit"]');
  await owner.waitForSelector('#pairCode svg');
  const code = (await owner.locator('[data-pair-code]').innerText()).trim();
  assert.match(code, /^[A-HJ-NP-Z2-9]{8}$/);
  const link = await owner.$eval('#pairCode a', (a) => a.href);
  assert.equal(link, `http://${LAN}:${env.host.port}/#pair=${code}`);

  // A browser that has never signed in opens the link on the network address.
  const ctx = await env.browser.newContext({ viewport: { width: 420, height: 800 } });
  const phone = await openApp(env.browser, link, { context: ctx });
  await phone.waitForSelector('#joinForm:not(.hidden)');
  assert.equal(await phone.inputValue('#joinCode'), code);
  await phone.fill('#joinMobile', '01922222222');
  await phone.fill('#joinPassword', 'store-pass-1');
  await phone.fill('#joinConfirm', 'store-pass-1');
  await phone.click('#joinForm button[type="submit"]');
  await ready(phone);
  await phone.waitForSelector('#authGate.hidden', { state: 'attached' });
  assert.equal(await phone.locator('#profileName').innerText(), 'স্টোর ফোন');
  assert.equal(await phone.evaluate(() => location.hash), '', 'the used code leaves the address');
  // The code was single use.
  const again = await request(env.host, 'POST', '/api/pair', {
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ code, mobile: '01933333333', password: 'other-pass-1' }),
  });
  assert.equal(again.status, 403);
  await ctx.close();
  await owner.context().close();
});
