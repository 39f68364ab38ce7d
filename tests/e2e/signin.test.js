// The local sign-in against the real host: registration messages, the stored account, sign-in,
// sessions per tab, sign-out, and the account that only its password can replace.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync, existsSync, rmSync } from 'node:fs';
import { hostAndBrowserPerFile, openApp, ready, text, submitRegistration } from './app.js';

const env = hostAndBrowserPerFile();

const gateHidden = (page) => page.$eval('#authGate', (g) => g.classList.contains('hidden'));

const register = (page, options) => submitRegistration(page, { name: ' করিম ', ...options });

async function signIn(page, mobile, password) {
  await page.click('[data-auth="login"]');
  await page.fill('#loginMobile', mobile);
  await page.fill('#loginPassword', password);
  await page.click('#loginBtn');
}

const message = async (page, id, expected) => {
  await page.waitForFunction(([i, e]) => document.getElementById(i).textContent === e, [id, expected]);
  return page.$eval('#' + id, (m) => getComputedStyle(m).color);
};

test('registration checks the number and passwords, stores a salted hash, then shows sign-in', async () => {
  rmSync(env.host.docPath('account.json'), { force: true });
  const page = await openApp(env.browser, env.url);
  await ready(page);
  assert.equal(await gateHidden(page), false);

  // Without an account, sign-in asks to register first.
  await signIn(page, '01712345678', 'anything');
  await message(page, 'loginMessage', 'প্রথমে Register করুন');

  const refused = [
    ['01212345678', 'pass1234', 'pass1234', 'সঠিক মোবাইল নম্বর দিন'],
    ['0171234567', 'pass1234', 'pass1234', 'সঠিক মোবাইল নম্বর দিন'],
    ['০১৭১২৩৪৫৬৭৮', 'pass1234', 'pass1234', 'সঠিক মোবাইল নম্বর দিন'],
    ['+8801712345678x', 'pass1234', 'pass1234', 'সঠিক মোবাইল নম্বর দিন'],
    ['01712345678', 'pass1234', 'pass1235', 'দুই পাসওয়ার্ড মিলছে না'],
  ];
  for (const [mobile, password, confirm, expected] of refused) {
    await register(page, { mobile, password, confirm });
    assert.equal(await message(page, 'registerMessage', expected), 'rgb(239, 68, 68)', mobile);
    assert.equal(existsSync(env.host.docPath('account.json')), false);
  }
  // The browser's own check stops a three-character password before the form's step.
  await register(page, { mobile: '01712345678', password: 'abc' });
  assert.equal(existsSync(env.host.docPath('account.json')), false);
  assert.equal(await page.$eval('#registerPassword', (i) => i.validity.tooShort || i.validity.valid === false), true);

  // Without an account the form does not ask for a current password.
  assert.equal(await page.$eval('#registerCurrentField', (f) => f.classList.contains('hidden')), true);
  for (const [mobile, current] of [['+8801712345678', undefined], ['8801712345678', 'abcd']]) {
    await register(page, { mobile, password: 'abcd', current });
    await message(page, 'registerMessage', 'Local registration সম্পন্ন।');
    // the form turns to sign-in a moment later; the next registration starts after that
    await page.waitForSelector('#loginForm:not(.hidden)', { timeout: 2000 });
  }
  await register(page, { mobile: '  01712345678 ', password: 'pass1234', current: 'abcd' });
  assert.equal(await message(page, 'registerMessage', 'Local registration সম্পন্ন।'), 'rgb(56, 189, 248)');
  await page.waitForSelector('#loginForm:not(.hidden)', { timeout: 2000 });
  assert.equal(await page.$eval('[data-auth="login"]', (t) => t.classList.contains('active')), true);
  assert.equal(await page.$eval('#registerForm', (f) => f.classList.contains('hidden')), true);

  const raw = readFileSync(env.host.docPath('account.json'), 'utf8');
  const account = JSON.parse(raw);
  assert.deepEqual(Object.keys(account), ['name', 'mobile', 'salt', 'hash']);
  assert.equal(raw, JSON.stringify(account), 'compact JSON');
  assert.equal(account.name, 'করিম');
  assert.equal(account.mobile, '01712345678');
  assert.match(account.salt, /^SALT-[0-9a-z]+-[0-9a-z]{5}$/);
  assert.equal(account.hash, createHash('sha256').update(account.salt + 'pass1234', 'utf8').digest('hex'));

  // A failure after a success shows in red again.
  await register(page, { mobile: '123', password: 'pass1234', current: 'pass1234' });
  assert.equal(await message(page, 'registerMessage', 'সঠিক মোবাইল নম্বর দিন'), 'rgb(239, 68, 68)');
  await page.context().close();
});

test('sign-in, a reload keeps the session, a new window asks again, sign-out', async () => {
  const page = await openApp(env.browser, env.url);
  await ready(page);
  // The stored account's number is filled in at start-up.
  await page.waitForFunction(() => document.getElementById('loginMobile').value === '01712345678');
  for (const [mobile, password] of [['01712345678', 'wrong'], ['+8801712345678', 'pass1234']]) {
    await signIn(page, mobile, password);
    await message(page, 'loginMessage', 'Mobile বা Password সঠিক নয়');
    assert.equal(await gateHidden(page), false);
  }
  await signIn(page, ' 01712345678 ', 'pass1234');
  await page.waitForSelector('#authGate.hidden', { state: 'attached' });
  assert.equal(await text(page, '#profileName'), 'করিম');
  assert.equal(await page.inputValue('#loginPassword'), '');

  await page.reload();
  await ready(page);
  await page.waitForSelector('#authGate.hidden', { state: 'attached' });

  const other = await openApp(env.browser, env.url);
  await ready(other);
  await other.waitForFunction(() => document.getElementById('loginMobile').value === '01712345678');
  assert.equal(await gateHidden(other), false, 'a new window starts signed out');
  await other.context().close();

  await page.click('#logoutBtn');
  assert.equal(await gateHidden(page), false);
  assert.equal(await page.inputValue('#loginMobile'), '01712345678');
  assert.equal(await page.inputValue('#loginPassword'), '');
  await page.reload();
  await ready(page);
  await page.waitForTimeout(300);
  assert.equal(await gateHidden(page), false, 'signed out for good');
  await page.context().close();
});

test('nobody at the PC can take the account over by registering without its password', async () => {
  const before = readFileSync(env.host.docPath('account.json'), 'utf8');
  const page = await openApp(env.browser, env.url);
  await ready(page);
  await page.click('[data-auth="register"]');
  await page.waitForSelector('#registerCurrentField:not(.hidden)');
  assert.equal(await text(page, '#registerCurrentField label'), 'বর্তমান পাসওয়ার্ড');

  // Left empty, the browser's own check stops the form; a wrong one is refused with a message.
  await register(page, { mobile: '01912345678', password: 'taken1' });
  assert.equal(await page.$eval('#registerCurrent', (i) => i.validity.valueMissing), true);
  for (const current of ['wrong', 'PASS1234', 'pass1234 ']) {
    await register(page, { mobile: '01912345678', password: 'taken1', current });
    assert.equal(await message(page, 'registerMessage', 'বর্তমান পাসওয়ার্ড সঠিক নয়'), 'rgb(239, 68, 68)', current);
    await page.evaluate(() => (document.getElementById('registerMessage').textContent = ''));
  }
  assert.equal(readFileSync(env.host.docPath('account.json'), 'utf8'), before, 'the account is unchanged');
  await signIn(page, '01712345678', 'pass1234');
  await page.waitForSelector('#authGate.hidden', { state: 'attached' });
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('registering again replaces the account; a session flag without an account keeps the gate', async () => {
  const page = await openApp(env.browser, env.url);
  await ready(page);
  await register(page, { mobile: '01812345678', password: 'newpass', current: 'pass1234' });
  await message(page, 'registerMessage', 'Local registration সম্পন্ন।');
  await signIn(page, '01712345678', 'pass1234');
  await message(page, 'loginMessage', 'Mobile বা Password সঠিক নয়');
  await signIn(page, '01812345678', 'newpass');
  await page.waitForSelector('#authGate.hidden', { state: 'attached' });

  // The owner's way back from a forgotten password: without account.json the form registers anew.
  rmSync(env.host.docPath('account.json'));
  await page.reload();
  await ready(page);
  await page.waitForTimeout(300);
  assert.equal(await gateHidden(page), false);
  await register(page, { mobile: '01712345678', password: 'fresh1' });
  await message(page, 'registerMessage', 'Local registration সম্পন্ন।');
  assert.equal(await page.$eval('#registerCurrentField', (f) => f.classList.contains('hidden')), false, 'asked for from now on');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});
