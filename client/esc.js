// HTML escaping for every stored or typed value written into markup.

const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
const UNSAFE = /[&<>"']/g;

/**
 * Text safe inside HTML content and quoted attribute values; null and
 * undefined give empty text, anything else its text form.
 * @param {*} value
 * @returns {string}
 */
export function esc(value) {
  if (value === undefined || value === null) return '';
  return String(value).replace(UNSAFE, (c) => ENTITIES[c]);
}
