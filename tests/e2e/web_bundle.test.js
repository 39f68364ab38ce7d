// The browser-mode web bundle as a plain static server hands it out: the client files, the
// Windows program behind the install card, and a service worker that opens the app offline.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { launchBrowser, openApp, ready, text } from './app.js';
import { serveStatic } from './static-server.js';

const dir = process.env.PLASTIC_WEB_DIR;
const windowsExe = process.env.PLASTIC_WINDOWS_EXE;

let browser, web;
before(async () => {
  browser = await launchBrowser();
  web = await serveStatic(dir, { host: '127.0.0.2' });
});
after(async () => {
  await browser.close();
  await web?.close();
});

test('the bundle holds the client files, the service worker and the program', () => {
  const names = readdirSync(dir).filter((n) => !n.startsWith('.')).sort();
  assert.deepEqual(names, [
    'app.html', 'brand-icon-192.png', 'brand-icon-512.png', 'brand-logo.webp', 'downloads', 'login-plastic.webp',
    'manifest.webmanifest', 'plastic-app.ico', 'plastic-app.js', 'plastic-charts.js', 'plastic-icon.svg', 'plastic-qr.js', 'sw.js',
  ]);
  if (windowsExe) {
    assert.deepEqual(readFileSync(path.join(dir, 'downloads', 'TOVIN-PLASTIC-FACTORY.exe')), readFileSync(windowsExe));
  }
});

test('browser mode registers the service worker and opens offline once visited', async () => {
  const ctx = await browser.newContext();
  const page = await openApp(browser, web.url, { context: ctx });
  await ready(page);
  assert.equal(await text(page, '#footerState'), 'Browser Local Database • ১,৭২০ তৈরি পণ্য');
  // The install card links to the program on the same server.
  const href = await page.getAttribute('#desktopInstallLink', 'href');
  const program = await page.evaluate(async (h) => {
    const r = await fetch(h);
    return [r.status, (await r.arrayBuffer()).byteLength];
  }, href);
  if (existsSync(path.join(dir, 'downloads', 'TOVIN-PLASTIC-FACTORY.exe'))) {
    assert.deepEqual(program, [200, readFileSync(path.join(dir, 'downloads', 'TOVIN-PLASTIC-FACTORY.exe')).length]);
  }
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  await ready(page);
  assert.equal(await page.evaluate(() => Boolean(navigator.serviceWorker.controller)), true);

  await web.close();
  web = null;
  await page.reload();
  await ready(page);
  assert.equal(await page.$$eval('#content .stat', (s) => s.length), 8, 'the dashboard opens without the server');
  assert.deepEqual(page.appErrors.filter((e) => !/ERR_CONNECTION_REFUSED|Failed to fetch/.test(e)), []);
  await ctx.close();
});
