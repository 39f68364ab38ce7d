// The settings page against the real host: the form, the save with its trimming and its logo
// choices, the frame that follows, failed writes, and the demo reset.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { deflateSync, crc32 } from 'node:zlib';
import { readFileSync } from 'node:fs';
import { seed } from '../../client/domain/seed.js';
import { SAVE_FAILED } from '../../client/shell/ui.js';
import { request } from '../http/harness.js';
import { hostAndBrowserPerFile, pageOn, storedState, text, STATE_WRITES, OWNER } from './app.js';

const env = hostAndBrowserPerFile();

const DEFAULT_LOGO = 'brand-logo.webp';
const SAVED = 'সেটিংস সংরক্ষণ হয়েছে';

/** A PNG of one colour, w × h pixels, RGB. */
function png(w, h) {
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([len, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr.set([8, 2, 0, 0, 0], 8); // 8 bits, RGB, deflate, no filter, no interlace
  const row = Buffer.alloc(1 + 3 * w);
  for (let x = 0; x < w; x++) row.set([40, 120, 200], 1 + 3 * x);
  const raw = Buffer.concat(Array.from({ length: h }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** Submits the settings form and waits for the toast that the save ends with. */
async function submit(page, expected = SAVED) {
  await page.evaluate(() => {
    document.getElementById('toast').textContent = '';
  });
  await page.click('#settingsForm button[type="submit"]');
  await page.waitForFunction(() => document.getElementById('toast').textContent !== '');
  assert.equal(await text(page, '#toast'), expected);
}

/** What the frame shows of the settings. */
const frame = (page) =>
  page.evaluate(() => {
    const t = (id) => document.getElementById(id).textContent;
    return {
      brandName: t('brandName'),
      brandTagline: t('brandTagline'),
      profileOwner: t('profileOwner'),
      profilePhone: t('profilePhone'),
      profilePlace: t('profilePlace'),
      authBusinessName: t('authBusinessName'),
      authBusinessTagline: t('authBusinessTagline'),
      title: document.title,
      windowTitle: t('windowTitle'),
    };
  });

/** The sources of every logo picture: brand bar, profile card, narrow sign-in header, preview. */
const logos = (page) =>
  page.$$eval('#brandLogo, #profileLogo, #mobileAuthLogo, .settings-logo-preview', (imgs) => imgs.map((i) => i.getAttribute('src')));

test('the form shows every setting; a save trims texts, keeps other keys, and the frame follows at once', async () => {
  const doc = seed();
  doc.settings.extra = 'kept';
  const page = await pageOn(env, 'settings', { doc });
  assert.equal(await text(page, '#pageActions'), '');
  assert.deepEqual(
    await page.$eval('.settings-head', (h) => [h.querySelector('h2').textContent, h.querySelector('p').textContent]),
    ['কারখানা সেটিংস', 'নাম, ঠিকানা, যোগাযোগ, লোগো ও স্টক সতর্কতা পরিবর্তন করুন।'],
  );
  assert.deepEqual(await page.$eval('.settings-logo-preview', (i) => [i.getAttribute('src'), i.alt]), [DEFAULT_LOGO, 'লোগো']);
  assert.deepEqual(
    await page.$$eval('#settingsForm .formgrid > .field', (fs) =>
      fs.map((f) => {
        const control = f.querySelector('[name]');
        return [f.querySelector('label').textContent, control.name, control.type, control.value, f.classList.contains('full')];
      }),
    ),
    [
      ['কারখানার নাম', 'businessName', 'text', 'Tovin Plastic Factory', false],
      ['ট্যাগলাইন', 'tagline', 'text', 'প্লাস্টিক কারখানার সম্পূর্ণ স্মার্ট ব্যবস্থাপনা', false],
      ['মালিকের নাম', 'owner', 'text', doc.settings.owner, false],
      ['ফোন', 'phone', 'text', doc.settings.phone, false],
      ['হোয়াটসঅ্যাপ', 'whatsapp', 'text', doc.settings.whatsapp, false],
      ['ই-মেইল', 'email', 'email', '', false],
      ['ওয়েবসাইট', 'website', 'text', doc.settings.website, false],
      ['ট্রেড লাইসেন্স', 'tradeLicense', 'text', '', false],
      // A document of today has none of the three VAT settings: they show their defaults.
      ['বিআইএন', 'bin', 'text', '', false],
      ['ভ্যাট হার (%)', 'vatRate', 'number', '0', false],
      ['স্বাক্ষরকারী (নাম ও পদবী)', 'signatory', 'text', '', true],
      ['ঠিকানা', 'address', 'text', doc.settings.address, true],
      ['Default Low Raw', 'lowRaw', 'number', '100', false],
      ['Default Low Product', 'lowProduct', 'number', '50', false],
      ['চালানের নোট', 'invoiceNote', 'textarea', doc.settings.invoiceNote, true],
      ['কারখানার লোগো', 'logoFile', 'file', '', true],
    ],
  );
  assert.deepEqual(
    await page.$eval('#settingsForm .checkline', (l) => [l.textContent, l.querySelector('input').name, l.querySelector('input').value, l.querySelector('input').checked]),
    [' ডিফল্ট প্লাস্টিক কারখানা লোগো ব্যবহার করুন', 'resetLogo', '1', false],
  );
  assert.equal(await page.$eval('input[name="logoFile"]', (i) => i.accept), 'image/*');
  assert.deepEqual(
    await page.$$eval('#settingsForm .full.actionrow button', (bs) => bs.map((b) => [b.textContent, b.className, b.type, b.id])),
    [
      ['সেটিংস সংরক্ষণ', 'primary', 'submit', ''],
      ['ডেমো ডেটা রিসেট', 'danger', 'button', 'resetBtn'],
    ],
  );

  const typed = {
    businessName: '  রূপসা প্লাস্টিক  ',
    tagline: '\tমান ও আস্থা ',
    owner: ' জামাল উদ্দিন',
    phone: '01811 222333  ',
    whatsapp: '  01811222333',
    website: ' https://rupsa.example ',
    tradeLicense: ' TL-42 ',
    bin: ' 001234567-0202 ',
    vatRate: '7.5',
    signatory: ' জামাল উদ্দিন, মালিক ',
    address: '  খুলনা  ',
    invoiceNote: '\n  ধন্যবাদ।  \n',
    email: 'owner@rupsa.example',
    lowRaw: '',
    lowProduct: '7.5',
  };
  for (const [name, value] of Object.entries(typed)) await page.fill(`#settingsForm [name="${name}"]`, value);
  await submit(page);
  const expected = {
    ...doc.settings,
    businessName: 'রূপসা প্লাস্টিক',
    tagline: 'মান ও আস্থা',
    owner: 'জামাল উদ্দিন',
    phone: '01811 222333',
    whatsapp: '01811222333',
    email: 'owner@rupsa.example',
    website: 'https://rupsa.example',
    tradeLicense: 'TL-42',
    bin: '001234567-0202',
    vatRate: 7.5,
    signatory: 'জামাল উদ্দিন, মালিক',
    address: 'খুলনা',
    invoiceNote: 'ধন্যবাদ।',
    lowRaw: 0,
    lowProduct: 7.5,
    logo: '',
    extra: 'kept',
  };
  assert.deepEqual((await storedState(env)).settings, expected);
  assert.deepEqual(await frame(page), {
    brandName: 'রূপসা প্লাস্টিক',
    brandTagline: 'মান ও আস্থা',
    profileOwner: 'মালিক: জামাল উদ্দিন',
    profilePhone: '01811 222333',
    profilePlace: 'খুলনা',
    authBusinessName: 'রূপসা প্লাস্টিক',
    authBusinessTagline: 'মান ও আস্থা',
    title: 'রূপসা প্লাস্টিক — প্লাস্টিক কারখানা ম্যানেজমেন্ট',
    windowTitle: 'রূপসা প্লাস্টিক — সেটিংস',
  });
  assert.equal(await page.inputValue('[name="businessName"]'), 'রূপসা প্লাস্টিক', 'the page is drawn again from the saved values');
  assert.equal(await page.inputValue('[name="lowRaw"]'), '0');

  // Emptied name, tagline, owner, phone and address: stored empty, the frame's fallbacks show.
  for (const name of ['businessName', 'tagline', 'owner', 'phone', 'address']) await page.fill(`[name="${name}"]`, '   ');
  await submit(page);
  const stored = (await storedState(env)).settings;
  assert.deepEqual([stored.businessName, stored.tagline, stored.owner, stored.phone, stored.address], ['', '', '', '', '']);
  assert.deepEqual(await frame(page), {
    brandName: '',
    brandTagline: 'প্লাস্টিক কারখানা ব্যবস্থাপনা',
    profileOwner: 'কারখানার মালিক',
    profilePhone: '—',
    profilePlace: '—',
    authBusinessName: '',
    authBusinessTagline: 'প্লাস্টিক কারখানা ব্যবস্থাপনা',
    title: 'Tovin Plastic Factory — প্লাস্টিক কারখানা ম্যানেজমেন্ট',
    windowTitle: 'Tovin Plastic Factory — সেটিংস',
  });

  // The browser's own check of the e-mail input blocks the save.
  await page.fill('[name="email"]', 'not an address');
  await page.fill('[name="owner"]', 'কেউ');
  assert.equal(await page.$eval('#settingsForm', (f) => f.checkValidity()), false);
  await page.click('#settingsForm button[type="submit"]');
  await page.waitForTimeout(300);
  assert.deepEqual((await storedState(env)).settings, stored);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('the logo: a big picture is scaled, a plain save keeps it, the tick empties it, a file wins over the tick', async () => {
  const page = await pageOn(env, 'settings', { doc: seed() });
  const cases = [
    { what: '2000 × 1000 picture', file: png(2000, 1000), tick: false, size: [900, 450] },
    { what: 'nothing chosen, not ticked', file: null, tick: false, keep: true },
    { what: 'ticked alone', file: null, tick: true, empty: true },
    { what: 'ticked with a 300 × 300 picture', file: png(300, 300), tick: true, size: [300, 300] },
  ];
  let previous = '';
  for (const c of cases) {
    if (c.file) await page.setInputFiles('input[name="logoFile"]', { name: 'logo.png', mimeType: 'image/png', buffer: c.file });
    if (c.tick) await page.check('input[name="resetLogo"]');
    await submit(page);
    const logo = (await storedState(env)).settings.logo;
    if (c.keep) assert.equal(logo, previous, c.what);
    if (c.empty) {
      assert.equal(logo, '', c.what);
      assert.deepEqual(await logos(page), [DEFAULT_LOGO, DEFAULT_LOGO, DEFAULT_LOGO, DEFAULT_LOGO], c.what);
    } else {
      assert.deepEqual(await logos(page), [logo, logo, logo, logo], c.what);
    }
    if (c.size) {
      assert.match(logo, /^data:image\/jpeg;base64,/, c.what);
      const size = await page.evaluate(async (url) => {
        const img = new Image();
        img.src = url;
        await img.decode();
        return [img.naturalWidth, img.naturalHeight];
      }, logo);
      assert.deepEqual(size, c.size, c.what);
    }
    // The page is drawn again: nothing stays chosen or ticked.
    assert.deepEqual(
      await page.evaluate(() => [document.querySelector('[name="logoFile"]').files.length, document.querySelector('[name="resetLogo"]').checked]),
      [0, false],
    );
    previous = logo;
  }
  await page.context().close();
});

const failWrites = (route) => (route.request().method() === 'POST' ? route.fulfill({ status: 500, body: 'no' }) : route.continue());

test('a failed write of a save or a demo reset shows in red and nothing else; the retry stores it', async () => {
  const doc = seed();
  doc.settings.businessName = 'আগের নাম';
  doc.materials = [];
  const page = await pageOn(env, 'settings', { doc });
  const storedBefore = await storedState(env);
  await page.route(STATE_WRITES, failWrites);

  await page.fill('[name="businessName"]', 'নতুন নাম');
  await submit(page, SAVE_FAILED);
  assert.equal(await page.$eval('#toast', (t) => t.classList.contains('toast-error')), true);
  assert.equal(await text(page, '#brandName'), 'আগের নাম', 'the frame is not updated');
  assert.deepEqual(await storedState(env), storedBefore);

  await page.evaluate(() => {
    document.getElementById('toast').textContent = '';
  });
  await page.click('#resetBtn');
  await page.waitForFunction(() => document.getElementById('toast').textContent !== '');
  assert.equal(await text(page, '#toast'), SAVE_FAILED);
  assert.equal(await text(page, '#brandName'), 'আগের নাম');
  assert.deepEqual(await storedState(env), storedBefore);

  // With the store back, the reset goes through.
  await page.unroute(STATE_WRITES, failWrites);
  await page.click('#resetBtn');
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'ডেমো ডেটা রিসেট হয়েছে');
  assert.equal(await page.$eval('#toast', (t) => t.classList.contains('toast-error')), false);
  assert.deepEqual(await storedState(env), seed());
  assert.equal(await text(page, '#brandName'), 'Tovin Plastic Factory');
  await page.context().close();
});

test('the demo reset asks first, then restores the demo records and keeps the user signed in', async () => {
  const doc = seed();
  doc.settings = { ...doc.settings, businessName: 'অন্য কারখানা', logo: `data:image/png;base64,${png(4, 4).toString('base64')}`, lowRaw: 5 };
  doc.materials = [];
  doc.sales = [];
  const page = await pageOn(env, 'settings', { doc });
  const users = readFileSync(env.host.docPath('users.json'), 'utf8');
  const asked = [];
  page.on('dialog', (d) => asked.push(d.message()));

  const storedBefore = await storedState(env);
  page.confirmAnswer = false;
  await page.click('#resetBtn');
  assert.deepEqual(asked, ['সব Local data মুছে ডেমো ডেটা ফেরত আনবেন?']);
  assert.deepEqual(await storedState(env), storedBefore, 'declined: nothing changes');
  assert.equal(await page.inputValue('[name="businessName"]'), 'অন্য কারখানা');

  page.confirmAnswer = true;
  await page.click('#resetBtn');
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'ডেমো ডেটা রিসেট হয়েছে');
  assert.deepEqual(await storedState(env), seed());
  assert.equal(readFileSync(env.host.docPath('users.json'), 'utf8'), users, 'the users stay');
  const log = JSON.parse((await request(env.host, 'GET', '/api/audit')).body.toString()).entries;
  assert.equal(log.find((e) => e.action === 'demo-reset')?.user.name, OWNER.name, 'the reset is in the log');
  // Still signed in, still on the settings page, now with the demo settings everywhere.
  assert.equal(await page.$eval('#authGate', (g) => g.classList.contains('hidden')), true);
  assert.equal(await page.evaluate(async () => (await fetch('/api/session')).status), 200);
  assert.equal(await text(page, '#pageTitle'), 'সেটিংস');
  assert.equal(await page.inputValue('[name="businessName"]'), 'Tovin Plastic Factory');
  assert.equal(await page.inputValue('[name="lowRaw"]'), '100');
  assert.deepEqual(await logos(page), [DEFAULT_LOGO, DEFAULT_LOGO, DEFAULT_LOGO, DEFAULT_LOGO]);
  assert.equal(await text(page, '#windowTitle'), 'Tovin Plastic Factory — সেটিংস');

  // Every page shows the demo records again.
  await page.evaluate(() => window.openPage('materials'));
  assert.deepEqual(await page.$$eval('#content tbody tr td:first-child', (tds) => tds.map((t) => t.textContent)), ['RM-PP-01', 'RM-HDPE-01', 'RM-MB-01']);
  await page.evaluate(() => window.openPage('reports'));
  assert.equal(await page.$eval('#content .stat .value', (v) => v.textContent), '৳ ৩১,৩০০');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});
