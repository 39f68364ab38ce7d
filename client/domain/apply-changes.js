// A list of changes applied to a document in memory exactly as the host applies it to its own:
// a put replaces the first record with the same id (the same value) or goes first in its
// collection; a remove takes every record whose id reads as the same text; a settings change
// replaces the settings. Each collection a list touches is copied once, not changed in place, so
// that a dialog's copy of the document from before stays as it was.

const isId = (v) => typeof v === 'string' || typeof v === 'number';

/** Applies `changes` to `doc`; changes of a collection the document lacks are left out. */
export function applyChanges(doc, changes) {
  const copied = new Set();
  const listOf = (key) => {
    if (!Array.isArray(doc[key])) return null;
    if (!copied.has(key)) {
      doc[key] = doc[key].slice();
      copied.add(key);
    }
    return doc[key];
  };
  for (const change of changes) {
    if (!change || typeof change !== 'object') continue;
    if (change.op === 'settings') {
      if (change.settings && typeof change.settings === 'object') doc.settings = change.settings;
      continue;
    }
    const list = listOf(change.collection);
    if (!list) continue;
    if (change.op === 'put' && change.record && typeof change.record === 'object') {
      const at = list.findIndex((r) => r && r.id === change.record.id);
      if (at >= 0) list[at] = change.record;
      else list.unshift(change.record);
    } else if (change.op === 'remove' && isId(change.id)) {
      const wanted = String(change.id);
      doc[change.collection] = list.filter((r) => !(r && isId(r.id) && String(r.id) === wanted));
    }
  }
  return doc;
}

/** What a list of changes did, for a notice: the kind of its first change ("add", "change",
 *  "remove", "settings") and its collection. `had(collection, id)` says whether the document held
 *  the record before the list. */
export function changeSummary(changes, had) {
  const first = changes.find((c) => c && typeof c === 'object');
  if (!first) return null;
  if (first.op === 'settings') return { kind: 'settings', collection: 'settings' };
  if (first.op === 'remove') return { kind: 'remove', collection: first.collection };
  const id = first.record?.id;
  return { kind: had(first.collection, id) ? 'change' : 'add', collection: first.collection };
}
