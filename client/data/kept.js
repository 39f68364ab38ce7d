// The figures of the document in memory, kept from the changes that saves make to it: counted
// afresh only for a document not seen before (a load, a restore, a whole save, another window's).
import { app } from '../app-state.js';
import { KeptFigures } from '../domain/kept-figures.js';

let kept = null;
// Counts every change list and whole save of the document in memory: figures worked out for one
// (document, revision) stay right until either moves.
let revision = 0;

/** The figures of `app.state` as `figuresOf` would count them. */
export function currentFigures() {
  if (!kept || kept.state !== app.state) kept = new KeptFigures(app.state);
  return kept.figures();
}

/** Follows a change list that `app.state` has taken; without one, counts afresh next time. */
export function followChanges(changes) {
  revision++;
  if (!kept) return;
  if (changes) kept.apply(changes, app.state);
  else kept = null;
}

/** The document in memory was put back to an earlier state behind the changes' back (a dialog
 *  that saves again after a failed save): everything is counted afresh next time. */
export function forgetFigures() {
  revision++;
  kept = null;
}

// The last result of each slot, with the document, revision and key it was made for.
const made = new Map();

/**
 * `make()` once per revision of the document in memory and `key` (text): later calls with the same
 * key give the same result until the document changes. One result is kept per `slot`.
 */
export function perRevision(slot, key, make) {
  const last = made.get(slot);
  if (last && last.state === app.state && last.revision === revision && last.key === key) return last.value;
  const value = make();
  made.set(slot, { state: app.state, revision, key, value });
  return value;
}
