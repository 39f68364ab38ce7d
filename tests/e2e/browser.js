// Debian's Chromium driven by playwright-core, for the browser tests. No browser is downloaded.
import { chromium } from 'playwright-core';

export const CHROMIUM = process.env.PLASTIC_CHROMIUM || '/usr/bin/chromium';

/** The switches every headless Chromium of the tests and benchmarks starts with. */
export const CHROMIUM_FLAGS = Object.freeze([
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
]);

export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: [...CHROMIUM_FLAGS] });
}

/** A new page that fails the test on any script error or console error of the app. */
export async function openApp(browser, url, { viewport = { width: 1280, height: 780 }, context } = {}) {
  const ctx = context ?? (await browser.newContext({ viewport, acceptDownloads: true }));
  const page = await ctx.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error' && !/Failed to load resource|net::ERR/.test(m.text())) errors.push(m.text());
  });
  page.appErrors = errors;
  await page.goto(url);
  return page;
}
