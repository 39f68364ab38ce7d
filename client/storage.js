// Where the state document lives: the host's document store in desktop mode, IndexedDB in
// browser mode. Every change ends in `persist`, which writes the whole document.
import { app, IS_DESKTOP } from './app-state.js';
import { normalize, isStoredDocument, documentText } from './state/document.js';
import { seed } from './state/seed.js';
import { updateStatusUI } from './shell/status.js';
import { SNAPSHOT_STORE, keepInBrowser } from './web-snapshots.js';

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
  if (!res.ok) throw Object.assign(new Error('Local app service error ' + res.status), { status: res.status });
  if (onLarge && Number(res.headers.get('content-length')) > LARGE_DOCUMENT) await onLarge();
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

/** Sends a whole document to the host with POST; once more after a short wait when the first try
 *  got a server error (5xx) or no answer. A refusal (4xx) is not sent again. */
export async function apiSave(path, body) {
  const send = () => api(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body });
  try {
    return await send();
  } catch (error) {
    if (error?.status < 500) throw error;
    await new Promise((resolve) => setTimeout(resolve, SAVE_RETRY_WAIT_MS));
    return send();
  }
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
  return IS_DESKTOP ? api('/api/state', { onLarge }) : webLoad({ onLarge });
}

// Writes run one after another in the order their saves began, so the save begun last is the
// one that stays stored even when an earlier one is slow to finish.
let writes = Promise.resolve();

/** Repairs the document and writes it whole; refreshes the status panel once stored. */
export function persist() {
  app.state = normalize(app.state, seed());
  let write;
  if (IS_DESKTOP) {
    app.storageMode = 'PC Local Database';
    // The text is taken now: this save holds the document as it stands when the save begins.
    const body = documentText(app.state);
    write = () => apiSave('/api/state', body);
  } else {
    app.storageMode = 'Browser Local Database';
    const doc = app.state;
    write = () => webSave(doc);
  }
  const done = writes.then(write, write);
  writes = done.catch(() => {});
  return done.then(() => updateStatusUI());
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
