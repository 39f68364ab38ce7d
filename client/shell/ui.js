// The page's action area, the toast, views drawn in place of a page, the edit-form dialog with its
// save cycle, record insert and delete, invoice numbers and picture scaling.
import { app } from '../app-state.js';
import { persist, follower } from '../data/storage.js';
import { forgetFigures } from '../data/kept.js';
import { deleteQuestion } from '../domain/dependants.js';
import { collisionMarkup } from './collision-note.js';

export { nextInvoice } from '../domain/numbering.js';

const byId = (id) => document.getElementById(id);

export function setActions(markup) {
  byId('pageActions').innerHTML = markup || '';
}

export function bindButton(id, fn) {
  const el = byId(id);
  if (el) el.onclick = fn;
}

let toastTimer = null;

/** Shows a short message for 1.8 s; a failure shows in the red of bad news. */
export function toast(text, { error = false } = {}) {
  const el = byId('toast');
  el.textContent = text;
  el.classList.toggle('toast-error', error);
  el.classList.remove('hidden');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => el.classList.add('hidden'), 1800);
}

export const SAVE_FAILED = 'সংরক্ষণ ব্যর্থ হয়েছে — আবার চেষ্টা করুন';

/** Shows a failed write in red; the error's own message when it is meant for the user. */
export function saveFailed(error) {
  const message = error?.message;
  const own = message && (error.forUser || /[\u0980-\u09FF]/.test(message));
  toast(own ? message : SAVE_FAILED, { error: true });
}

// The render call after a save; set by navigation to avoid an import cycle.
let redraw = () => {};
export function setRedraw(fn) {
  redraw = fn;
}

/** Draws `draw(container)` in place of the page on show, now and on every redraw (a language
 *  switch included) until a page is opened; the navigation stays on the page. Opening a view
 *  changes no record, so the status panel stays as the page's draw left it. */
export function showView(draw) {
  app.view = { page: app.current, draw };
  setActions();
  draw(byId('content'));
}

/** Leaves the view for the page it was opened over. */
export function closeView() {
  app.view = null;
  redraw();
}

// Top-level keys of the document before the current dialog's save step ran, so that a retry after
// a failed write starts from the same document and cannot add a record twice; and the document
// they belong to (another window's save may have replaced it since).
let before = null;
let beforeOf = null;
let saving = false;
// What the running save step changed, as the host takes it: filled by `upsert`.
let stepChanges = null;

/** Shows or hides the dialog; others' changes wait while it is open. */
function showDialog(open) {
  byId('modal').classList.toggle('hidden', !open);
  follower.setDialog(open);
}

/** Another person's change refused the save: the dialog keeps what was typed and says who, with
 *  the newer record beside it; a taken invoice number gets the next free one. */
function showCollision(error, nextInvoice) {
  byId('collisionNote')?.remove();
  const form = byId('modalForm');
  if (error.invoiceTaken && nextInvoice) {
    const field = form.querySelector('[name="invoice"]');
    if (field) field.value = nextInvoice();
  }
  const c = error.collision;
  const record = c && c.collection !== 'settings' ? (app.state[c.collection] ?? []).find((r) => r && sameId(r.id, c.id)) : null;
  byId('modalBody').insertAdjacentHTML('afterbegin', collisionMarkup(error.message, c?.user ?? '', record));
}

/** Opens the edit-form dialog with a save step that changes the document; `wide` gives the
 *  dialog the room of a table of lines; `nextInvoice()` proposes the number of a new invoice
 *  when another person took the one in the form. */
export function modal(title, body, saveStep, { wide = false, nextInvoice = null } = {}) {
  byId('modalTitle').textContent = title;
  byId('modalBody').innerHTML = `<div class="formgrid">${body}</div>`;
  byId('modal').classList.toggle('modal-wide', wide);
  showDialog(true);
  before = null;
  const form = byId('modalForm');
  form.onsubmit = async (event) => {
    event.preventDefault();
    if (saving) return;
    const submit = form.querySelector('.modalfoot .primary');
    saving = true;
    if (submit) submit.disabled = true;
    try {
      if (before && beforeOf === app.state) {
        Object.assign(app.state, before);
        forgetFigures();
      }
      const snapshot = { ...app.state };
      const data = new FormData(form);
      const changes = (stepChanges = []);
      try {
        await saveStep(data);
      } catch {
        Object.assign(app.state, snapshot);
        return; // the dialog stays open; nothing is written
      } finally {
        stepChanges = null;
      }
      before = snapshot;
      beforeOf = app.state;
      try {
        await persist(changes);
      } catch (error) {
        // The change stays in memory and goes out with the next save that succeeds; the dialog
        // stays open with what was typed.
        saveFailed(error);
        if (error?.collision || error?.invoiceTaken) showCollision(error, nextInvoice);
        return;
      }
      before = null;
      showDialog(false);
      redraw();
      toast('সংরক্ষণ হয়েছে');
    } finally {
      saving = false;
      if (submit) submit.disabled = false;
    }
  };
}

export function closeModal() {
  showDialog(false);
  before = null;
}

/** Replaces the record with the same id in place, or puts a new one first. The collection is
 *  copied, not changed in place, so a dialog can step back to the document before its save. */
export async function upsert(key, record) {
  const list = Array.isArray(app.state[key]) ? app.state[key].slice() : [];
  const at = list.findIndex((r) => r && r.id === record.id);
  if (at >= 0) list[at] = record;
  else list.unshift(record);
  app.state[key] = list;
  stepChanges?.push({ op: 'put', collection: key, record });
}

/** Whether a stored value can be an id that a removal names (the host removes by its text). */
const isId = (v) => typeof v === 'string' || typeof v === 'number';

/**
 * Saves the lines of one invoice: lines whose id the collection holds are replaced in place, new
 * lines go to the front together, in the order given, and the lines of `removedIds` go. The host
 * gets it as one list of changes that leaves its document the same: the removals, the replaced
 * lines, then the new lines last to first (each new record is put in front of the one before).
 */
export async function putLines(key, lines, removedIds = []) {
  const gone = new Set(removedIds.map(String));
  const list = (Array.isArray(app.state[key]) ? app.state[key] : []).filter((r) => !(r && isId(r.id) && gone.has(String(r.id))));
  // Where each line's id stands: the first record with it, matched as `upsert` matches (the same
  // value); one pass, asking only about the invoice's own ids.
  const wanted = new Set(lines.map((l) => l.id));
  const at = new Map();
  list.forEach((r, i) => {
    if (r && wanted.has(r.id) && !at.has(r.id)) at.set(r.id, i);
  });
  const fresh = [];
  const kept = [];
  for (const line of lines) {
    const i = at.get(line.id);
    if (i === undefined) fresh.push(line);
    else {
      list[i] = line;
      kept.push(line);
    }
  }
  app.state[key] = [...fresh, ...list];
  if (!stepChanges) return;
  for (const id of removedIds) stepChanges.push({ op: 'remove', collection: key, id: String(id) });
  for (const record of kept) stepChanges.push({ op: 'put', collection: key, record });
  for (const record of fresh.slice().reverse()) stepChanges.push({ op: 'put', collection: key, record });
}

/** Asks `question` and, once confirmed, removes every record of `key` with one of the ids, writes
 *  the removals as one list of changes and redraws. */
export async function delRecords(key, ids, question) {
  if (!confirm(question)) return;
  const gone = new Set(ids.map(String));
  app.state[key] = (app.state[key] || []).filter((r) => !(r && isId(r.id) && gone.has(String(r.id))));
  try {
    await persist(ids.map((id) => ({ op: 'remove', collection: key, id: String(id) })));
  } catch (error) {
    saveFailed(error);
    return;
  }
  redraw();
  toast('ডিলিট হয়েছে');
}

/** Whether a stored id (text, or a number from a restored file) is the id read from the page. */
export function sameId(stored, id) {
  return (typeof stored === 'string' || typeof stored === 'number') && String(stored) === String(id);
}

/** Asks (naming what depends on the record), removes every record with that id, writes and
 *  redraws. */
export async function del(key, id) {
  if (!confirm(deleteQuestion(app.state, key, id))) return;
  app.state[key] = (app.state[key] || []).filter((r) => !(r && sameId(r.id, id)));
  try {
    await persist([{ op: 'remove', collection: key, id: String(id) }]);
  } catch (error) {
    saveFailed(error);
    return;
  }
  redraw();
  toast('ডিলিট হয়েছে');
}

/** A picture scaled to at most `max` px on its longer side, as a JPEG data URL; a file that is
 *  no decodable picture comes back as read. */
export function fileToDataURL(file, max = 900, quality = 0.88) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onerror = () => reject(reader.error || new Error('file read failed'));
    reader.onload = () => {
      const url = reader.result;
      const img = new Image();
      img.onerror = () => resolve(url);
      img.onload = () => {
        const scale = Math.min(1, max / Math.max(img.naturalWidth, img.naturalHeight));
        const w = Math.max(1, Math.round(img.naturalWidth * scale));
        const h = Math.max(1, Math.round(img.naturalHeight * scale));
        const canvas = document.createElement('canvas');
        canvas.width = w;
        canvas.height = h;
        canvas.getContext('2d').drawImage(img, 0, 0, w, h);
        resolve(canvas.toDataURL('image/jpeg', quality));
      };
      img.src = url;
    };
    reader.readAsDataURL(file);
  });
}
