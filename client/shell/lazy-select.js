// Selects of many choices that draw only the chosen one at first: the browser measures every
// option of a select as it draws it, so a form of twenty product lists (and a list of three hundred
// customers) would cost its opening more than all the rest. The other choices join when the select
// is about to be used (focus, a pointer or a key on it) or once the browser is idle.
import { esc } from '../esc.js';

/** Selects with more choices than this draw the chosen one only. */
const DRAW_ALL_UP_TO = 12;

/** How long after the form is drawn its selects get all their choices, at the latest. */
const IDLE_TIMEOUT_MS = 400;

/**
 * The choices a select draws first: all of them when they are few; else the chosen one, or the
 * first when none is chosen (which the browser would show chosen all the same).
 * @param {[*, *][]} options  [value, text] pairs
 * @param {*} value
 */
export function firstChoices(options, value) {
  if (options.length <= DRAW_ALL_UP_TO) return options;
  const wanted = String(value ?? '');
  const chosen = options.find(([v]) => String(v ?? '') === wanted) ?? options[0];
  return chosen ? [chosen] : [];
}

/** Gives `select` every choice of `options()` (keeping what it has chosen), once. */
function fill(select, options) {
  if (select.dataset.filled) return;
  select.dataset.filled = '1';
  const value = select.value;
  select.innerHTML = options()
    .map(([v, t]) => `<option value="${esc(v)}"${String(v ?? '') === value ? ' selected' : ''}>${esc(t)}</option>`)
    .join('');
  select.value = value;
}

/**
 * Fills `select` with all of `options()` as it is about to be used, or when the browser is idle.
 * @param {HTMLSelectElement|null} select
 * @param {() => [*, *][]} options
 */
export function fillWhenUsed(select, options) {
  if (!select) return;
  const now = () => fill(select, options);
  for (const type of ['focus', 'pointerdown', 'mousedown', 'keydown']) select.addEventListener(type, now, { once: true });
  const later = () => select.isConnected && now();
  if (typeof requestIdleCallback === 'undefined') setTimeout(later, 0);
  else requestIdleCallback(later, { timeout: IDLE_TIMEOUT_MS });
}
