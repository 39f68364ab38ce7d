// The sign-in of desktop mode against the real host: the first start registers the owner (the
// number and passwords checked, the host keeping an Argon2id hash), sign-in and its messages, a
// reload that keeps the session, another browser that asks again, sign-out, and the lock after
// five wrong passwords. Browser mode's local account is tested in browser_mode.test.js.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import { hostAndBrowserPerFile, openApp, ready, text, submitRegistration } from './app.js';

const env = hostAndBrowserPerFile({ owner: false });

const gateHidden = (page) => page.$eval('#authGate', (g) => g.classList.contains('hidden'));
const register = (page, options) => submitRegistration(page, { name: ' করিম ', ...options });

async function signIn(page, mobile, password) {
  await page.fill('#loginMobile', mobile);
  await page.fill('#loginPassword', password);
  await page.click('#loginBtn');
}

const message = async (page, id, expected) => {
  await page.waitForFunction(([i, e]) => document.getElementById(i).textContent === e, [id, expected]);
  return page.$eval('#' + id, (m) => getComputedStyle(m).color);
};

async function signedOutPage() {
  const page = await openApp(env.browser, env.url);
  await page.waitForSelector('#authGate:not(.hidden) .authpane');
  return page;
}

test('the first start registers the owner, who is then signed in', async () => {
  const page = await signedOutPage();
  assert.equal(await page.$eval('[data-auth="register"]', (t) => t.classList.contains('active')), true);
  assert.equal(await page.$eval('#registerForm', (f) => f.classList.contains('hidden')), false);
  const refused = [
    ['01212345678', 'pass12345', 'pass12345', 'সঠিক মোবাইল নম্বর দিন'],
    ['০১৭১২৩৪৫৬৭৮', 'pass12345', 'pass12345', 'সঠিক মোবাইল নম্বর দিন'],
    ['01712345678', 'pass12345', 'pass12346', 'দুই পাসওয়ার্ড মিলছে না'],
  ];
  for (const [mobile, password, confirm, expected] of refused) {
    await register(page, { mobile, password, confirm });
    assert.equal(await message(page, 'registerMessage', expected), 'rgb(239, 68, 68)', mobile);
  }
  // The host keeps passwords of eight characters at least: the form asks for them.
  await register(page, { mobile: '01712345678', password: 'pass123' });
  assert.equal(await page.$eval('#registerPassword', (i) => i.validity.tooShort), true);
  assert.equal(existsSync(env.host.docPath('users.json')), false);

  await register(page, { mobile: ' 01712345678 ', password: 'pass12345' });
  await ready(page);
  assert.equal(await gateHidden(page), true);
  assert.equal(await text(page, '#profileName'), 'করিম');
  assert.equal(await text(page, '#profileRole'), 'মালিক');
  const users = JSON.parse(readFileSync(env.host.docPath('users.json'), 'utf8')).users;
  assert.deepEqual(users.map((u) => [u.name, u.mobile, u.role]), [['করিম', '01712345678', 'owner']]);
  assert.match(users[0].hash, /^\$argon2id\$/);
  assert.equal(existsSync(env.host.docPath('account.json')), false);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('sign-in, a reload keeps the session, another browser asks again, sign-out', async () => {
  const page = await signedOutPage();
  // Registration is over: the gate only signs in.
  assert.equal(await page.$eval('[data-auth="register"]', (t) => t.classList.contains('hidden')), true);
  assert.equal(await page.$eval('#loginForm', (f) => f.classList.contains('hidden')), false);
  for (const [mobile, password] of [['01712345678', 'wrong-pass'], ['+8801712345678', 'pass12345'], ['01812345678', 'pass12345']]) {
    await signIn(page, mobile, password);
    await message(page, 'loginMessage', 'Mobile বা Password সঠিক নয়');
    assert.equal(await gateHidden(page), false);
  }
  await signIn(page, ' 01712345678 ', 'pass12345');
  await ready(page);
  assert.equal(await gateHidden(page), true);
  assert.equal(await text(page, '#profileName'), 'করিম');
  assert.equal(await page.inputValue('#loginPassword'), '');

  await page.reload();
  await ready(page);
  assert.equal(await gateHidden(page), true);

  const other = await signedOutPage();
  assert.equal(await gateHidden(other), false, 'another browser starts signed out');
  await other.context().close();

  await page.click('#logoutBtn');
  await page.waitForSelector('#authGate:not(.hidden) #loginForm:not(.hidden)');
  assert.equal(await page.inputValue('#loginPassword'), '');
  await page.reload();
  await page.waitForSelector('#authGate:not(.hidden) #loginForm:not(.hidden)');
  assert.equal(await page.$$eval('#content .stat', (s) => s.length), 0, 'no records behind the gate');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('five wrong passwords lock the number for ten minutes', async () => {
  const page = await signedOutPage();
  for (let i = 0; i < 5; ++i) {
    await signIn(page, '01712345678', `wrong-${i}`);
    await message(page, 'loginMessage', 'Mobile বা Password সঠিক নয়');
    await page.evaluate(() => (document.getElementById('loginMessage').textContent = ''));
  }
  await signIn(page, '01712345678', 'pass12345');
  await message(page, 'loginMessage', 'অনেকবার ভুল হয়েছে — ১০ মিনিট পরে চেষ্টা করুন');
  assert.equal(await gateHidden(page), false);
  await page.context().close();
});
