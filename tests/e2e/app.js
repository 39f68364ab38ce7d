// Shared steps of the browser tests against the real host.
import { createHash } from 'node:crypto';
import { startHost, request } from '../http/harness.js';
import { launchBrowser, openApp } from './browser.js';

export { startHost, launchBrowser, openApp };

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

/** Waits until start-up has drawn the dashboard. */
export async function ready(page) {
  await page.waitForSelector('#content .stat');
}

/** Registers an account through the gate and signs in with it. */
export async function registerAndSignIn(page, { name = 'করিম', mobile = '01712345678', password = 'pass1234' } = {}) {
  await page.click('[data-auth="register"]');
  await page.fill('#registerName', name);
  await page.fill('#registerMobile', mobile);
  await page.fill('#registerPassword', password);
  await page.fill('#registerConfirm', password);
  await page.click('#registerForm button[type="submit"], #registerForm .primary');
  await page.waitForSelector('#loginForm:not(.hidden)');
  await page.fill('#loginMobile', mobile);
  await page.fill('#loginPassword', password);
  await page.click('#loginBtn');
  await page.waitForSelector('#authGate.hidden', { state: 'attached' });
}

export const text = (page, selector) => page.locator(selector).innerText();

/** An account as the client stores it: salted SHA-256 of the password. */
export function accountRecord({ name = 'করিম', mobile = '01712345678', password = 'pass1234', salt = 'SALT-mj1x2k3-a1b2c' } = {}) {
  const hash = createHash('sha256').update(salt + password, 'utf8').digest('hex');
  return { name, mobile, salt, hash };
}

/** Stores an account in the host and opens pages of `ctx` as an already signed-in tab. */
export async function signedInContext(browser, host, { viewport = { width: 1280, height: 780 }, now } = {}) {
  await request(host, 'POST', '/api/account', { body: JSON.stringify(accountRecord()) });
  const ctx = await browser.newContext({ viewport, acceptDownloads: true });
  if (now) await ctx.clock.setFixedTime(now);
  await ctx.addInitScript(() => sessionStorage.setItem('tovin_plastic_session_v1', 'active'));
  return ctx;
}
