// The settings page's automatic backups against the real host: the card, restoring a snapshot
// (the current data is kept first and comes back through another restore), downloading one, the
// snapshot before a demo reset or a restore from a file, and what happens when none can be taken.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { seed } from '../../client/domain/seed.js';
import { fileSize, fmtDate } from '../../client/domain/formats.js';
import { request, sleep } from '../http/harness.js';
import { hostAndBrowserPerFile, pageOn, storedState, text } from './app.js';

const env = hostAndBrowserPerFile();
const DHAKA = 'Asia/Dhaka';
const RESTORED = 'রিস্টোর সম্পন্ন';
const GO_ON = 'বর্তমান ডেটার স্বয়ংক্রিয় ব্যাকআপ নেওয়া যায়নি, তাই পরে তা ফিরিয়ে আনা যাবে না। তবুও এগিয়ে যাবেন?';

const folder = () => path.join(path.dirname(env.host.docPath('state.json')), 'snapshots');
const clearSnapshots = () => rmSync(folder(), { recursive: true, force: true });
const list = async () => JSON.parse((await request(env.host, 'GET', '/api/snapshots')).body.toString());
const snapshotBody = async (name) => (await request(env.host, 'GET', `/api/snapshots/${name}`)).body.toString();
const forced = async () => JSON.parse((await request(env.host, 'POST', '/api/snapshots', { body: '' })).body.toString()).name;
const save = (doc) => request(env.host, 'POST', '/api/state', { body: JSON.stringify(doc) });

async function until(check, what) {
  for (let i = 0; i < 200 && !check(); i++) await sleep(50);
  assert.ok(check(), what);
}

/** Stores `doc` and starts from no snapshots at all (the save may have kept the one before). */
async function startWith(doc) {
  await save(doc);
  const pending = () => {
    try {
      return readdirSync(folder()).some((n) => n.endsWith('.pending'));
    } catch {
      return false;
    }
  };
  await until(() => !pending(), 'the background is done');
  rmSync(folder(), { recursive: true, force: true });
}

/** A snapshot file put in place by hand, as an older run of the host would have left it. */
function placeSnapshot(name, text) {
  mkdirSync(folder(), { recursive: true });
  writeFileSync(path.join(folder(), name), gzipSync(text));
}

const named = (name) => {
  const doc = seed();
  doc.settings.businessName = name;
  return doc;
};

/** The card's rows: time, size, button labels. */
const cardRows = (page) =>
  page.$$eval('#snapshotsCard tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));

/** Records the messages of every dialog; the page's own handler answers them. */
function dialogs(page) {
  const asked = [];
  page.on('dialog', (d) => asked.push(d.message()));
  return asked;
}

async function waitToast(page, message) {
  await page.waitForFunction((m) => document.getElementById('toast').textContent === m, message);
}

test('the card lists the snapshots newest first with local time and size, in either language', async () => {
  await startWith(named('এখন'));
  placeSnapshot('state-20261214-203000.json.gz', JSON.stringify(named('আগের দিন')));
  placeSnapshot('state-20261201-060000.json.gz', JSON.stringify(named('মাসের শুরু')));
  const newest = await forced();
  const entries = await list();
  assert.deepEqual(entries.map((e) => e.name), [newest, 'state-20261214-203000.json.gz', 'state-20261201-060000.json.gz']);

  const page = await pageOn(env, 'settings', { timezoneId: DHAKA });
  await page.waitForSelector('#snapshotsCard tbody tr');
  assert.deepEqual(
    await page.$eval('#snapshotsCard .settings-head', (h) => [h.querySelector('h2').textContent, h.querySelector('p').textContent]),
    ['স্বয়ংক্রিয় ব্যাকআপ', 'ডেটা বদলানোর আগের কপি আপনা-আপনি রাখা হয়: প্রতি ঘণ্টার, এক মাস ধরে প্রতিদিনের এবং এক বছর ধরে প্রতি মাসের।'],
  );
  const total = entries.reduce((s, e) => s + e.bytes, 0);
  assert.equal(await text(page, '#snapshotsCard .snapshots-note'), `3টি স্ন্যাপশট, মোট ${fileSize(total)}`);
  assert.deepEqual(await page.$$eval('#snapshotsCard thead th', (ths) => ths.map((t) => t.textContent)), ['সময়', 'আকার', 'অ্যাকশন']);
  const buttons = 'ফিরিয়ে আনুন ডাউনলোড';
  assert.deepEqual(await cardRows(page), [
    [inDhaka(Date.parse(entries[0].time)), fileSize(entries[0].bytes), buttons],
    // 20:30 UTC on the 14th is 02:30 in Dhaka on the 15th.
    ['১৫ ডিসে, ২০২৬ ০২:৩০ AM', fileSize(entries[1].bytes), buttons],
    ['০১ ডিসে, ২০২৬ ১২:০০ PM', fileSize(entries[2].bytes), buttons],
  ]);

  await page.click('#enBtn');
  await page.waitForSelector('#snapshotsCard tbody tr');
  assert.equal(await text(page, '#snapshotsCard h2'), 'Automatic backups');
  assert.equal(await text(page, '#snapshotsCard .snapshots-note'), `3 snapshots, ${fileSize(total)} in all`);
  assert.deepEqual(await page.$$eval('#snapshotsCard thead th', (ths) => ths.map((t) => t.textContent)), ['Time', 'Size', 'Actions']);
  assert.deepEqual((await cardRows(page))[1], ['১৫ ডিসে, ২০২৬ ০২:৩০ AM', fileSize(entries[1].bytes), 'Restore Download']);
  await page.click('#bnBtn');

  clearSnapshots();
  await page.evaluate(() => window.openPage('settings'));
  await page.waitForFunction(() => document.querySelector('#snapshotsCard .snapshots-note')?.textContent === 'এখনো কোনো স্ন্যাপশট নেই।');
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

/** A moment as a page in Dhaka shows it: the date in the client's format, then the clock's time. */
function inDhaka(ms) {
  const date = new Intl.DateTimeFormat('en-CA', { timeZone: DHAKA }).format(ms);
  return `${fmtDate(date)} ${new Intl.DateTimeFormat('bn-BD', { timeZone: DHAKA, hour: '2-digit', minute: '2-digit' }).format(ms)}`;
}

test('restoring a snapshot keeps the current data first, and that copy restores it back', async () => {
  const before = named('আগের কারখানা');
  const now = named('এখনকার কারখানা');
  now.materials = [];
  await startWith(before);
  const beforeName = await forced();
  await save(now);
  const page = await pageOn(env, 'settings', { timezoneId: DHAKA });
  const asked = dialogs(page);
  const restoreButton = (name) => `#snapshotsCard [data-snapshot-restore="${name}"]`;
  await page.waitForSelector(restoreButton(beforeName));

  page.confirmAnswer = false;
  await page.click(restoreButton(beforeName));
  const when = (await cardRows(page))[0][0];
  assert.deepEqual(asked, [`${when}-এর স্ন্যাপশট ফিরিয়ে আনবেন? বর্তমান ডেটার একটি স্ন্যাপশট আগে রাখা হবে।`]);
  await page.waitForTimeout(200);
  assert.deepEqual(await storedState(env), now, 'declined: nothing changes');
  assert.equal((await list()).length, 1, 'and nothing is kept');

  page.confirmAnswer = true;
  await page.click(restoreButton(beforeName));
  await waitToast(page, RESTORED);
  assert.deepEqual(await storedState(env), before);
  assert.equal(await text(page, '#brandName'), 'আগের কারখানা');
  // The data replaced is the newest snapshot now, listed on the card drawn again.
  const entries = await list();
  assert.equal(entries.length, 2);
  assert.deepEqual(JSON.parse(await snapshotBody(entries[0].name)), now);
  await page.waitForSelector(restoreButton(entries[0].name));
  assert.equal((await cardRows(page)).length, 2);

  await page.click(restoreButton(entries[0].name));
  await page.waitForFunction(() => document.getElementById('brandName').textContent === 'এখনকার কারখানা');
  assert.deepEqual(await storedState(env), now, 'the kept copy brought it back');
  assert.equal((await list()).length, 3);
  assert.deepEqual(page.appErrors, []);
  await page.context().close();
});

test('download gives the snapshot as a backup file named by its UTC date', async () => {
  await startWith(named('ডাউনলোড'));
  const compact = JSON.stringify({ ...named('১৪ তারিখের'), extra: { kept: [1, 2] } });
  placeSnapshot('state-20261214-203000.json.gz', compact);
  const page = await pageOn(env, 'settings', { timezoneId: DHAKA });
  const button = '#snapshotsCard [data-snapshot-download="state-20261214-203000.json.gz"]';
  await page.waitForSelector(button);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  // Shown as the 15th in Dhaka; named, like every backup, by the UTC date.
  assert.equal(download.suggestedFilename(), 'plastic-factory-backup-2026-12-14.json');
  assert.equal(readFileSync(await download.path(), 'utf8'), JSON.stringify(JSON.parse(compact), null, 2));
  await waitToast(page, 'ব্যাকআপ ডাউনলোড হয়েছে');
  assert.equal(JSON.parse(readFileSync(env.host.docPath('state.json'), 'utf8')).settings.businessName, 'ডাউনলোড', 'nothing stored changes');
  await page.context().close();
});

test('the demo reset and a restore from a file keep the current data first', async () => {
  const mine = named('আমার কারখানা');
  mine.sales = [];
  await startWith(mine);
  const page = await pageOn(env, 'settings');
  const asked = dialogs(page);
  await page.click('#resetBtn');
  await waitToast(page, 'ডেমো ডেটা রিসেট হয়েছে');
  assert.deepEqual(asked, ['সব Local data মুছে ডেমো ডেটা ফেরত আনবেন?']);
  assert.deepEqual(await storedState(env), seed());
  let entries = await list();
  assert.equal(entries.length, 1);
  assert.deepEqual(JSON.parse(await snapshotBody(entries[0].name)), mine);

  const fromFile = named('ফাইল থেকে');
  await page.setInputFiles('#restoreInput', { name: 'b.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(fromFile)) });
  await waitToast(page, RESTORED);
  assert.deepEqual(await storedState(env), fromFile);
  entries = await list();
  assert.equal(entries.length, 2);
  assert.deepEqual(JSON.parse(await snapshotBody(entries[0].name)), seed());
  // A file that is no backup is refused before anything is kept.
  await page.setInputFiles('#restoreInput', { name: 'c.json', mimeType: 'application/json', buffer: Buffer.from('[1]') });
  await page.waitForFunction(() => true);
  await page.waitForTimeout(200);
  assert.equal((await list()).length, 2);
  assert.equal(asked.at(-1), 'সঠিক backup JSON নয়');
  await page.context().close();
});

test('when no snapshot can be taken the user is asked whether to go on', async () => {
  const mine = named('সাবধানে');
  await startWith(mine);
  const page = await pageOn(env, 'settings');
  const asked = dialogs(page);
  await page.route('**/api/snapshots', (route) => (route.request().method() === 'POST' ? route.fulfill({ status: 500, body: '{"error":"snapshot failed"}' }) : route.continue()));
  const restoreFile = (doc) =>
    page.setInputFiles('#restoreInput', { name: 'b.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(doc)) });

  // A restore from a file and the demo reset ask their own question first, then this one:
  // yes to the first, no to going on without a copy.
  const yesThenNo = () => {
    page.confirmAnswer = true;
    page.once('dialog', () => (page.confirmAnswer = false));
  };
  yesThenNo();
  await restoreFile(named('না'));
  await until(() => asked.length === 2, 'asked');
  assert.match(asked[0], /^"b\.json" ফাইলে/);
  assert.equal(asked[1], GO_ON);
  await page.waitForTimeout(200);
  assert.deepEqual(await storedState(env), mine, 'declined: the document stays');

  asked.length = 0;
  yesThenNo();
  await page.click('#resetBtn');
  await page.waitForTimeout(300);
  assert.deepEqual(asked, ['সব Local data মুছে ডেমো ডেটা ফেরত আনবেন?', GO_ON]);
  assert.deepEqual(await storedState(env), mine);

  page.confirmAnswer = true;
  await restoreFile(named('হ্যাঁ'));
  await waitToast(page, RESTORED);
  assert.equal((await storedState(env)).settings.businessName, 'হ্যাঁ', 'going on without a copy restores');
  await page.unroute('**/api/snapshots');
  // The save itself still kept what it replaced, by the hour rule.
  await until(() => readdirSync(folder()).every((n) => n.endsWith('.json.gz')), 'compressed');
  const entries = await list();
  assert.equal(entries.length, 1);
  assert.deepEqual(JSON.parse(await snapshotBody(entries[0].name)), mine);
  await page.context().close();
});

test('a damaged snapshot is neither restored nor downloaded', async () => {
  const mine = named('অক্ষত');
  await startWith(mine);
  mkdirSync(folder(), { recursive: true });
  writeFileSync(path.join(folder(), 'state-20261210-000000.json.gz'), 'not gzip');
  const page = await pageOn(env, 'settings');
  const asked = dialogs(page);
  await page.waitForSelector('#snapshotsCard [data-snapshot-restore]');
  await page.click('#snapshotsCard [data-snapshot-restore]');
  await until(() => asked.length === 2, 'the alert');
  assert.equal(asked[1], 'স্ন্যাপশটটি পড়া যায়নি।');
  await page.click('#snapshotsCard [data-snapshot-download]');
  await until(() => asked.length === 3, 'the alert');
  assert.equal(asked[2], 'স্ন্যাপশটটি পড়া যায়নি।');
  assert.deepEqual(await storedState(env), mine);
  assert.deepEqual(readdirSync(folder()), ['state-20261210-000000.json.gz'], 'nothing was kept for a restore that did not happen');
  assert.equal(statSync(path.join(folder(), 'state-20261210-000000.json.gz')).size, 8);
  await page.context().close();
});
