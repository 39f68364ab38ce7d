// The settings page's card of automatic backups: the kept snapshots newest first, each with its
// local date and time, its size, and buttons to restore it or download it as a backup file.
import { app, IS_DESKTOP } from '../app-state.js';
import { esc } from '../esc.js';
import { fmtDateTime, fileSize } from '../formats.js';
import { table } from '../shell/builders.js';
import { downloadBackup, restoreDocument } from '../shell/navigation.js';
import { listSnapshots, readSnapshot } from '../snapshots.js';

const TEXTS = {
  bn: {
    title: 'স্বয়ংক্রিয় ব্যাকআপ',
    kept: IS_DESKTOP
      ? 'ডেটা বদলানোর আগের কপি আপনা-আপনি রাখা হয়: প্রতি ঘণ্টার, এক মাস ধরে প্রতিদিনের এবং এক বছর ধরে প্রতি মাসের।'
      : 'ডেটা বদলানোর আগের কপি এই ব্রাউজারে আপনা-আপনি রাখা হয়: শেষ ১০টি ঘণ্টার এবং এক সপ্তাহ ধরে প্রতিদিনের।',
    summary: (count, size) => `${count}টি স্ন্যাপশট, মোট ${size}`,
    loading: 'তালিকা আসছে…',
    none: 'এখনো কোনো স্ন্যাপশট নেই।',
    failed: 'স্ন্যাপশটের তালিকা পাওয়া যায়নি।',
    headers: ['সময়', 'আকার', 'অ্যাকশন'],
    restore: 'ফিরিয়ে আনুন',
    download: 'ডাউনলোড',
    confirm: (when) => `${when}-এর স্ন্যাপশট ফিরিয়ে আনবেন? বর্তমান ডেটার একটি স্ন্যাপশট আগে রাখা হবে।`,
    unreadable: 'স্ন্যাপশটটি পড়া যায়নি।',
  },
  en: {
    title: 'Automatic backups',
    kept: IS_DESKTOP
      ? 'A copy of the data is kept automatically before it changes: hourly, daily for a month and monthly for a year.'
      : 'A copy of the data is kept automatically in this browser before it changes: the last 10 hourly ones and daily for a week.',
    summary: (count, size) => `${count} snapshot${count === 1 ? '' : 's'}, ${size} in all`,
    loading: 'Loading the list…',
    none: 'No snapshots yet.',
    failed: 'The list of snapshots could not be read.',
    headers: ['Time', 'Size', 'Actions'],
    restore: 'Restore',
    download: 'Download',
    confirm: (when) => `Restore the snapshot of ${when}? A snapshot of the current data is kept first.`,
    unreadable: 'The snapshot could not be read.',
  },
};

const texts = () => TEXTS[app.lang] ?? TEXTS.bn;

/** The card's empty frame, for the page's markup; `showSnapshots` fills it. */
export const SNAPSHOTS_CARD = '<section id="snapshotsCard" class="card settings snapshots"></section>';

/** The card's markup: entries newest first, or null while loading, or an Error. */
function cardMarkup(entries) {
  const t = texts();
  let body;
  if (entries === null) body = `<p class="snapshots-note">${t.loading}</p>`;
  else if (entries instanceof Error) body = `<p class="snapshots-note">${t.failed}</p>`;
  else if (entries.length === 0) body = `<p class="snapshots-note">${t.none}</p>`;
  else {
    const total = entries.reduce((sum, e) => sum + (Number(e.bytes) || 0), 0);
    const rows = entries
      .map(
        (e) =>
          `<tr><td>${esc(fmtDateTime(e.time))}</td><td>${esc(fileSize(e.bytes))}</td><td>` +
          `<button class="secondary" type="button" data-snapshot-restore="${esc(e.id)}">${t.restore}</button> ` +
          `<button class="secondary" type="button" data-snapshot-download="${esc(e.id)}">${t.download}</button></td></tr>`,
      )
      .join('');
    body = `<p class="snapshots-note">${esc(t.summary(entries.length, fileSize(total)))}</p>${table(t.headers, rows)}`;
  }
  return `<div class="settings-head"><div><h2>${t.title}</h2><p>${t.kept}</p></div></div>${body}`;
}

// One restore or download at a time: a second click while one reads or writes waits for nothing.
let busy = false;

async function readOrSay(entry) {
  try {
    return await readSnapshot(entry);
  } catch {
    alert(texts().unreadable);
    return undefined;
  }
}

async function restore(entry) {
  if (!confirm(texts().confirm(fmtDateTime(entry.time)))) return;
  const doc = await readOrSay(entry);
  if (doc !== undefined) await restoreDocument(doc);
}

async function download(entry) {
  const doc = await readOrSay(entry);
  if (doc === undefined) return;
  if (doc === null) {
    alert(texts().unreadable);
    return;
  }
  downloadBackup(doc, new Date(entry.time).toISOString().slice(0, 10));
}

/** Lists the snapshots into the card and binds its buttons. */
export async function showSnapshots(card) {
  card.innerHTML = cardMarkup(null);
  let entries;
  try {
    entries = await listSnapshots();
  } catch (error) {
    entries = error instanceof Error ? error : new Error(String(error));
  }
  // The page may have been drawn again meanwhile; its own card is filled by its own call.
  if (!card.isConnected) return;
  card.innerHTML = cardMarkup(entries);
  card.onclick = async (event) => {
    const button = event.target.closest('[data-snapshot-restore],[data-snapshot-download]');
    if (!button || busy || entries instanceof Error) return;
    const restoring = button.hasAttribute('data-snapshot-restore');
    const id = restoring ? button.dataset.snapshotRestore : button.dataset.snapshotDownload;
    const entry = entries.find((e) => e.id === id);
    if (!entry) return;
    busy = true;
    try {
      await (restoring ? restore(entry) : download(entry));
    } finally {
      busy = false;
    }
  };
}
