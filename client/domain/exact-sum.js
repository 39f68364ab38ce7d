// Sums whose value does not depend on the order of their terms: the exact sum of the numbers
// added, rounded once to the nearest double (ties to even). A running total kept up to date by
// adding a new value and taking an old one away therefore equals, to the last bit, the total of
// the same values added up afresh in any order; a plain `+=` chain would drift by an ulp or two.
//
// The exact sum is held as a short list of doubles that do not overlap (each smaller in magnitude
// than the last bit of the next), grown by exact two-term additions (Shewchuk's method).

export class ExactSum {
  constructor() {
    /** Non-overlapping parts, smallest magnitude first; their exact sum is the total. */
    this.parts = [];
    /** How many infinities and NaNs are in (text such as "1e999" reads as Infinity): they decide
     *  alone, as in a plain sum, and can be taken away again like any other term. */
    this.up = 0;
    this.down = 0;
    this.nan = 0;
  }

  /** Adds a number; a non-number adds nothing. */
  add(x) {
    return this.#count(x, 1);
  }

  /** Takes a number away again: after add(x) and remove(x) the value is what it was. */
  remove(x) {
    return this.#count(x, -1);
  }

  #count(x, sign) {
    if (typeof x !== 'number' || x === 0) return this;
    if (Number.isNaN(x)) {
      this.nan += sign;
      return this;
    }
    if (!Number.isFinite(x)) {
      if (x > 0) this.up += sign;
      else this.down += sign;
      return this;
    }
    this.#addFinite(sign * x);
    return this;
  }

  #addFinite(x) {
    const parts = this.parts;
    let kept = 0;
    for (let j = 0; j < parts.length; j++) {
      let y = parts[j];
      if (Math.abs(x) < Math.abs(y)) [x, y] = [y, x];
      const hi = x + y;
      if (!Number.isFinite(hi)) {
        // Past the largest double (no factory's figure comes near): the total becomes that
        // infinity, as a plain sum's would.
        if (hi > 0) this.up++;
        else this.down++;
        this.parts = [];
        return;
      }
      const lo = y - (hi - x);
      if (lo !== 0) parts[kept++] = lo;
      x = hi;
    }
    parts.length = kept;
    if (x !== 0) parts.push(x);
  }

  /** The total, rounded once. */
  value() {
    if (this.nan > 0 || (this.up > 0 && this.down > 0)) return NaN;
    if (this.up > 0) return Infinity;
    if (this.down > 0) return -Infinity;
    const parts = this.parts;
    let n = parts.length;
    if (n === 0) return 0;
    let hi = parts[--n];
    let lo = 0;
    while (n > 0) {
      const x = hi;
      const y = parts[--n];
      hi = x + y;
      lo = y - (hi - x);
      if (lo !== 0) break;
    }
    // Round half to even across the parts left below: when the rest lies exactly halfway and the
    // next part pushes it further the same way, the rounding goes up.
    if (n > 0 && ((lo < 0 && parts[n - 1] < 0) || (lo > 0 && parts[n - 1] > 0))) {
      const y = lo * 2;
      const x = hi + y;
      if (y === x - hi) hi = x;
    }
    return hi;
  }
}

/** The order-free total of numbers. */
export function exactTotal(values) {
  const s = new ExactSum();
  for (const v of values) s.add(v);
  return s.value();
}
