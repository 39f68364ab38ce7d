// Where the state document lives: the host's document store in desktop mode, IndexedDB in
// browser mode. Every change ends in `persist`: in desktop mode a form save, a delete or a
// settings save goes to the host as a list of changes to the document it holds, anything else
// (restore, demo reset) as the whole document; browser mode stores the whole object.
import { app, IS_DESKTOP, currentRole } from '../app-state.js';
import { mayManage } from '../domain/roles.js';
import { normalize, isNormal, isStoredDocument, documentText } from '../domain/document.js';
import { tr } from '../domain/i18n.js';
import { seed } from '../domain/seed.js';
import { SNAPSHOT_STORE, keepInBrowser } from './web-snapshots.js';
import { followChanges } from './kept.js';
import { ChangeFollower } from '../domain/change-follower.js';
import { applyChanges, changeSummary } from '../domain/apply-changes.js';

const DB_NAME = 'TovinPlasticFactoryDB';
const STORE = 'app';
const KEY = 'state';
// Version 2 added the snapshot store beside the document's.
const DB_VERSION = 2;

/** Where browser mode keeps the document. */
export const DOCUMENT_PLACE = Object.freeze({ store: STORE, key: KEY });

/** A stored document larger than this shows the loading line while it is read and drawn. */
export const LARGE_DOCUMENT = 5 * 1024 * 1024;
/** Browser mode cannot tell the size before the read: a read slower than this counts as large. */
const SLOW_READ_MS = 250;

/** A request to the host: the answer parsed as JSON when it parses, else its text. `onLarge` is
 *  awaited before the body is read when the answer is larger than `LARGE_DOCUMENT`. */
export async function api(path, options = {}) {
  const { onLarge, ...init } = options;
  const res = await fetch(path, { cache: 'no-store', ...init });
  if (!res.ok) throw serviceError(res.status);
  return readAnswer(res, onLarge);
}

function serviceError(status) {
  // The session has ended (expired, signed out elsewhere, a changed password): sign in again.
  if (status === 401 && IS_DESKTOP) onSessionEnded();
  return Object.assign(new Error('Local app service error ' + status), { status });
}

// Called when the host answers that nobody is signed in; set by the sign-in.
let onSessionEnded = () => {};
export function setSessionEnded(fn) {
  onSessionEnded = fn;
}

/** An error whose message is for the user, in the language of the page. */
function noticeError(bn, en, extra = {}) {
  return Object.assign(new Error(tr(bn, en)), { forUser: true, ...extra });
}

/** The body of an answer, parsed as JSON when it parses, else its text. */
async function readAnswer(res, onLarge) {
  // A compressed answer tells the document's own size apart.
  const size = Number(res.headers.get('x-document-length') ?? res.headers.get('content-length'));
  if (onLarge && size > LARGE_DOCUMENT) await onLarge();
  // Decoding the bytes ourselves is markedly faster than res.text() on a document of many MB.
  const text = new TextDecoder().decode(await res.arrayBuffer());
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

// A save that the host answered with a server error, or did not answer at all, is sent once more
// after this wait: another program holding the file, or the host starting again, passes in moments.
const SAVE_RETRY_WAIT_MS = 700;

/** POSTs to the host; once more after a short wait when the first try got a server error (5xx)
 *  or no answer. The answer as it came, whatever its status below 500. */
async function postToHost(path, body, headers = {}) {
  const send = () =>
    fetch(path, { method: 'POST', cache: 'no-store', headers: { 'Content-Type': 'application/json', ...headers }, body });
  let res;
  try {
    res = await send();
  } catch {
    res = null;
  }
  if (!res || res.status >= 500) {
    await new Promise((resolve) => setTimeout(resolve, SAVE_RETRY_WAIT_MS));
    res = await send();
  }
  return res;
}

/** Sends a whole document to the host with POST, with the retry of `postToHost`. */
export async function apiSave(path, body) {
  const res = await postToHost(path, body);
  if (!res.ok) throw serviceError(res.status);
  return readAnswer(res);
}

export function openDB() {
  return new Promise((resolve, reject) => {
    if (typeof indexedDB === 'undefined' || !indexedDB) {
      reject(new Error('IndexedDB unavailable'));
      return;
    }
    let req;
    try {
      req = indexedDB.open(DB_NAME, DB_VERSION);
    } catch (e) {
      reject(e);
      return;
    }
    req.onupgradeneeded = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains(STORE)) db.createObjectStore(STORE);
      if (!db.objectStoreNames.contains(SNAPSHOT_STORE)) db.createObjectStore(SNAPSHOT_STORE);
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error || new Error('IndexedDB open failed'));
    req.onblocked = () => reject(new Error('IndexedDB blocked'));
  });
}

// Browser mode tells a store that could not be read from an empty one: while the stored document
// is unknown, no save may replace it.
let webReadFailed = false;

/** The stored value and whether it could be read at all. */
async function webRead() {
  let db;
  try {
    db = await openDB();
  } catch (e) {
    // No IndexedDB at all: nothing can have been stored, so nothing is at risk.
    return { ok: e?.message === 'IndexedDB unavailable', value: null };
  }
  try {
    const value = await new Promise((resolve, reject) => {
      const tx = db.transaction(STORE, 'readonly');
      const req = tx.objectStore(STORE).get(KEY);
      req.onsuccess = () => resolve(req.result ?? null);
      req.onerror = () => reject(req.error);
      tx.onabort = () => reject(tx.error || new Error('IndexedDB read aborted'));
    });
    return { ok: true, value };
  } catch {
    return { ok: false, value: null };
  } finally {
    db.close();
  }
}

/** The value stored under `state`, or null (a failed read gives null too). */
export async function webLoad({ onLarge } = {}) {
  const slow = onLarge ? setTimeout(onLarge, SLOW_READ_MS) : undefined;
  const { ok, value } = await webRead();
  clearTimeout(slow);
  webReadFailed = !ok;
  return value;
}

export async function webSave(doc) {
  if (webReadFailed) {
    // Look again: the store may have become readable, and if it is empty it is safe to write.
    const again = await webRead();
    if (!again.ok || again.value !== null) throw new Error(STORE_UNREADABLE);
    webReadFailed = false;
  }
  const db = await openDB();
  try {
    // The document about to be replaced, once an hour; a failure (a full quota) never stops the save.
    await keepInBrowser(db, DOCUMENT_PLACE).catch(() => {});
    await new Promise((resolve, reject) => {
      const tx = db.transaction(STORE, 'readwrite');
      tx.objectStore(STORE).put(doc, KEY);
      tx.oncomplete = () => resolve(true);
      tx.onerror = () => reject(tx.error || new Error('IndexedDB write failed'));
      tx.onabort = () => reject(tx.error || new Error('IndexedDB write aborted'));
    });
  } finally {
    db.close();
  }
  return true;
}

export const STORE_UNREADABLE = 'ব্রাউজারের আগের ডেটা পড়া যায়নি — তা মুছে না যেতে নতুন সংরক্ষণ বন্ধ আছে';

/** The stored document; `onLarge` runs when it turns out large, before the bulk of the read. */
export function storageRead({ onLarge } = {}) {
  return IS_DESKTOP ? hostRead({ onLarge }) : webLoad({ onLarge });
}

// Desktop mode: whether the next save has to send the whole document (the host has none, or not
// the one in memory: a repaired one, or one a failed save left behind).
let wholeSaveDue = true;

// Called after others' changes came in and the document in memory took them; set by the frame.
let onLive = () => {};
export function setLive(fn) {
  onLive = fn;
}

/** Desktop mode: the version of the host's document that the one in memory holds every change
 *  up to, as the host numbers them (X-State-Version); the others' changes that the event socket
 *  brings are applied through it. */
export const follower = new ChangeFollower({
  apply: (message) => {
    const has = (key, id) => Array.isArray(app.state[key]) && app.state[key].some((r) => r && r.id === id);
    message.summary = changeSummary(message.changes ?? [], has);
    applyChanges(app.state, message.changes ?? []);
    followChanges(message.changes ?? []);
  },
  reload: async () => {
    const doc = await hostRead();
    app.state = normalize(isStoredDocument(doc) ? doc : seed(), seed());
    return follower.seen;
  },
  since: (version) => api(`/api/state/changes?since=${version}`),
  drawn: (messages, loaded) => onLive(messages, loaded),
});
const hostVersion = () => (follower.seen === null ? null : String(follower.seen));

/** The host's document and its version. The page's head asks for it before the script runs. */
async function hostRead({ onLarge } = {}) {
  const early = typeof window !== 'undefined' ? window.plasticStateRequest : undefined;
  if (early) window.plasticStateRequest = undefined;
  // The page's early request may have gone out before the sign-in: then it is asked again.
  const first = early && (await early.catch(() => null));
  const res = first && first.ok ? first : await fetch('/api/state', { cache: 'no-store' });
  if (!res.ok) throw serviceError(res.status);
  const doc = await readAnswer(res, onLarge);
  follower.start(res.headers.get('x-state-version'));
  wholeSaveDue = !isStoredDocument(doc) || !isNormal(doc, seed());
  return doc;
}

export const CONFLICT_NOTICE = [
  'অন্য একটি উইন্ডোতে তথ্য বদলেছে — নতুন তথ্য আনা হয়েছে, আবার সংরক্ষণ করুন',
  'The data was changed in another window — the new data is shown; save again',
];
export const COLLISION_NOTICE = [
  'অন্য কেউ এই রেকর্ড বদলেছেন — নতুন তথ্য দেখে আবার সংরক্ষণ করুন',
  'Someone else changed this record — look at the new data and save again',
];
export const INVOICE_TAKEN_NOTICE = [
  'এই চালান নম্বর অন্য কেউ নিয়েছেন — পরের খালি নম্বর দেওয়া হয়েছে, আবার সংরক্ষণ করুন',
  'Someone else took this invoice number — the next free one is filled in; save again',
];
export const TOO_LARGE_NOTICE = [
  'তথ্য খুব বড় (২৫৬ MiB-এর বেশি) — সংরক্ষণ করা যায়নি',
  'The data is too large (over 256 MiB) — it was not saved',
];

// Called after the document was read again because another window changed it; set by navigation.
let onReloaded = () => {};
export function setReloaded(fn) {
  onReloaded = fn;
}

// Called after every save that succeeded (the status panel); set by navigation.
let onSaved = () => {};
export function setSaved(fn) {
  onSaved = fn;
}

/** Another window saved first: its document replaces the one in memory, and the save fails with
 *  a short notice (the dialog stays open with what was typed, to be saved again). */
async function reloadAfterConflict(notice = CONFLICT_NOTICE, extra = {}) {
  const doc = await hostRead();
  app.state = normalize(isStoredDocument(doc) ? doc : seed(), seed());
  onReloaded();
  return noticeError(...notice, { conflict: true, ...extra });
}

/** A refusal of the host's that another person's change explains: someone changed a record or
 *  setting the list touches since this page last heard (`collision`: {collection, id, user}), or
 *  took the invoice number of a new sale or purchase (`invoiceTaken`). The document is loaded
 *  afresh in both cases, so that a second try starts from what the others did. */
async function collisionRefusal(body) {
  if (body?.error === 'changed by another') {
    const collision = { collection: body.collection, id: body.id, user: body.user ?? '' };
    return reloadAfterConflict(COLLISION_NOTICE, { collision });
  }
  if (body?.error === 'invoice taken') return reloadAfterConflict(INVOICE_TAKEN_NOTICE, { invoiceTaken: String(body.invoice ?? '') });
  return null;
}

/** What a save to the host answered that is no success: the error to fail with. */
async function refusal(res, body) {
  if (res.status === 413) return noticeError(...TOO_LARGE_NOTICE);
  if (res.status === 409) return (await collisionRefusal(body ?? (await readAnswer(res)))) ?? reloadAfterConflict();
  if (res.status === 403) return noticeError('এই কাজের অনুমতি নেই', 'You are not allowed to do this');
  return serviceError(res.status);
}

/** The whole document to the host. `based`: only in place of the version this page holds, so
 *  that a fallback never overwrites another window's changes (a restore replaces whatever is). */
async function sendWhole(body, { based, reason }) {
  const headers = based && hostVersion() !== null ? { 'X-State-Version': hostVersion() } : {};
  if (reason) headers['X-Save-Reason'] = reason;
  const res = await postToHost('/api/state', body, headers);
  if (!res.ok) throw await refusal(res);
  follower.start(res.headers.get('x-state-version'));
  wholeSaveDue = false;
}

/** A list of changes to the host's document; the whole document instead when the host cannot
 *  take the list (409 other than a newer version: no document yet, a collection it lacks). */
async function sendChanges(list) {
  // Only the owner saves whole documents; every other role's document may lack what it does not
  // see, so its saves are always lists of changes.
  const whole = mayManage(currentRole());
  if (whole && (wholeSaveDue || hostVersion() === null)) return sendWhole(documentText(app.state), { based: true });
  const res = await postToHost('/api/state/changes', `{"base":${hostVersion()},"changes":${list}}`);
  if (res.ok) {
    follower.ownVersion((await readAnswer(res)).version);
    return undefined;
  }
  const body = res.status === 409 ? await readAnswer(res) : null;
  // A list the host cannot take for its document (none yet, a collection it lacks) goes whole;
  // never one that another person's newer change refused.
  const byOthers = ['stale', 'changed by another', 'invoice taken'].includes(body?.error);
  if (whole && res.status === 409 && !byOthers) return sendWhole(documentText(app.state), { based: true });
  throw await refusal(res, body);
}

// Writes run one after another in the order their saves began, so the save begun last is the
// one that stays stored even when an earlier one is slow to finish.
let writes = Promise.resolve();

/**
 * Repairs the document and writes it; refreshes the status panel once stored. `changes` are what
 * the caller changed, as the host applies them ({op: 'put', collection, record}, {op: 'remove',
 * collection, id}, {op: 'settings'} for the settings as they now stand); without them the whole
 * document is written, `reason` ("restore", "demo-reset") telling the host's log why. Browser mode
 * always stores the whole object.
 */
export function persist(changes, { reason } = {}) {
  app.state = normalize(app.state, seed());
  followChanges(changes);
  let write;
  if (IS_DESKTOP) {
    app.storageMode = 'PC Local Database';
    // The text is taken now: this save holds the document as it stands when the save begins.
    if (changes) {
      const list = JSON.stringify(changes.map((c) => (c.op === 'settings' ? { op: 'settings', settings: app.state.settings } : c)));
      write = () => sendChanges(list);
    } else {
      const body = documentText(app.state);
      write = () => sendWhole(body, { based: false, reason });
    }
  } else {
    app.storageMode = 'Browser Local Database';
    const doc = app.state;
    write = () => webSave(doc);
  }
  // The others' changes wait from now until this save is answered: the document it was made
  // from is the one its base names, and its answer says which version is this page's own.
  if (IS_DESKTOP) follower.hold();
  const held = async () => {
    try {
      await write();
    } finally {
      if (IS_DESKTOP) follower.release();
    }
  };
  const done = writes.then(held, held).catch((error) => {
    // A save that did not reach the host leaves it behind the document in memory: the next save
    // sends the whole document.
    if (!error?.conflict) wholeSaveDue = true;
    throw error;
  });
  writes = done.catch(() => {});
  return done.then(() => onSaved());
}

/** The load step: the stored document when it is one, else the demo data set; repaired. */
export async function loadState({ onLarge } = {}) {
  const stored = await storageRead({ onLarge });
  if (isStoredDocument(stored)) app.state = stored;
  app.state = normalize(app.state, seed());
  app.storageMode = IS_DESKTOP ? 'PC Local Database' : 'Browser Local Database';
}

/** Desktop mode: tells the host the page is alive, now and every 5 s; answers are ignored. */
export function startHeartbeat() {
  if (!IS_DESKTOP) return;
  const beat = () => {
    try {
      fetch('/api/heartbeat', { method: 'POST', cache: 'no-store', keepalive: true }).catch(() => {});
    } catch {
      // nothing to do: the heartbeat has no effect either way
    }
  };
  beat();
  setInterval(beat, 5000);
}

/** Browser mode: the service worker that lets the app open offline; a failure is ignored. */
export function registerServiceWorker() {
  if (IS_DESKTOP || typeof navigator === 'undefined' || !('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('sw.js').catch(() => {});
}
