// The edit-form dialog and its save cycle, the toast, the clock, and a save that fails because the
// host is gone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync, rmSync } from 'node:fs';
import { hostAndBrowser, openApp, ready, text, signedInContext, signInAtGate, startHost } from './app.js';

let env;
const leftovers = [];
before(async () => {
  env = await hostAndBrowser();
});
after(async () => {
  await env.close();
  for (const dir of leftovers) rmSync(dir, { recursive: true, force: true });
});

async function signedInPage(options = {}) {
  const ctx = await signedInContext(env.browser, env.host, options);
  const page = await openApp(env.browser, env.url, { context: ctx });
  await ready(page);
  await page.waitForSelector('#authGate.hidden', { state: 'attached' });
  return page;
}

const isHidden = (page, sel) => page.$eval(sel, (e) => e.classList.contains('hidden'));

// Opens a dialog whose save step puts a record into `customers`.
const openCustomerDialog = (page) =>
  page.evaluate(() =>
    window.modal(
      'নতুন ক্রেতা',
      '<div class="field"><label>নাম</label><input name="name" value=""></div><div class="field"><label>পরিমাণ</label><input name="qty" type="number" step="any" value="0"></div>',
      async (fd) => {
        window.__saveId ??= 'C-test-' + Math.random().toString(36).slice(2, 7);
        await window.upsert('customers', { id: window.__saveId, name: fd.get('name'), qty: Number(fd.get('qty')) });
      },
    ),
  );

test('the dialog opens, and × or cancel close it without saving; Escape and the overlay do not', async () => {
  const page = await signedInPage();
  await openCustomerDialog(page);
  assert.equal(await isHidden(page, '#modal'), false);
  assert.equal(await text(page, '#modalTitle'), 'নতুন ক্রেতা');
  assert.equal(await page.$$eval('#modalBody > .formgrid .field', (f) => f.length), 2);
  await page.fill('#modalBody input[name="name"]', 'বাতিল হবে');
  await page.keyboard.press('Escape');
  await page.mouse.click(5, 5);
  assert.equal(await isHidden(page, '#modal'), false);
  await page.click('#modalCancel');
  assert.equal(await isHidden(page, '#modal'), true);
  await openCustomerDialog(page);
  assert.equal(await page.inputValue('#modalBody input[name="name"]'), '', 'a new dialog has its own values');
  await page.click('#modalClose');
  assert.equal(await isHidden(page, '#modal'), true);
  assert.equal(existsSync(env.host.docPath('state.json')), false, 'nothing was written');
  await page.context().close();
});

test('a save writes the document, redraws and confirms; fractions are accepted', async () => {
  const page = await signedInPage();
  await openCustomerDialog(page);
  await page.fill('#modalBody input[name="name"]', 'নতুন দোকান');
  await page.fill('#modalBody input[name="qty"]', '2.5');
  await page.click('#modalForm .modalfoot .primary');
  await page.waitForFunction(() => document.getElementById('modal').classList.contains('hidden'));
  assert.equal(await text(page, '#toast'), 'সংরক্ষণ হয়েছে');
  const stored = JSON.parse(readFileSync(env.host.docPath('state.json'), 'utf8'));
  assert.equal(stored.customers[0].name, 'নতুন দোকান');
  assert.equal(stored.customers[0].qty, 2.5);
  assert.equal(stored.customers.length, 3);
  await page.context().close();
});

test('the toast stays 1.8 s from its last call', async () => {
  const ctx = await signedInContext(env.browser, env.host);
  // Time stands still from the start; only runFor moves it.
  await ctx.clock.install({ time: new Date('2026-12-15T06:07:08Z') });
  await ctx.clock.pauseAt(new Date('2026-12-15T06:07:10Z'));
  const page = await openApp(env.browser, env.url, { context: ctx });
  await ready(page);
  await page.evaluate(() => window.toast('প্রথম'));
  await page.clock.runFor(1000);
  await page.evaluate(() => window.toast('দ্বিতীয়'));
  await page.clock.runFor(1700);
  assert.equal(await isHidden(page, '#toast'), false);
  assert.equal(await text(page, '#toast'), 'দ্বিতীয়');
  await page.clock.runFor(150);
  assert.equal(await isHidden(page, '#toast'), true);
  await ctx.close();
});

test('the clock is empty for a second, then shows the local time in Bengali digits', async () => {
  const ctx = await signedInContext(env.browser, env.host, { timezoneId: 'Asia/Dhaka' });
  await ctx.clock.install({ time: new Date('2026-12-15T06:07:08Z') });
  await ctx.clock.pauseAt(new Date('2026-12-15T06:07:08.500Z'));
  const page = await openApp(env.browser, env.url, { context: ctx });
  await ready(page);
  assert.equal(await text(page, '#clock'), '');
  await page.clock.runFor(1000);
  assert.match(await text(page, '#clock'), /^১২:০৭:০৯\s?PM$/);
  await ctx.close();
});

test('a save while the host is gone is shown, keeps the dialog, and succeeds once it is back', async () => {
  const page = await signedInPage();
  await page.evaluate(() => {
    window.__saveId = undefined;
  });
  await openCustomerDialog(page);
  await page.fill('#modalBody input[name="name"]', 'অফলাইন ক্রেতা');
  const before = existsSync(env.host.docPath('state.json')) ? readFileSync(env.host.docPath('state.json'), 'utf8') : null;

  await env.host.halt();
  await page.click('#modalForm .modalfoot .primary');
  await page.waitForFunction(() => document.getElementById('toast').classList.contains('toast-error'));
  assert.equal(await text(page, '#toast'), 'সংরক্ষণ ব্যর্থ হয়েছে — আবার চেষ্টা করুন');
  assert.equal(await page.$eval('#toast', (t) => getComputedStyle(t).backgroundColor), 'rgb(239, 68, 68)');
  assert.equal(await isHidden(page, '#modal'), false, 'the dialog stays open');
  assert.equal(await page.inputValue('#modalBody input[name="name"]'), 'অফলাইন ক্রেতা', 'with what was typed');
  assert.equal(await page.isEnabled('#modalForm .modalfoot .primary'), true);

  // The host comes back on the same port and data. Its sessions ended with it: the next try asks
  // to sign in again, over the dialog, which keeps what was typed; then it stores the record once.
  const revived = await startHost({ localAppData: env.host.data, port: env.host.port });
  try {
    await page.click('#modalForm .modalfoot .primary');
    await signInAtGate(page);
    assert.equal(await isHidden(page, '#modal'), false, 'the dialog is still open');
    assert.equal(await page.inputValue('#modalBody input[name="name"]'), 'অফলাইন ক্রেতা');
    await page.click('#modalForm .modalfoot .primary');
    await page.waitForFunction(() => document.getElementById('modal').classList.contains('hidden'));
    assert.equal(await text(page, '#toast'), 'সংরক্ষণ হয়েছে');
    const stored = JSON.parse(readFileSync(env.host.docPath('state.json'), 'utf8'));
    assert.equal(stored.customers.filter((c) => c.name === 'অফলাইন ক্রেতা').length, 1);
    assert.notEqual(JSON.stringify(stored), before);
  } finally {
    leftovers.push(env.host.root);
    env.host = revived;
  }
  await page.context().close();
});

test('a double click on save runs one save cycle', async () => {
  const page = await signedInPage();
  await page.evaluate(() => {
    window.__saves = 0;
    window.modal('দুইবার', '<div class="field"><label>x</label><input name="x"></div>', async () => {
      window.__saves++;
      await new Promise((r) => setTimeout(r, 300));
    });
  });
  await page.dblclick('#modalForm .modalfoot .primary');
  await page.waitForFunction(() => document.getElementById('modal').classList.contains('hidden'));
  assert.equal(await page.evaluate(() => window.__saves), 1);
  await page.context().close();
});
