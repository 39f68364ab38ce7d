// The kept copies of the state document, in either mode: the host's snapshot files in desktop
// mode, the IndexedDB snapshot store in browser mode. Entries are { id, time, bytes }: an id for
// the page's data attributes, the time taken (ms, UTC) and the stored size in bytes.
import { IS_DESKTOP } from '../app-state.js';
import { api, openDB, DOCUMENT_PLACE } from './storage.js';
import { keepInBrowser, listInBrowser, readInBrowser } from './web-snapshots.js';

const ROUTE = '/api/snapshots';
const browserId = (key) => `${key[0]}:${key[1]}`;

async function withDB(work) {
  const db = await openDB();
  try {
    return await work(db);
  } finally {
    db.close();
  }
}

/** The snapshots, newest first. */
export async function listSnapshots() {
  if (IS_DESKTOP) {
    const list = await api(ROUTE);
    if (!Array.isArray(list)) throw new Error('snapshot list unreadable');
    return list.map((s) => ({ id: s.name, time: Date.parse(s.time), bytes: s.bytes }));
  }
  const keys = await withDB(listInBrowser);
  return keys.map((key) => ({ id: browserId(key), time: key[0], bytes: key[1] }));
}

/** The document held by the snapshot with this entry's id (whatever it holds: not checked). */
export function readSnapshot(entry) {
  if (IS_DESKTOP) return api(`${ROUTE}/${encodeURIComponent(entry.id)}`);
  return withDB((db) => readInBrowser(db, [entry.time, entry.bytes]));
}

/** A snapshot of the stored document now; fails when it could not be taken. */
export async function takeSnapshot() {
  if (IS_DESKTOP) {
    const answer = await api(ROUTE, { method: 'POST' });
    if (!answer || answer.ok !== true) throw new Error('snapshot not taken');
    return;
  }
  let db;
  try {
    db = await openDB();
  } catch (e) {
    // No IndexedDB at all: nothing can have been stored, so there is nothing to keep.
    if (e?.message === 'IndexedDB unavailable') return;
    throw e;
  }
  try {
    await keepInBrowser(db, DOCUMENT_PLACE, { force: true });
  } finally {
    db.close();
  }
}
