// Every page of the app on the demo data passes an automatic accessibility check (axe-core, the
// rules of WCAG 2.1 levels A and AA): names of controls, contrast, structure. A page added or
// changed later is held to the same.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { readFile } from 'node:fs/promises';
import { hostAndBrowserPerFile, pageOn } from './app.js';

const env = hostAndBrowserPerFile();
const AXE = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const PAGES = ['dashboard', 'materials', 'purchases', 'production', 'products', 'machines', 'workers', 'quality', 'waste', 'sales', 'customers', 'suppliers', 'payments', 'expenses', 'reports', 'settings', 'activity'];

/** The rule breaks axe finds in the page as it stands: rule, impact and the first places. */
async function violations(page) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.addScriptTag({ content: AXE });
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] } });
    return result.violations.map((v) => ({ rule: v.id, impact: v.impact, where: v.nodes.slice(0, 3).map((n) => n.target.join(' ')) }));
  });
}

test('every page and the opened forms pass the WCAG 2.1 AA checks', async () => {
  const page = await pageOn(env, 'dashboard');
  const found = {};
  for (const key of PAGES) {
    await page.evaluate((k) => window.openPage(k), key);
    // Charts and filter choices are drawn after the first frames.
    await page.waitForTimeout(300);
    const v = await violations(page);
    if (v.length) found[key] = v;
    const add = await page.$('#pageActions button.primary');
    if (add) {
      await add.click();
      await page.waitForSelector('#modal:not(.hidden)');
      const f = await violations(page);
      if (f.length) found[`${key} form`] = f;
      await page.click('#modalCancel');
    }
  }
  for (const lang of ['en', 'bn']) {
    await page.click(lang === 'en' ? '#enBtn' : '#bnBtn');
    const v = await violations(page);
    if (v.length) found[`brand bar (${lang})`] = v;
  }
  assert.deepEqual(found, {});
});
