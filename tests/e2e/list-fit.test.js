// Lists on a common laptop screen (1280×800 and 1366×768): every list fits its frame without
// sideways scrolling even with long names, the filter bar stays one row, and the row buttons are
// compact icons that keep their names as accessible names and tooltips.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { seed } from '../../client/domain/seed.js';
import { hostAndBrowserPerFile, pageOn } from './app.js';

const env = hostAndBrowserPerFile();

const LIST_PAGES = ['materials', 'purchases', 'production', 'machines', 'workers', 'quality', 'waste', 'sales', 'customers', 'suppliers', 'payments', 'expenses', 'activity'];
const LONG = 'মেসার্স অনেক লম্বা নামের প্লাস্টিক ও পলিমার ট্রেডিং কর্পোরেশন লিমিটেড';

/** The demo data with long names where lists show them, and a BIN so that sales rows carry the
 *  VAT invoice button too. */
function longNames() {
  const doc = seed();
  doc.settings.bin = '000111222-0101';
  doc.customers[0].name = LONG;
  doc.sales[0].customer = LONG;
  doc.sales[0].product = `${LONG} বালতি`;
  doc.production[0].product = `${LONG} বালতি`;
  doc.production[0].machine = `${LONG} মেশিন`;
  doc.expenses[0].title = LONG;
  doc.expenses[0].note = LONG;
  return doc;
}

for (const [width, height] of [[1280, 800], [1366, 768]]) {
  test(`every list fits its frame at ${width}×${height}, with one row of filters and icon buttons`, async () => {
    const page = await pageOn(env, 'dashboard', { doc: longNames() });
    await page.setViewportSize({ width, height });
    for (const key of LIST_PAGES) {
      await page.evaluate((k) => window.openPage(k), key);
      await page.waitForSelector('#content [data-filter-bar]');
      const m = await page.evaluate(() => {
        const wrap = document.querySelector('#content .tablewrap');
        const bar = document.querySelector('#content [data-filter-bar]');
        let rows = 0;
        let bottom = -Infinity;
        for (const el of bar.querySelectorAll('.filter-field, .filter-check, :scope > button')) {
          const r = el.getBoundingClientRect();
          if (r.width === 0) continue;
          if (r.top >= bottom) rows++;
          bottom = Math.max(bottom, r.bottom - 2);
        }
        const buttons = [...document.querySelectorAll('#content td.row-actions button')].map((b) => ({
          name: b.textContent,
          title: b.title,
          width: b.getBoundingClientRect().width,
        }));
        return { scroll: wrap.scrollWidth, client: wrap.clientWidth, page: document.scrollingElement.scrollWidth, inner: innerWidth, rows, buttons };
      });
      assert.ok(m.scroll <= m.client, `${key}: the list is ${m.scroll} px wide in a ${m.client} px frame`);
      assert.ok(m.page <= m.inner, `${key}: the page scrolls sideways`);
      assert.equal(m.rows, 1, `${key}: the filter bar takes ${m.rows} rows`);
      for (const b of m.buttons) {
        assert.ok(b.name.trim() !== '' && b.title === b.name, `${key}: a row button without its name as tooltip (${JSON.stringify(b)})`);
        assert.ok(b.width <= 30, `${key}: the row button ${b.name} is ${b.width} px wide`);
      }
      if (key === 'sales') assert.deepEqual([...new Set(m.buttons.map((b) => b.name))], ['প্রিন্ট', 'মূসক-৬.৩', 'চালান', 'ফেরত', 'এডিট', 'ডিলিট']);
    }
    await page.context().close();
  });
}
