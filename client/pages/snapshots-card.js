// The settings page's card of automatic backups: the kept snapshots newest first, each with its
// local date and time, its size, and buttons to restore it or download it as a backup file.
import { IS_DESKTOP } from '../app-state.js';
import { esc } from '../esc.js';
import { tr } from '../domain/i18n.js';
import { fmtDateTime, fileSize } from '../domain/formats.js';
import { table } from '../shell/builders.js';
import { showBusy, hideBusy } from '../shell/busy.js';
import { downloadBackup, restoreDocument } from '../shell/navigation.js';
import { listSnapshots, readSnapshot } from '../data/snapshots.js';

const keptLine = () =>
  IS_DESKTOP
    ? tr(
        'ডেটা বদলানোর আগের কপি আপনা-আপনি রাখা হয়: প্রতি ঘণ্টার, এক মাস ধরে প্রতিদিনের এবং এক বছর ধরে প্রতি মাসের।',
        'A copy of the data is kept automatically before it changes: hourly, daily for a month and monthly for a year.',
      )
    : tr(
        'ডেটা বদলানোর আগের কপি এই ব্রাউজারে আপনা-আপনি রাখা হয়: শেষ ১০টি ঘণ্টার এবং এক সপ্তাহ ধরে প্রতিদিনের।',
        'A copy of the data is kept automatically in this browser before it changes: the last 10 hourly ones and daily for a week.',
      );
const unreadable = () => tr('স্ন্যাপশটটি পড়া যায়নি।', 'The snapshot could not be read.');

/** The card's empty frame, for the page's markup; `showSnapshots` fills it. */
export const SNAPSHOTS_CARD = '<section id="snapshotsCard" class="card settings snapshots"></section>';

/** The card's markup: entries newest first, or null while loading, or an Error. */
function cardMarkup(entries) {
  const note = (text) => `<p class="snapshots-note">${esc(text)}</p>`;
  let body;
  if (entries === null) body = note(tr('তালিকা আসছে…', 'Loading the list…'));
  else if (entries instanceof Error) body = note(tr('স্ন্যাপশটের তালিকা পাওয়া যায়নি।', 'The list of snapshots could not be read.'));
  else if (entries.length === 0) body = note(tr('এখনো কোনো স্ন্যাপশট নেই।', 'No snapshots yet.'));
  else {
    const restoreLabel = tr('ফিরিয়ে আনুন', 'Restore');
    const downloadLabel = tr('ডাউনলোড', 'Download');
    const total = entries.reduce((sum, e) => sum + (Number(e.bytes) || 0), 0);
    const rows = entries
      .map(
        (e) =>
          `<tr><td>${esc(fmtDateTime(e.time))}</td><td>${esc(fileSize(e.bytes))}</td><td>` +
          `<button class="secondary" type="button" data-snapshot-restore="${esc(e.id)}">${restoreLabel}</button> ` +
          `<button class="secondary" type="button" data-snapshot-download="${esc(e.id)}">${downloadLabel}</button></td></tr>`,
      )
      .join('');
    const count = entries.length;
    const size = fileSize(total);
    const summary = tr(`${count}টি স্ন্যাপশট, মোট ${size}`, `${count} snapshot${count === 1 ? '' : 's'}, ${size} in all`);
    const headers = [tr('সময়', 'Time'), tr('আকার', 'Size'), tr('অ্যাকশন', 'Actions')];
    body = note(summary) + table(headers, rows);
  }
  const title = tr('স্বয়ংক্রিয় ব্যাকআপ', 'Automatic backups');
  return `<div class="settings-head"><div><h2>${title}</h2><p>${keptLine()}</p></div></div>${body}`;
}

// One restore or download at a time: a click while one is under way is ignored.
let busy = false;

// The loading line covers reading the snapshot, which can be many megabytes.
async function readOrSay(entry) {
  await showBusy();
  let doc;
  try {
    doc = await readSnapshot(entry);
  } catch {
    doc = undefined;
  } finally {
    hideBusy();
  }
  if (doc === undefined) alert(unreadable());
  return doc;
}

async function restore(entry) {
  const when = fmtDateTime(entry.time);
  const question = tr(
    `${when}-এর স্ন্যাপশট ফিরিয়ে আনবেন? বর্তমান ডেটার একটি স্ন্যাপশট আগে রাখা হবে।`,
    `Restore the snapshot of ${when}? A snapshot of the current data is kept first.`,
  );
  if (!confirm(question)) return;
  const doc = await readOrSay(entry);
  if (doc !== undefined) await restoreDocument(doc);
}

async function download(entry) {
  const doc = await readOrSay(entry);
  if (doc === undefined) return;
  if (doc === null) {
    alert(unreadable());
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
