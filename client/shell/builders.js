// Markup builders for pages and forms. Program texts (labels, headers) go in as they are; every
// value from the document or the user passes through `esc`.
import { esc } from '../esc.js';

// Each control gets an id of its own, which its label names: the label is then the control's
// accessible name, and a click on it focuses the control.
let controls = 0;
const controlId = () => `fld${++controls}`;

/** A labelled input. Number inputs accept fractions (the demo data holds 4.5 kg of waste). */
export function field(label, name, value = '', type = 'text', extra = '') {
  const step = type === 'number' ? ' step="any"' : '';
  const id = controlId();
  return `<div class="field ${extra}"><label for="${id}">${label}</label><input id="${id}" name="${esc(name)}" type="${esc(type)}" value="${esc(value)}"${step}></div>`;
}

/** A labelled text area; by default spanning both columns of the form grid. */
export function textareaField(label, name, value = '', extra = 'full') {
  const id = controlId();
  return `<div class="field ${extra}"><label for="${id}">${label}</label><textarea id="${id}" name="${esc(name)}">${esc(value)}</textarea></div>`;
}

/** A labelled text input that offers choices while the user types (`bindChoices` fills them): for
 *  a choice among more values than a select can show at once. */
export function choiceField(label, name, value = '', extra = '') {
  const id = controlId();
  return `<div class="field ${extra}"><label for="${id}">${label}</label><input id="${id}" name="${esc(name)}" type="text" value="${esc(value ?? '')}" list="${id}-choices" autocomplete="off"><datalist id="${id}-choices"></datalist></div>`;
}

/** A labelled select. An option is a plain value or a [value, text] pair; the one whose value,
 *  as text, equals `value` as text is selected. */
export function selectField(label, name, options, value = '', extra = '') {
  const wanted = String(value ?? '');
  const opts = (options || [])
    .map((o) => {
      const [v, t] = Array.isArray(o) ? o : [o, o];
      const selected = String(v ?? '') === wanted ? ' selected' : '';
      return `<option value="${esc(v)}"${selected}>${esc(t)}</option>`;
    })
    .join('');
  const id = controlId();
  return `<div class="field ${extra}"><label for="${id}">${label}</label><select id="${id}" name="${esc(name)}">${opts}</select></div>`;
}

/** A figure card: label, value in the given colour, second line. */
export function stat(label, value, sub = '', color = 'var(--purple)') {
  return `<div class="card stat"><div class="label">${label}</div><div class="value" style="color:${color}">${value}</div><div class="sub">${sub}</div></div>`;
}

/** A framed table: one header row, then the given body rows (none for an empty collection). */
export function table(headers, rows = '') {
  const head = headers.map((h) => `<th>${h}</th>`).join('');
  return `<div class="tablewrap"><table><thead><tr>${head}</tr></thead><tbody>${rows}</tbody></table></div>`;
}

/** A button for the page's action area. */
export function actionBtn(id, label, cls = 'primary') {
  return `<button class="${cls}" id="${esc(id)}">${label}</button>`;
}
