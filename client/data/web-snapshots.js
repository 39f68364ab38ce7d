// Browser mode's snapshots: a second object store `snapshots` in the app's IndexedDB database.
// Each entry's value is the document itself; its key is [time in ms, size of its JSON in bytes],
// so the list is read from the keys alone, without loading a single document.
import { BROWSER_RETENTION, snapshotDue, snapshotsToKeep } from '../domain/snapshot-rules.js';

export const SNAPSHOT_STORE = 'snapshots';

const jsonBytes = (doc) => new TextEncoder().encode(JSON.stringify(doc)).length;

/** A time at or after `now` that no snapshot has yet. */
function freeTime(keys, now) {
  const taken = new Set(keys.map((k) => k[0]));
  let t = now;
  while (taken.has(t)) t += 1;
  return t;
}

/**
 * Keeps the stored document as a snapshot, in one transaction that also drops what retention no
 * longer keeps: always when `force`, else only when the hour rule asks. Gives the new entry's key,
 * or null when none was taken (nothing stored, or not due); fails when the transaction fails.
 * @param {IDBDatabase} db
 * @param {{store: string, key: string}} place  where the document is stored
 */
export function keepInBrowser(db, place, { force = false, now = Date.now() } = {}) {
  return new Promise((resolve, reject) => {
    let taken = null;
    let failure = null;
    const tx = db.transaction([place.store, SNAPSHOT_STORE], 'readwrite');
    // A step that throws ends the transaction with its error instead of escaping to the page.
    const step = (fn) => () => {
      try {
        fn();
      } catch (e) {
        failure = e;
        tx.abort();
      }
    };
    const snapshots = tx.objectStore(SNAPSHOT_STORE);
    const keysRead = snapshots.getAllKeys();
    keysRead.onsuccess = step(() => {
      const keys = keysRead.result;
      if (!force && !snapshotDue(keys.map((k) => k[0]), now)) return;
      const docRead = tx.objectStore(place.store).get(place.key);
      docRead.onsuccess = step(() => {
        const doc = docRead.result;
        if (doc === undefined || doc === null) return;
        taken = [freeTime(keys, now), jsonBytes(doc)];
        snapshots.put(doc, taken);
        const all = [...keys, taken];
        const keep = snapshotsToKeep(all.map((k) => k[0]), now, BROWSER_RETENTION);
        all.forEach((k, i) => keep[i] || snapshots.delete(k));
      });
    });
    tx.oncomplete = () => resolve(taken);
    tx.onabort = () => reject(failure || tx.error || new Error('IndexedDB snapshot aborted'));
  });
}

/** The snapshots' keys, newest first. */
export function listInBrowser(db) {
  return new Promise((resolve, reject) => {
    const tx = db.transaction(SNAPSHOT_STORE, 'readonly');
    const read = tx.objectStore(SNAPSHOT_STORE).getAllKeys();
    read.onsuccess = () => resolve([...read.result].sort((a, b) => b[0] - a[0]));
    tx.onabort = () => reject(tx.error || new Error('IndexedDB read aborted'));
  });
}

/** The document of the snapshot under `key`, or null. */
export function readInBrowser(db, key) {
  return new Promise((resolve, reject) => {
    const tx = db.transaction(SNAPSHOT_STORE, 'readonly');
    const read = tx.objectStore(SNAPSHOT_STORE).get(key);
    read.onsuccess = () => resolve(read.result ?? null);
    tx.onabort = () => reject(tx.error || new Error('IndexedDB read aborted'));
  });
}
