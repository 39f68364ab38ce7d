// The figures of the document in memory, kept up to date from each change list instead of being
// counted afresh from every record: a save then costs what its change costs, not what the years
// of records cost. Every figure equals, to the last bit, what `figuresOf` counts from the whole
// document, since both add the same terms into exact sums (see `exact-sum.js`).
//
// The changes are those the client applies to its document and sends to the host: put (replace
// the first record with the same id in place, or insert the record at the front), remove (every
// record whose id reads the same) and settings (nothing here depends on them).
import { COUNTED, Tally, figuresFrom, rows, isRecord } from './figures.js';

/** What one record adds: [sum, key, value] triples, as COUNTED calls them. */
function termsOf(count, record) {
  const terms = [];
  count(record, (name, key, value) => terms.push(name, key, value));
  return terms;
}

/** The stored ids that read as the id of a remove change: the text itself, and the number that
 *  a restored file may hold in its place (compared as text, as the removal itself does). */
function storedIds(id) {
  const text = String(id);
  const number = Number(text);
  return String(number) === text ? [text, number] : [text];
}

export class KeptFigures {
  /** Counts the document once; later changes arrive through `apply`. */
  constructor(state) {
    this.rebuild(state);
  }

  /** Counts the whole document afresh (a load, a restore, a whole save). */
  rebuild(state) {
    this.state = state;
    this.tally = new Tally();
    // Per counted collection: each id with the terms of its records, first record first; and how
    // many records the collection holds, a cheap check that no change went past unseen.
    this.terms = new Map();
    this.sizes = new Map();
    for (const [key, count] of Object.entries(COUNTED)) {
      const byId = new Map();
      const list = rows(state, key);
      for (const record of list) {
        if (!isRecord(record)) continue; // adds nothing, and no change reaches it
        const terms = termsOf(count, record);
        this.#add(terms, 1);
        const same = byId.get(record.id);
        if (same) same.push(terms);
        else byId.set(record.id, [terms]);
      }
      this.terms.set(key, byId);
      this.sizes.set(key, list.length);
    }
  }

  /**
   * Follows a change list that `state` has already taken. A document other than the one counted,
   * or a collection whose size does not match the changes, is counted afresh instead.
   * @param {object[]} changes
   * @param {object} state  the document after the changes
   */
  apply(changes, state) {
    if (state !== this.state) {
      this.rebuild(state);
      return;
    }
    for (const change of changes) {
      const count = COUNTED[change?.collection];
      if (!count) continue;
      const byId = this.terms.get(change.collection);
      let size = this.sizes.get(change.collection);
      if (change.op === 'put' && isRecord(change.record)) {
        const terms = termsOf(count, change.record);
        const same = byId.get(change.record.id);
        if (same) {
          this.#add(same[0], -1);
          same[0] = terms;
        } else {
          byId.set(change.record.id, [terms]);
          size++;
        }
        this.#add(terms, 1);
      } else if (change.op === 'remove') {
        for (const key of storedIds(change.id)) {
          const gone = byId.get(key);
          if (!gone) continue;
          for (const terms of gone) this.#add(terms, -1);
          size -= gone.length;
          byId.delete(key);
        }
      }
      this.sizes.set(change.collection, size);
    }
    for (const [key, size] of this.sizes) {
      if (rows(state, key).length !== size) {
        this.rebuild(state);
        return;
      }
    }
  }

  /** The figures as `figuresOf(state)` gives them. */
  figures() {
    return figuresFrom(this.state, this.tally);
  }

  #add(terms, sign) {
    for (let i = 0; i < terms.length; i += 3) this.tally.add(terms[i], terms[i + 1], terms[i + 2], sign);
  }
}
