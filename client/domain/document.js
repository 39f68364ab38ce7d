// The state document: its collections, record ids, settings defaults and the
// repair step every loaded, restored or saved document passes through.
// Pure: nothing here touches the DOM, storage or the global `state`.

/** The thirteen record collections, in document order. Every walk over all
 *  collections uses this list. */
export const ARRAYS = Object.freeze([
  'materials',
  'suppliers',
  'customers',
  'purchases',
  'products',
  'machines',
  'workers',
  'production',
  'quality',
  'waste',
  'sales',
  'payments',
  'expenses',
]);

/** Id prefix of each collection, for `uid`. */
export const PREFIX = Object.freeze({
  materials: 'RM',
  suppliers: 'SP',
  customers: 'C',
  purchases: 'PU',
  products: 'PR',
  machines: 'MC',
  workers: 'W',
  production: 'PB',
  quality: 'Q',
  waste: 'WS',
  sales: 'S',
  payments: 'PAY',
  expenses: 'X',
});

/** Prefix of the sign-in salt, drawn with `uid` like a record id. */
export const SALT_PREFIX = 'SALT';

/** The client file shown when no business logo is set. */
export const DEFAULT_LOGO = 'brand-logo.webp';

/** The thirteen business settings with their defaults, in document order.
 *  Frozen: take a copy with `defaultSettings()`. */
export const DEFAULT_SETTINGS = Object.freeze({
  businessName: 'Tovin Plastic Factory',
  tagline: 'প্লাস্টিক কারখানার সম্পূর্ণ স্মার্ট ব্যবস্থাপনা',
  address: 'বিসিক শিল্প নগরী, সিলেট',
  owner: 'মোঃ আব্দুল করিম',
  phone: '01711000000',
  whatsapp: '01711000000',
  email: '',
  website: 'https://tovin-plastic.example',
  tradeLicense: '',
  invoiceNote: 'আমাদের কারখানা থেকে ক্রয়ের জন্য ধন্যবাদ।',
  logo: '',
  lowRaw: 100,
  lowProduct: 50,
});

/** A fresh, unfrozen copy of the default settings. */
export function defaultSettings() {
  return { ...DEFAULT_SETTINGS };
}

const BASE36 = 36;

/**
 * A new record id: prefix, hyphen, `now` in milliseconds in base 36, hyphen,
 * five random base-36 characters. Ids made in the same millisecond share the
 * time part; only the random part tells them apart.
 * @param {string} prefix  collection prefix from `PREFIX` (or `SALT_PREFIX`)
 * @param {number} [now]   time in ms since the epoch
 * @param {() => number} [random]  source of numbers in [0, 1)
 * @returns {string}
 */
export function uid(prefix, now = Date.now(), random = Math.random) {
  let tail = '';
  // One draw per character so the tail is always exactly five characters long.
  for (let i = 0; i < 5; i++) {
    tail += Math.min(BASE36 - 1, Math.floor(random() * BASE36)).toString(BASE36);
  }
  return `${prefix}-${Math.floor(now).toString(BASE36)}-${tail}`;
}

function isPlainObject(v) {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/**
 * Repairs a document in place and returns it.
 * - not an object (missing, null, a number, a text, a list): the demo
 *   document `demo` is returned instead, records included;
 * - `version` becomes 1;
 * - `settings` becomes a new object: every demo setting, overlaid by every key
 *   of the document's own settings (kept even when empty; extra keys survive);
 * - every collection that is not a list becomes an empty list.
 * Records and other top-level keys pass through untouched.
 * @param {*} doc    the document to repair
 * @param {object} demo  a fresh demo document (`seed()`): the source of the
 *                   defaults, and the result when `doc` is no object
 * @returns {object} the repaired document
 */
export function normalize(doc, demo) {
  // A list would lose version, settings and collections on the way to JSON.
  if (!isPlainObject(doc)) return demo;
  doc.version = 1;
  const own = isPlainObject(doc.settings) ? doc.settings : {};
  doc.settings = { ...demo.settings, ...own };
  for (const key of ARRAYS) {
    if (!Array.isArray(doc[key])) doc[key] = [];
  }
  return doc;
}

/**
 * Whether `normalize` would leave the document's JSON text as it is: an object
 * whose `version` is 1, whose settings hold the demo settings' keys first, in
 * their order, and whose thirteen collections are lists. A document that is
 * not stays to be written whole, with its repairs, rather than change by
 * change.
 * @param {*} doc
 * @param {object} demo  a demo document (`seed()`): the settings' keys
 * @returns {boolean}
 */
export function isNormal(doc, demo) {
  if (!isPlainObject(doc) || doc.version !== 1 || !isPlainObject(doc.settings)) return false;
  const wanted = Object.keys(demo.settings);
  const keys = Object.keys(doc.settings);
  if (wanted.some((key, i) => keys[i] !== key)) return false;
  return ARRAYS.every((key) => Array.isArray(doc[key]));
}

/**
 * Whether a value read from storage is taken as the document: an object
 * (not a list) whose `settings` is anything but null, false, 0 or empty
 * text (an empty object counts).
 * @param {*} value
 * @returns {boolean}
 */
export function isStoredDocument(value) {
  return isPlainObject(value) && Boolean(value.settings);
}

/**
 * The address of the business logo: `settings.logo` when it is non-empty
 * text, else `DEFAULT_LOGO`.
 * @param {object} settings
 * @returns {string}
 */
export function resolvedLogo(settings) {
  const logo = settings?.logo;
  return typeof logo === 'string' && logo !== '' ? logo : DEFAULT_LOGO;
}

/**
 * The document as JSON text, non-ASCII characters as they are: compact for
 * the save to the host, indented by two spaces for the backup file.
 * @param {object} doc
 * @param {{backup?: boolean}} [options]
 * @returns {string}
 */
export function documentText(doc, { backup = false } = {}) {
  return backup ? JSON.stringify(doc, null, 2) : JSON.stringify(doc);
}
