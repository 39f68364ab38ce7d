// The figures of the document in memory, kept from the changes that saves make to it: counted
// afresh only for a document not seen before (a load, a restore, a whole save, another window's).
import { app } from '../app-state.js';
import { KeptFigures } from '../domain/kept-figures.js';

let kept = null;

/** The figures of `app.state` as `figuresOf` would count them. */
export function currentFigures() {
  if (!kept || kept.state !== app.state) kept = new KeptFigures(app.state);
  return kept.figures();
}

/** Follows a change list that `app.state` has taken; without one, counts afresh next time. */
export function followChanges(changes) {
  if (!kept) return;
  if (changes) kept.apply(changes, app.state);
  else kept = null;
}
