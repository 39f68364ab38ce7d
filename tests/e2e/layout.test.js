// Layout of the client page in Chromium, without the host and without the client script:
// the static frame, the sign-in gate, the two layouts and their width boundaries, and print.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.js';
import { serveStatic } from './static-server.js';

const ASSETS = fileURLToPath(new URL('../../assets/', import.meta.url));

let server;
let browser;

before(async () => {
  server = await serveStatic(ASSETS);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// The page as it loads, with the client script kept out so that only the markup is measured.
async function openPage(width, height) {
  const page = await browser.newPage({ viewport: { width, height } });
  await page.route('**/plastic-app.js', (route) => route.abort());
  await page.goto(server.url);
  await page.evaluate(() => document.fonts.ready);
  return page;
}

// What the scripts draw, in the shape they draw it: figure cards, a wide table, product cards.
const LONG = 'একটি অনেক লম্বা লেখা যা একটি ঘরে ভাঙে না';
const SAMPLE_CONTENT =
  `<div class="grid g4">${'<div class="card stat"><div class="label">বিক্রয়</div><div class="value">৳ ১২,৩৪৫</div><div class="sub">সকল বিক্রয়</div></div>'.repeat(4)}</div>` +
  `<div class="tablewrap"><table><thead><tr>${'<th>কলাম</th>'.repeat(12)}</tr></thead>` +
  `<tbody>${`<tr>${`<td>${LONG}</td>`.repeat(12)}</tr>`.repeat(30)}</tbody></table></div>` +
  `<div class="cards-list">${'<div class="stock-card"><div class="big">১২০ পিস</div></div>'.repeat(5)}</div>`;

async function showFrame(page, content = SAMPLE_CONTENT) {
  await page.evaluate((html) => {
    document.getElementById('authGate').classList.add('hidden');
    document.getElementById('content').innerHTML = html;
  }, content);
}

// Boxes, displays and scroll sizes of the frame's parts in one round trip.
function measure(page) {
  return page.evaluate(() => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    };
    const q = (s) => document.querySelector(s);
    const layout = q('.layout');
    const cols = (sel) => new Set([...q(sel).children].map((c) => Math.round(c.getBoundingClientRect().left))).size;
    const scroller = document.scrollingElement;
    return {
      window: box(q('.window')),
      layout: box(layout),
      layoutDisplay: getComputedStyle(layout).display,
      tracks: getComputedStyle(layout).gridTemplateColumns.split(' ').filter(Boolean),
      sidebar: box(q('#sidebar')),
      sidebarDisplay: getComputedStyle(q('#sidebar')).display,
      main: box(q('.main')),
      mainScrolls: q('.main').scrollHeight > q('.main').clientHeight + 1,
      rightbar: box(q('.rightbar')),
      rightbarDisplay: getComputedStyle(q('.rightbar')).display,
      pageScrolls: scroller.scrollHeight > innerHeight + 1,
      g4Columns: q('#content .g4') ? cols('#content .g4') : 0,
    };
  });
}

describe('page at load', () => {
  test('head carries the page facts in order and links the manifest and icon', async () => {
    const page = await openPage(1280, 780);
    const head = await page.evaluate(() =>
      [...document.head.children].map((el) => el.tagName.toLowerCase() +
        (el.getAttribute('name') ? `:${el.getAttribute('name')}` : '') +
        (el.getAttribute('rel') ? `:${el.getAttribute('rel')}` : '')));
    // The script after the character set asks for the document while the rest of the page loads.
    assert.deepEqual(head, ['meta', 'script', 'meta:viewport', 'meta:theme-color', 'title', 'meta:description',
      'link:canonical', 'link:icon', 'link:manifest', 'style']);
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'bn');
    assert.equal(await page.evaluate(() => document.characterSet), 'UTF-8');
    const manifest = await page.evaluate(async () => (await fetch(document.querySelector('link[rel=manifest]').href)).json());
    assert.deepEqual(Object.keys(manifest), ['name', 'short_name', 'start_url', 'scope', 'display',
      'background_color', 'theme_color', 'description', 'icons']);
    for (const icon of manifest.icons) {
      const res = await page.evaluate(async (src) => (await fetch(src)).status, icon.src);
      assert.equal(res, 200, `manifest icon ${icon.src} is served`);
    }
    await page.close();
  });

  test('the gate covers the viewport above the frame and the dialog, the toast above the gate', async () => {
    const page = await openPage(1280, 780);
    const r = await page.evaluate(() => {
      const gate = document.getElementById('authGate').getBoundingClientRect();
      const hit = (x, y) => document.elementFromPoint(x, y);
      const coveredFrame = ['#bnBtn', '#sidebar', '#content', '.rightbar']
        .every((s) => {
          const b = document.querySelector(s).getBoundingClientRect();
          return hit(b.left + 2, b.top + 2)?.closest('#authGate') !== null;
        });
      document.getElementById('modal').classList.remove('hidden');
      const modalUnderGate = hit(innerWidth / 2, innerHeight / 2)?.closest('#authGate') !== null;
      const toast = document.getElementById('toast');
      toast.textContent = 'সংরক্ষণ হয়েছে';
      toast.classList.remove('hidden');
      const t = toast.getBoundingClientRect();
      return {
        gate: [gate.left, gate.top, gate.width, gate.height],
        coveredFrame,
        modalUnderGate,
        toastOnTop: hit(t.left + t.width / 2, t.top + t.height / 2) === toast,
        toastOffsets: [innerWidth - t.right, innerHeight - t.bottom],
      };
    });
    assert.deepEqual(r.gate, [0, 0, 1280, 780]);
    assert.ok(r.coveredFrame, 'frame lies under the gate');
    assert.ok(r.modalUnderGate, 'dialog lies under the gate');
    assert.ok(r.toastOnTop, 'toast shows above the gate');
    assert.deepEqual(r.toastOffsets, [18, 42]);
    await page.close();
  });

  test('dialog, toast and registration form start hidden; the Bengali button starts active', async () => {
    const page = await openPage(1280, 780);
    const r = await page.evaluate(() => ({
      hidden: ['modal', 'toast', 'registerForm', 'restoreInput']
        .map((id) => getComputedStyle(document.getElementById(id)).display),
      bnActive: document.getElementById('bnBtn').classList.contains('active'),
      lastBrandButton: document.querySelector('.brand-actions').lastElementChild.id,
      lastBodyChild: document.body.lastElementChild.outerHTML,
    }));
    assert.deepEqual(r.hidden, ['none', 'none', 'none', 'none']);
    assert.ok(r.bnActive);
    assert.equal(r.lastBrandButton, 'logoutBtn');
    assert.equal(r.lastBodyChild, '<script src="plastic-app.js"></script>');
    await page.close();
  });

  test('a click on the restore label opens the file chooser of the hidden input', async () => {
    const page = await openPage(1280, 780);
    await showFrame(page, '');
    const [chooser] = await Promise.all([
      page.waitForEvent('filechooser', { timeout: 5000 }),
      page.click('.brand-actions label'),
    ]);
    assert.equal(await chooser.element().evaluate((el) => el.id), 'restoreInput');
    await page.close();
  });
});

describe('layout by viewport width', () => {
  test('1280 × 780: a centred window box 1180 px wide and 700 px high, three tracks', async () => {
    const page = await openPage(1280, 780);
    await showFrame(page);
    const m = await measure(page);
    assert.equal(m.window.width, 1180);
    assert.equal(m.window.height, 700);
    assert.equal(m.window.left, 50);
    assert.equal(m.window.top, 40);
    assert.deepEqual(m.tracks.map(parseFloat).filter((_, i) => i !== 1), [174, 188]);
    assert.equal(m.sidebar.width, 174);
    assert.equal(m.rightbar.width, 188);
    assert.equal(m.g4Columns, 4);
    assert.ok(m.mainScrolls, 'the page column scrolls by itself');
    assert.ok(!m.pageScrolls, 'the page itself does not scroll');
    await page.close();
  });

  // Each row: viewport, expected layout and right-hand panel.
  const cases = [
    { width: 720, height: 700, narrow: true, rightbar: false, g4: 1 },
    { width: 721, height: 700, narrow: false, rightbar: false, g4: 2 },
    { width: 1040, height: 700, narrow: false, rightbar: false, g4: 2 },
    { width: 1041, height: 700, narrow: false, rightbar: true, g4: 4 },
    { width: 1600, height: 1000, narrow: false, rightbar: true, g4: 4 },
    { width: 400, height: 800, narrow: true, rightbar: false, g4: 1 },
  ];
  for (const c of cases) {
    test(`${c.width} × ${c.height}: ${c.narrow ? 'narrow' : 'window box'}, right panel ${c.rightbar ? 'shown' : 'hidden'}`, async () => {
      const page = await openPage(c.width, c.height);
      await showFrame(page);
      const m = await measure(page);
      assert.equal(m.rightbarDisplay === 'none', !c.rightbar);
      assert.equal(m.g4Columns, c.g4);
      if (c.narrow) {
        assert.equal(m.window.width, c.width, 'full width');
        assert.equal(m.window.left, 0);
        assert.ok(m.window.height >= c.height, 'at least the viewport high');
        assert.equal(m.layoutDisplay, 'block');
        assert.equal(m.sidebarDisplay, 'flex', 'navigation is a strip');
        assert.ok(m.sidebar.bottom <= m.main.top + 0.5, 'strip above the page column');
        assert.ok(m.pageScrolls && !m.mainScrolls, 'the page scrolls as a whole');
      } else {
        const width = Math.min(1180, c.width - 28);
        const height = Math.min(700, c.height - 28);
        assert.equal(m.window.width, width);
        assert.equal(m.window.height, height);
        assert.equal(m.window.left, (c.width - width) / 2);
        assert.equal(m.window.top, (c.height - height) / 2);
        assert.equal(m.layoutDisplay, 'grid');
        assert.equal(m.tracks.length, c.rightbar ? 3 : 2);
        assert.equal(m.sidebar.width, 174);
        if (c.rightbar) {
          assert.equal(m.rightbar.width, 188);
          assert.equal(m.rightbar.right, m.layout.right);
        } else {
          assert.equal(m.main.right, m.layout.right, 'no empty track on the right');
        }
        assert.ok(m.mainScrolls && !m.pageScrolls, 'only the columns scroll');
      }
      await page.close();
    });
  }

  test('narrow: the page head sticks to the top and the footer to the bottom while the page scrolls', async () => {
    const page = await openPage(400, 800);
    await showFrame(page);
    await page.evaluate(() => window.scrollTo(0, 600));
    const r = await page.evaluate(() => ({
      head: document.querySelector('.pagehead').getBoundingClientRect().top,
      footer: document.querySelector('.footer').getBoundingClientRect().bottom,
      scrolled: scrollY,
    }));
    assert.equal(r.scrolled, 600);
    assert.equal(r.head, 0);
    assert.equal(r.footer, 800);
    await page.close();
  });
});

describe('long texts', () => {
  const cases = [
    { width: 1280, height: 780, nameLimit: 440 },
    { width: 400, height: 800, nameLimit: 220 },
  ];
  for (const c of cases) {
    test(`${c.width} px: a long business name ends in an ellipsis within ${c.nameLimit} px`, async () => {
      const page = await openPage(c.width, c.height);
      await showFrame(page, '');
      const r = await page.evaluate(() => {
        const name = document.getElementById('brandName');
        name.textContent = 'মেসার্স আব্দুল করিম অ্যান্ড সন্স প্লাস্টিক ইন্ডাস্ট্রিজ লিমিটেড, বিসিক শিল্প নগরী';
        const s = getComputedStyle(name);
        return {
          width: name.getBoundingClientRect().width,
          cut: name.scrollWidth > name.clientWidth,
          overflow: s.textOverflow,
          lines: Math.round(name.getBoundingClientRect().height / parseFloat(s.lineHeight)),
          bar: document.querySelector('.brandbar').getBoundingClientRect().right,
        };
      });
      assert.ok(r.width <= c.nameLimit, `name box ${r.width} px`);
      assert.ok(r.cut);
      assert.equal(r.overflow, 'ellipsis');
      assert.equal(r.lines, 1);
      assert.ok(r.bar <= c.width, 'brand bar stays inside the viewport');
      await page.close();
    });
  }

  test('a long phone and place are cut at 130 px in the profile card', async () => {
    const page = await openPage(1280, 780);
    await showFrame(page, '');
    const r = await page.evaluate(() => ['profilePhone', 'profilePlace'].map((id) => {
      const el = document.getElementById(id);
      el.textContent = '+880 1711-000000, +880 1811-000000 বিসিক শিল্প নগরী, খাদিমনগর, সিলেট';
      return { width: el.getBoundingClientRect().width, cut: el.scrollWidth > el.clientWidth,
        overflow: getComputedStyle(el).textOverflow };
    }));
    for (const v of r) {
      assert.ok(v.width <= 130, `value box ${v.width} px`);
      assert.ok(v.cut);
      assert.equal(v.overflow, 'ellipsis');
    }
    await page.close();
  });

  for (const width of [1280, 1000, 400]) {
    test(`${width} px: a wide table scrolls sideways inside its frame and its cells stay on one line`, async () => {
      const page = await openPage(width, 780);
      await showFrame(page);
      const r = await page.evaluate(() => {
        const wrap = document.querySelector('.tablewrap');
        const content = document.getElementById('content');
        const cell = wrap.querySelector('tbody td');
        const lineHeight = parseFloat(getComputedStyle(cell).lineHeight) || 20;
        const pad = parseFloat(getComputedStyle(cell).paddingTop) * 2;
        return {
          scrollsSideways: wrap.scrollWidth > wrap.clientWidth,
          wrapInside: wrap.getBoundingClientRect().right <= content.getBoundingClientRect().right + 0.5,
          contentFits: content.scrollWidth <= content.clientWidth,
          cellLines: (cell.getBoundingClientRect().height - pad - 1) / lineHeight,
        };
      });
      assert.ok(r.scrollsSideways);
      assert.ok(r.wrapInside, 'frame stays within the content area');
      assert.ok(r.contentFits, 'the content area does not widen');
      assert.ok(r.cellLines < 1.5, `cell holds ${r.cellLines.toFixed(2)} lines`);
      await page.close();
    });
  }
});

describe('dialog', () => {
  // Each row: viewport and the box's expected width.
  const cases = [
    { width: 1280, height: 780, boxWidth: 610, heightShare: 0.84, columns: 2 },
    { width: 721, height: 700, boxWidth: 610, heightShare: 0.84, columns: 2 },
    // Below 720 px, 95 % of the width would not fit inside the overlay's 18 px padding.
    { width: 660, height: 700, boxWidth: 660 - 36, heightShare: 0.88, columns: 1 },
    { width: 400, height: 800, boxWidth: 400 - 36, heightShare: 0.88, columns: 1 },
  ];
  for (const c of cases) {
    test(`${c.width} × ${c.height}: the box is ${c.boxWidth.toFixed(1)} px wide, centred, and scrolls within its limit`, async () => {
      const page = await openPage(c.width, c.height);
      await showFrame(page, '');
      const r = await page.evaluate(() => {
        const field = (label, full = '') => `<div class="field ${full}"><label>${label}</label><input name="x"></div>`;
        document.getElementById('modalBody').innerHTML = `<div class="formgrid">${
          field('কোড') + field('নাম') + '<div class="field"><label>ইউনিট</label><select name="u"><option>পিস</option></select></div>' +
          field('দর') + '<div class="field full"><label>নোট</label><textarea name="note"></textarea></div>'.repeat(8)}</div>`;
        document.getElementById('modal').classList.remove('hidden');
        const box = document.querySelector('.modalbox');
        const b = box.getBoundingClientRect();
        const grid = document.querySelector('#modalBody .formgrid');
        const full = grid.querySelector('.full').getBoundingClientRect();
        const first = grid.firstElementChild.getBoundingClientRect();
        return {
          width: b.width, height: b.height, left: b.left, right: innerWidth - b.right,
          scrolls: box.scrollHeight > box.clientHeight,
          columns: new Set([...grid.children].map((c) => Math.round(c.getBoundingClientRect().left))).size,
          fullSpans: Math.abs(full.width - grid.getBoundingClientRect().width) < 1,
          firstIsHalf: first.width < grid.getBoundingClientRect().width / 2,
        };
      });
      assert.ok(Math.abs(r.width - c.boxWidth) < 1, `box ${r.width} px`);
      assert.ok(Math.abs(r.left - r.right) < 1, 'centred');
      assert.ok(r.height <= c.height * c.heightShare + 0.5, `box ${r.height} px high`);
      assert.ok(r.scrolls);
      assert.equal(r.columns, c.columns);
      assert.ok(r.fullSpans, 'a full field spans the grid');
      assert.equal(r.firstIsHalf, c.columns === 2);
      await page.close();
    });
  }
});

describe('print', () => {
  test('only the content area prints, black on white', async () => {
    const page = await openPage(1280, 780);
    await page.evaluate((html) => {
      // The gate stays up: printing leaves it out all the same.
      document.getElementById('content').innerHTML = html;
      document.getElementById('pageActions').innerHTML = '<button class="primary">+ বিক্রয়</button>';
      document.getElementById('sidebar').innerHTML = '<button class="navbtn active"><span>⌂</span><span>ড্যাশবোর্ড</span></button>';
    }, `<div class="no-print notice">লুকানো</div>${SAMPLE_CONTENT}`);
    await page.emulateMedia({ media: 'print' });
    const r = await page.evaluate(() => {
      const q = (s) => document.querySelector(s);
      const cs = (s) => getComputedStyle(q(s));
      const shown = (s) => cs(s).display !== 'none' && q(s).getBoundingClientRect().height > 0;
      return {
        frameShown: ['#authGate', '.titlebar', '.brandbar', '#sidebar', '.rightbar', '.pagehead', '.footer', '.no-print']
          .filter(shown),
        contentShown: shown('#content'),
        contentPadding: cs('#content').padding,
        windowClips: ['.window', '.layout', '.main'].filter((s) => cs(s).overflow !== 'visible'),
        windowBorders: ['.window'].map((s) => [cs(s).borderTopWidth, cs(s).boxShadow]),
        body: [cs('body').backgroundColor, cs('body').color],
        card: [cs('.card').backgroundColor, cs('.card').color, cs('.card').borderTopColor, cs('.card').breakInside],
        cellColor: cs('.tablewrap td').color,
        valueColor: cs('.stat .value').color,
        pageScrollHeight: document.scrollingElement.scrollHeight,
      };
    });
    assert.deepEqual(r.frameShown, []);
    assert.ok(r.contentShown);
    assert.equal(r.contentPadding, '0px');
    assert.deepEqual(r.windowClips, []);
    assert.deepEqual(r.windowBorders, [['0px', 'none']]);
    assert.deepEqual(r.body, ['rgb(255, 255, 255)', 'rgb(0, 0, 0)']);
    assert.deepEqual(r.card, ['rgb(255, 255, 255)', 'rgb(0, 0, 0)', 'rgb(204, 204, 204)', 'avoid']);
    assert.equal(r.cellColor, 'rgb(0, 0, 0)');
    assert.equal(r.valueColor, 'rgb(0, 0, 0)');
    assert.ok(r.pageScrollHeight > 780, 'the content is not clipped to the window box');
    await page.close();
  });
});

describe('served files', () => {
  test('the manifest is two-space indented UTF-8 JSON with Bengali as characters', async () => {
    const text = await readFile(new URL('../../assets/manifest.webmanifest', import.meta.url), 'utf8');
    const parsed = JSON.parse(text);
    assert.equal(text, `${JSON.stringify(parsed, null, 2)}\n`);
    assert.ok(!/\\u[0-9a-f]{4}/i.test(text));
    assert.ok(/[\u0980-\u09ff]/.test(parsed.description));
  });
});
