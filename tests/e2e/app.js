// Shared steps of the browser tests against the real host.
import { createHash } from 'node:crypto';
import { before, after } from 'node:test';
import { startHost, request, sessionFor, addUser, OWNER } from '../http/harness.js';
import { launchBrowser, openApp } from './browser.js';

export { startHost, launchBrowser, openApp, sessionFor, addUser, OWNER };

/** The routes a save of the state document goes to: the whole document, or a list of changes. */
export const STATE_WRITES = /\/api\/state(\/changes)?$/;

/** The host with a fresh data folder, a browser, and the app's address. */
export async function hostAndBrowser(options = {}) {
  const host = await startHost(options);
  const browser = await launchBrowser();
  return {
    host,
    browser,
    url: `http://127.0.0.1:${host.port}/`,
    // A test may put a new host in place of the first; the one in place is stopped.
    async close() {
      await browser.close();
      await this.host.stop();
    },
  };
}

/** `hostAndBrowser` for the tests of one file: started before the first, closed after the last. */
export function hostAndBrowserPerFile(options = {}) {
  const env = {};
  before(async () => {
    Object.assign(env, await hostAndBrowser(options));
  });
  after(async () => {
    await env.close?.();
  });
  return env;
}

/** Waits until start-up has drawn the dashboard. */
export async function ready(page) {
  await page.waitForSelector('#content .stat');
}

/** Fills the gate's registration form and submits it; `current` is the password of the account
 *  already stored, which replacing it asks for. */
export async function submitRegistration(page, { name = 'করিম', mobile = '01712345678', password = 'pass1234', confirm = password, current } = {}) {
  await page.click('[data-auth="register"]');
  await page.fill('#registerName', name);
  await page.fill('#registerMobile', mobile);
  await page.fill('#registerPassword', password);
  await page.fill('#registerConfirm', confirm);
  if (current !== undefined) {
    await page.waitForSelector('#registerCurrentField:not(.hidden)');
    await page.fill('#registerCurrent', current);
  }
  await page.click('#registerForm button[type="submit"], #registerForm .primary');
}

/** Registers an account through the gate and signs in with it. */
export async function registerAndSignIn(page, { name = 'করিম', mobile = '01712345678', password = 'pass1234' } = {}) {
  await submitRegistration(page, { name, mobile, password });
  await page.waitForSelector('#loginForm:not(.hidden)');
  await page.fill('#loginMobile', mobile);
  await page.fill('#loginPassword', password);
  await page.click('#loginBtn');
  await page.waitForSelector('#authGate.hidden', { state: 'attached' });
}

export const text = (page, selector) => page.locator(selector).innerText();

/** An account as the browser-mode client stores it: salted SHA-256 of the password. */
export function accountRecord({ name = 'করিম', mobile = '01712345678', password = 'pass1234', salt = 'SALT-mj1x2k3-a1b2c' } = {}) {
  const hash = createHash('sha256').update(salt + password, 'utf8').digest('hex');
  return { name, mobile, salt, hash };
}

/** A browser context whose pages are signed in to the host as `as` (by default its owner), each
 *  context with a session of its own; at the time `now` and in the time zone `timezoneId` when
 *  they are given. */
export async function signedInContext(browser, host, { viewport = { width: 1280, height: 780 }, now, timezoneId, as = OWNER } = {}) {
  const cookie = await sessionFor(host, as);
  const ctx = await browser.newContext({ viewport, acceptDownloads: true, timezoneId });
  if (now) await ctx.clock.setFixedTime(now);
  await ctx.addCookies([sessionCookie(host, cookie)]);
  return ctx;
}

/** Signs in through the gate (the page shows it) as `user`, by default the host's owner. */
export async function signInAtGate(page, user = OWNER) {
  await page.waitForSelector('#authGate:not(.hidden) #loginForm:not(.hidden)');
  await page.fill('#loginMobile', user.mobile);
  await page.fill('#loginPassword', user.password);
  await page.click('#loginBtn');
  await page.waitForSelector('#authGate.hidden', { state: 'attached' });
}

/** A Cookie header value ("plastic_session=…") as a cookie of the app's address for a context. */
export function sessionCookie(host, cookie) {
  return { name: 'plastic_session', value: cookie.split('=')[1], url: `http://127.0.0.1:${host.port}/`, httpOnly: true, sameSite: 'Strict' };
}

/** A signed-in tab on the given page of the app, with the document restored from `doc` when given;
 *  `setup(ctx)` runs before the page opens. */
export async function pageOn(env, key, { doc, now, timezoneId, setup, as } = {}) {
  if (doc !== undefined) await request(env.host, 'POST', '/api/state', { body: JSON.stringify(doc) });
  const ctx = await signedInContext(env.browser, env.host, { now, timezoneId, as });
  if (setup) await setup(ctx);
  const page = await openApp(env.browser, env.url, { context: ctx });
  await ready(page);
  await page.waitForSelector('#authGate.hidden', { state: 'attached' });
  page.on('dialog', (d) => (page.confirmAnswer === false ? d.dismiss() : d.accept()));
  await page.evaluate((k) => window.openPage(k), key);
  return page;
}

/** The values of the open dialog's named controls, in form order. */
export function formValues(page) {
  return page.$$eval('#modalBody [name]', (els) => els.map((e) => [e.name, e.value]));
}

/** The labels of the open dialog's fields, in form order. */
export function formLabels(page) {
  return page.$$eval('#modalBody .field label', (els) => els.map((e) => e.textContent));
}

/** Fills named controls of the open dialog ({name: value}); selects by option value. */
export async function fillForm(page, values) {
  for (const [name, value] of Object.entries(values)) {
    const sel = `#modalBody [name="${name}"]`;
    const tag = await page.$eval(sel, (e) => e.tagName);
    if (tag === 'SELECT') await page.selectOption(sel, String(value));
    else await page.fill(sel, String(value));
  }
}

/** Submits the open dialog and waits for it to close after a successful save. */
export async function saveForm(page) {
  await page.click('#modalForm .modalfoot .primary');
  await page.waitForFunction(() => document.getElementById('modal').classList.contains('hidden'));
}

/** The cell texts of the content's table rows (all of them: chunked tables are completed first). */
export async function tableRows(page, selector = '#content [data-records] tbody tr') {
  await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
  return page.$$eval(selector, (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
}

/** The stored document as the host holds it. */
export async function storedState(env) {
  const r = await request(env.host, 'GET', '/api/state');
  return JSON.parse(r.body.toString());
}

/** The labels of the page's action buttons, in order. */
export const actionLabels = (page) => page.$$eval('#pageActions button', (bs) => bs.map((b) => b.textContent));

/** The header texts of the page's record table. */
export const tableHeaders = (page) =>
  page.$$eval('#content [data-records] thead th', (ths) => ths.map((t) => t.textContent));

/** The [value, text] pairs of a select of the open form. */
export const selectOptions = (page, name) =>
  page.$$eval(`#modalBody [name="${name}"] option`, (os) => os.map((o) => [o.value, o.textContent]));

/** The names of the open form's full-width fields. */
export const wideFields = (page) =>
  page.$$eval('#modalBody .field', (fs) => fs.filter((f) => f.classList.contains('full')).map((f) => f.querySelector('[name]').name));

/** A selector for a row button of the record with this id, whatever characters it holds. */
export const button = (kind, id) => `#content [data-${kind}="${id.replace(/["\\]/g, '\\$&')}"]`;

/** The cell texts of the row whose buttons carry this id, or null. */
export async function rowById(page, id) {
  await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
  return page.$$eval(
    '#content [data-records] tbody tr',
    (trs, wanted) => {
      const tr = trs.find((t) => t.querySelector('[data-edit]')?.dataset.edit === wanted);
      return tr ? [...tr.cells].map((c) => c.textContent) : null;
    },
    id,
  );
}

/** Deletes through the row button with the confirmation accepted, and waits for the redraw. */
export async function deleteRow(page, id) {
  page.confirmAnswer = true;
  await page.click(button('del', id));
  await page.waitForSelector(button('del', id), { state: 'detached' });
}
