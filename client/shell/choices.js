// The choices under a choice field: the first values of its list (the most recent) while the field
// is untouched, else the values that hold every typed word, in list order. One fold of the list
// when the user first types, so a keystroke costs a scan of texts, not of records.
import { fold, queryWords, matchesWords } from '../domain/filter.js';
import { esc } from '../esc.js';

/** How many choices stand under the field at once. */
export const CHOICES_SHOWN = 20;

/** The values offered for a typed text: every value holding each typed word, at most `n`, each
 *  once, in list order; the first `n` for an empty text. Pure. */
export function choicesFor(values, folded, typed, n = CHOICES_SHOWN) {
  const words = queryWords(typed);
  const out = [];
  const seen = new Set();
  for (let i = 0; i < values.length && out.length < n; i++) {
    const v = values[i];
    if (seen.has(v) || (words.length && !matchesWords(folded(i), words))) continue;
    seen.add(v);
    out.push(v);
  }
  return out;
}

/**
 * Binds the choices of the open dialog's choice field `name` to `values` (texts, most recent
 * first); returns nothing when the dialog has no such field.
 */
export function bindChoices(name, values) {
  const input = document.querySelector(`#modalBody [name="${CSS.escape(name)}"]`);
  const list = input && document.getElementById(input.getAttribute('list'));
  if (!list) return;
  let folds = null;
  const folded = (i) => (folds ??= values.map(fold))[i];
  const fill = () => {
    // The field's own value alone is no search: it shows the recent values.
    const typed = input.dataset.typed === '1' ? input.value : '';
    list.innerHTML = choicesFor(values, folded, typed)
      .map((v) => `<option value="${esc(v)}"></option>`)
      .join('');
  };
  input.addEventListener('input', () => {
    input.dataset.typed = '1';
    fill();
  });
  fill();
}
