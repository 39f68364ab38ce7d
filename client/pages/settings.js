// The business profile: name, contacts, logo, low-stock defaults and the invoice note, edited in a
// form drawn straight into the page; the demo reset; the users (desktop mode) and the snapshots.
import { app, IS_DESKTOP } from '../app-state.js';
import { num } from '../domain/figures.js';
import { esc } from '../esc.js';
import { resolvedLogo } from '../domain/document.js';
import { seed } from '../domain/seed.js';
import { field, textareaField } from '../shell/builders.js';
import { bindButton, fileToDataURL } from '../shell/ui.js';
import { storeAndShow } from '../shell/navigation.js';
import { snapshotFirst } from '../shell/snapshot-first.js';
import { SNAPSHOTS_CARD, showSnapshots } from './snapshots-card.js';
import { USERS_CARD, showUsers } from './users-card.js';
import { NETWORK_CARD, showNetwork } from './network-card.js';

/** The settings stored as trimmed text. */
const TEXT_SETTINGS = [
  'businessName',
  'tagline',
  'owner',
  'phone',
  'whatsapp',
  'email',
  'website',
  'tradeLicense',
  'bin',
  'signatory',
  'address',
  'invoiceNote',
];

/** The form's markup for the given settings. */
export function settingsMarkup(s) {
  return (
    '<form id="settingsForm" class="card settings">' +
    '<div class="settings-head"><div><h2>কারখানা সেটিংস</h2>' +
    '<p>নাম, ঠিকানা, যোগাযোগ, লোগো ও স্টক সতর্কতা পরিবর্তন করুন।</p></div>' +
    `<img class="settings-logo-preview" src="${esc(resolvedLogo(s))}" alt="লোগো"></div>` +
    '<div class="formgrid">' +
    field('কারখানার নাম', 'businessName', s.businessName) +
    field('ট্যাগলাইন', 'tagline', s.tagline) +
    field('মালিকের নাম', 'owner', s.owner) +
    field('ফোন', 'phone', s.phone) +
    field('হোয়াটসঅ্যাপ', 'whatsapp', s.whatsapp) +
    field('ই-মেইল', 'email', s.email, 'email') +
    field('ওয়েবসাইট', 'website', s.website) +
    field('ট্রেড লাইসেন্স', 'tradeLicense', s.tradeLicense) +
    field('বিআইএন', 'bin', s.bin ?? '') +
    field('ভ্যাট হার (%)', 'vatRate', s.vatRate ?? 0, 'number') +
    field('স্বাক্ষরকারী (নাম ও পদবী)', 'signatory', s.signatory ?? '', 'text', 'full') +
    field('ঠিকানা', 'address', s.address, 'text', 'full') +
    field('Default Low Raw', 'lowRaw', s.lowRaw, 'number') +
    field('Default Low Product', 'lowProduct', s.lowProduct, 'number') +
    textareaField('চালানের নোট', 'invoiceNote', s.invoiceNote) +
    '<div class="field full"><label for="logoFile">কারখানার লোগো</label><input id="logoFile" name="logoFile" type="file" accept="image/*">' +
    '<label class="checkline"><input name="resetLogo" type="checkbox" value="1"> ডিফল্ট প্লাস্টিক কারখানা লোগো ব্যবহার করুন</label></div>' +
    '<div class="full actionrow"><button class="primary" type="submit">সেটিংস সংরক্ষণ</button>' +
    '<button id="resetBtn" class="danger" type="button">ডেমো ডেটা রিসেট</button></div>' +
    '</div></form>'
  );
}

/**
 * The settings after a save of the form: every other key kept, the texts trimmed, the levels as
 * numbers, the logo given. A new object: the document's settings are replaced, never changed.
 */
export function savedSettings(current, data, logo) {
  const next = { ...current };
  for (const key of TEXT_SETTINGS) next[key] = String(data.get(key) ?? '').trim();
  next.lowRaw = num(data.get('lowRaw'));
  next.lowProduct = num(data.get('lowProduct'));
  next.vatRate = num(data.get('vatRate'));
  next.logo = logo;
  return next;
}

async function save(form) {
  const data = new FormData(form);
  const current = app.state.settings || {};
  let logo = current.logo ?? '';
  if (data.get('resetLogo')) logo = '';
  const file = data.get('logoFile');
  if (file && file.size > 0) {
    try {
      logo = await fileToDataURL(file, 900, 0.88);
    } catch {
      return; // an unreadable file: the settings stay as they were
    }
  }
  app.state.settings = savedSettings(app.state.settings || {}, data, logo);
  await storeAndShow('সেটিংস সংরক্ষণ হয়েছে', [{ op: 'settings' }]);
}

async function demoReset() {
  if (!confirm('সব Local data মুছে ডেমো ডেটা ফেরত আনবেন?')) return;
  if (!(await snapshotFirst())) return;
  app.state = seed();
  await storeAndShow('ডেমো ডেটা রিসেট হয়েছে', undefined, 'demo-reset');
}

export function renderSettings(c) {
  c.innerHTML = settingsMarkup(app.state.settings || {}) + (IS_DESKTOP && app.user ? USERS_CARD + NETWORK_CARD : '') + SNAPSHOTS_CARD;
  const form = c.querySelector('#settingsForm');
  const submit = form.querySelector('button[type="submit"]');
  form.onsubmit = async (event) => {
    event.preventDefault();
    // One save at a time: a second click while a picture is scaled would write twice.
    if (submit.disabled) return;
    submit.disabled = true;
    try {
      await save(form);
    } finally {
      submit.disabled = false;
    }
  };
  bindButton('resetBtn', demoReset);
  showSnapshots(c.querySelector('#snapshotsCard'));
  const users = c.querySelector('#usersCard');
  if (users) showUsers(users, app.user.id);
  const network = c.querySelector('#networkCard');
  if (network) showNetwork(network);
}
