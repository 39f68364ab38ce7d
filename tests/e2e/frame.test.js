// The frame against the real host: restoring a backup asks first and shows the loading line, a
// large stored document shows it while it loads, and the window size and the language are
// remembered by the browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { seed } from '../../client/domain/seed.js';
import { hostAndBrowserPerFile, pageOn, storedState, text, ready } from './app.js';

const env = hostAndBrowserPerFile();

const NOW = new Date('2026-09-24T08:00:00Z');

// Records every showing and hiding of the loading line, with its text when shown.
async function watchBusy(ctx) {
  await ctx.addInitScript(() => {
    window.busyLog = [];
    // Watched from the start: the app's script may show the line before DOMContentLoaded fires.
    new MutationObserver((changes) => {
      for (const { target: el } of changes) {
        if (el.id === 'busy') window.busyLog.push(el.classList.contains('hidden') ? 'hidden' : `shown ${el.textContent}`);
      }
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ['class'] });
  });
}

test('restore names the file and what it holds, asks first, and shows the loading line', async () => {
  const page = await pageOn(env, 'sales', { doc: seed(), now: NOW });
  await page.evaluate(() => {
    window.busyLog = [];
    const el = document.getElementById('busy');
    new MutationObserver(() => window.busyLog.push(el.classList.contains('hidden') ? 'hidden' : `shown ${el.textContent}`)).observe(el, {
      attributes: true,
      attributeFilter: ['class'],
    });
  });
  const asked = [];
  page.on('dialog', (d) => asked.push(d.message()));
  const backup = { ...seed(), settings: { businessName: 'ফেরত কারখানা' } };
  backup.sales = [...backup.sales, { ...backup.sales[0], id: 'S-3', invoice: 'PL-0003' }];
  backup.purchases = backup.purchases.slice(0, 1);
  const file = { name: 'factory-2026.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(backup)) };
  const question =
    '"factory-2026.json" ফাইলে ৩টি বিক্রয়, ১টি ক্রয় ও ২টি উৎপাদন ব্যাচ আছে।\nরিস্টোর করলে এখনকার সব ডেটা এই ফাইলের ডেটা দিয়ে বদলে যাবে। রিস্টোর করবেন?';

  // Declined: nothing changes, and the same file can be chosen again.
  page.confirmAnswer = false;
  await page.setInputFiles('#restoreInput', file);
  await page.waitForFunction(() => window.busyLog.length >= 2);
  assert.deepEqual(asked, [question]);
  assert.deepEqual(await page.evaluate(() => window.busyLog), ['shown লোড হচ্ছে…', 'hidden']);
  assert.equal((await storedState(env)).settings.businessName, 'Tovin Plastic Factory');
  assert.equal(await page.inputValue('#restoreInput'), '');

  page.confirmAnswer = true;
  await page.setInputFiles('#restoreInput', file);
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'রিস্টোর সম্পন্ন');
  assert.deepEqual(asked, [question, question]);
  // The line shows while the file is read and again while it is stored and drawn (its short hiding
  // for the question falls in the same task as the showing after it).
  const log = await page.evaluate(() => window.busyLog);
  assert.deepEqual(log.slice(0, 3), ['shown লোড হচ্ছে…', 'hidden', 'shown লোড হচ্ছে…']);
  assert.equal(log.at(-1), 'hidden');
  const stored = await storedState(env);
  assert.equal(stored.settings.businessName, 'ফেরত কারখানা');
  assert.equal(stored.sales.length, 3);
  assert.equal(await text(page, '#pageTitle'), 'বিক্রয়', 'the page on show stays');
  assert.equal(await page.isVisible('#busy'), false);

  // A file that is no backup is refused without a question.
  asked.length = 0;
  await page.setInputFiles('#restoreInput', { name: 'x.json', mimeType: 'application/json', buffer: Buffer.from('[1]') });
  await page.waitForFunction((n) => window.busyLog.length >= n, log.length + 2);
  assert.deepEqual(asked, ['সঠিক backup JSON নয়']);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('a stored document over 5 MB shows the loading line until the dashboard is drawn', async () => {
  const big = seed();
  const sale = big.sales[0];
  big.sales = Array.from({ length: 26000 }, (_, i) => ({ ...sale, id: `S-${i}`, invoice: `PL-${i}`, note: 'বড় নথির একটি বিক্রয়' }));
  const cases = [
    [big, true],
    [seed(), false],
  ];
  for (const [doc, shown] of cases) {
    const body = JSON.stringify(doc);
    assert.equal(Buffer.byteLength(body) > 5 * 1024 * 1024, shown, 'the document is of the size meant');
    const page = await pageOn(env, 'dashboard', { doc, now: NOW, setup: watchBusy });
    const log = await page.evaluate(() => window.busyLog);
    assert.deepEqual(log, shown ? ['shown লোড হচ্ছে…', 'hidden'] : [], `${Buffer.byteLength(body)} bytes`);
    assert.equal(await page.isVisible('#busy'), false);
    assert.equal(await page.$$eval('#content .stat', (s) => s.length), 8);
    await page.context().close();
  }
});

const windowBox = (page) =>
  page.evaluate(() => {
    const w = document.querySelector('.window');
    const r = w.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height, radius: getComputedStyle(w).borderTopLeftRadius };
  });

test('the green dot switches to a window filling the viewport and back; it and the language are remembered', async () => {
  const page = await pageOn(env, 'dashboard', { doc: seed(), now: NOW });
  const box = await windowBox(page);
  assert.deepEqual(box, { left: 50, top: 40, width: 1180, height: 700, radius: '14px' }, 'the window box by default');

  await page.click('#windowToggle');
  assert.deepEqual(await windowBox(page), { left: 0, top: 0, width: 1280, height: 780, radius: '0px' });
  await page.click('#enBtn');
  await page.reload();
  await ready(page);
  assert.deepEqual(await windowBox(page), { left: 0, top: 0, width: 1280, height: 780, radius: '0px' }, 'remembered');
  assert.equal(await text(page, '#pageTitle'), 'Dashboard', 'the language is remembered');
  assert.equal(await page.getAttribute('#windowToggle', 'title'), 'Window box');

  // The keyboard reaches the dot as well.
  await page.focus('#windowToggle');
  await page.keyboard.press('Enter');
  assert.deepEqual(await windowBox(page), box);
  await page.click('#bnBtn');
  await page.reload();
  await ready(page);
  assert.deepEqual(await windowBox(page), box);
  assert.equal(await text(page, '#pageTitle'), 'ড্যাশবোর্ড');
  assert.equal(await page.getAttribute('#windowToggle', 'title'), 'পুরো পর্দা জুড়ে');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});
