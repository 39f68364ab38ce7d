// The page table, navigation, page switching, the business settings in the frame, and the
// brand bar's language, backup and restore, the clock and the quick actions.
import { app, IS_DESKTOP, currentRole } from '../app-state.js';
import { mayOpen, mayManage, roleLabel } from '../domain/roles.js';
import { tr } from '../domain/i18n.js';
import { today } from '../domain/figures.js';
import { currentFigures } from '../data/kept.js';
import { normalize, isStoredDocument, resolvedLogo, documentText } from '../domain/document.js';
import { seed } from '../domain/seed.js';
import { persist, setReloaded, setSaved } from '../data/storage.js';
import { prepareWhenIdle } from './idle-work.js';
import { esc } from '../esc.js';
import { updateStatusUI } from './status.js';
import { download } from './download.js';
import { setActions, toast, saveFailed, setRedraw } from './ui.js';
import { snapshotFirst } from './snapshot-first.js';
import { showBusy, hideBusy } from './busy.js';
import { storedLanguage, rememberLanguage, bindWindowToggle, refreshWindowToggle } from './window-mode.js';
import { restoreQuestion } from '../domain/restore-question.js';

const byId = (id) => document.getElementById(id);

// The page renderers by page key, and the one drawn for an unknown key: handed in by the start-up,
// so that the frame never imports the pages (which import the frame's actions).
let PAGES = {};
let renderDashboard = () => {};

/** Sets the dispatch table of the page switch. */
export function setPages(pages, fallback) {
  PAGES = pages;
  renderDashboard = fallback;
}

/** Page key, icon and Bengali label, in navigation order. */
export const MENUS = [
  ['dashboard', '⌂', 'ড্যাশবোর্ড'],
  ['materials', '◆', 'কাঁচামাল'],
  ['purchases', '▤', 'কাঁচামাল ক্রয়'],
  ['production', '⚙', 'উৎপাদন ব্যাচ'],
  ['products', '▦', 'তৈরি পণ্য/স্টক'],
  ['machines', '◈', 'মেশিন'],
  ['workers', '♟', 'শ্রমিক/কর্মচারী'],
  ['quality', '✓', 'কোয়ালিটি কন্ট্রোল'],
  ['waste', '♻', 'বর্জ্য/রিসাইকেল'],
  ['sales', '৳', 'বিক্রয়'],
  ['customers', '♙', 'ক্রেতা'],
  ['suppliers', '♜', 'সাপ্লায়ার'],
  ['payments', '⇄', 'বাকি/পেমেন্ট'],
  ['expenses', '▥', 'খরচ'],
  ['reports', '◫', 'রিপোর্ট'],
  ['settings', '⚙', 'সেটিংস'],
  ['activity', '☰', 'কার্যকলাপ'],
];

export const EN = {
  dashboard: 'Dashboard',
  materials: 'Raw Materials',
  purchases: 'Raw Purchases',
  production: 'Production Batches',
  products: 'Finished Products / Stock',
  machines: 'Machines',
  workers: 'Workers',
  quality: 'Quality Control',
  waste: 'Waste / Recycle',
  sales: 'Sales',
  customers: 'Customers',
  suppliers: 'Suppliers',
  payments: 'Payments',
  expenses: 'Expenses',
  reports: 'Reports',
  settings: 'Settings',
  activity: 'Activity',
};

const DEFAULT_NAME = 'Tovin Plastic Factory';
const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

/** The heading of a page in the current language; the key itself when it has no label. */
export function pageLabel(key, lang = app.lang) {
  if (lang === 'bn') {
    const row = MENUS.find((m) => m[0] === key);
    return row ? row[2] : key;
  }
  return hasOwn(EN, key) ? EN[key] : key;
}

function businessName() {
  const name = app.state.settings?.businessName;
  return name === undefined || name === null || name === '' ? DEFAULT_NAME : String(name);
}

/** Whether the page `key` is offered: to the role on show, and the activity log in desktop mode
 *  only (browser mode keeps none). */
export function offered(key, role = currentRole()) {
  if (key === 'activity' && !IS_DESKTOP) return false;
  return mayOpen(role, key);
}

export function renderNav() {
  refreshRoleFrame();
  const buttons = MENUS.filter(([key]) => offered(key)).map(([key, icon, bn]) => {
    const active = key === app.current ? ' active' : '';
    const label = app.lang === 'bn' ? bn : EN[key];
    return `<button class="navbtn${active}" data-page="${esc(key)}"><span>${icon}</span><span>${label}</span></button>`;
  }).join('');
  const note =
    '<div class="side-note"><b>🔒 Local Data Only</b><br>কারখানার কাঁচামাল, উৎপাদন, পণ্য, বিক্রয় ও হিসাবের কোনো তথ্য কোথাও পাঠানো হয় না।</div>';
  const sidebar = byId('sidebar');
  sidebar.innerHTML = buttons + note;
  for (const el of sidebar.querySelectorAll('[data-page]')) el.onclick = () => openPage(el.dataset.page);
}

function refreshWindowTitle() {
  byId('windowTitle').textContent = `${businessName()} — ${byId('pageTitle').textContent}`;
}

export function openPage(key) {
  app.view = null;
  // A page the role may not use opens as the dashboard.
  showPage(offered(key) ? key : 'dashboard');
}

/** The frame's parts that depend on the role: the brand bar's backup and restore (owner), the
 *  quick actions the role can follow, and the profile panel's role line and password button. */
function refreshRoleFrame() {
  const role = currentRole();
  const owner = mayManage(role);
  byId('backupBtn')?.classList.toggle('hidden', !owner);
  byId('restoreInput')?.closest('label')?.classList.toggle('hidden', !owner);
  for (const el of document.querySelectorAll('[data-quick]')) {
    const page = { sale: 'sales', production: 'production', report: 'reports' }[el.dataset.quick];
    el.classList.toggle('hidden', !offered(page, role));
  }
  const line = byId('profileRoleLine');
  if (line) {
    line.classList.toggle('hidden', !app.user);
    byId('profileRoleLabel').textContent = tr('ভূমিকা', 'Role');
    byId('profileRole').textContent = app.user ? roleLabel(app.user.role, app.lang) : '';
  }
  const button = byId('passwordBtn');
  if (button) {
    button.classList.toggle('hidden', !app.user);
    button.textContent = tr('পাসওয়ার্ড পরিবর্তন', 'Change password');
  }
}

// Shows the page of the key with its navigation and title; a view open over it stays.
function showPage(key) {
  app.current = key;
  renderNav();
  byId('pageTitle').textContent = pageLabel(key);
  refreshWindowTitle();
  renderPage();
}

/** Draws the page on show (or the view open over it) again with fresh figures; one snapshot
 *  serves the whole draw. */
export function renderPage() {
  const figs = currentFigures();
  updateStatusUI(figs);
  setActions();
  const view = app.view && app.view.page === app.current ? app.view.draw : null;
  const render = view ?? (hasOwn(PAGES, app.current) ? PAGES[app.current] : renderDashboard);
  render(byId('content'), figs);
}
setRedraw(renderPage);

const orFallback = (v, fallback) => (v === undefined || v === null || v === '' ? fallback : v);

export function applySettings() {
  const s = app.state.settings || {};
  const text = (id, value) => {
    const el = byId(id);
    if (el) el.textContent = value ?? '';
  };
  const src = (id, value) => {
    const el = byId(id);
    if (el) el.src = value;
  };
  text('brandName', s.businessName);
  text('brandTagline', orFallback(s.tagline, 'প্লাস্টিক কারখানা ব্যবস্থাপনা'));
  text('profilePhone', orFallback(s.phone, '—'));
  text('profilePlace', orFallback(s.address, '—'));
  text('profileOwner', s.owner === undefined || s.owner === null || s.owner === '' ? 'কারখানার মালিক' : `মালিক: ${s.owner}`);
  const logo = resolvedLogo(s);
  src('brandLogo', logo);
  src('profileLogo', logo);
  src('mobileAuthLogo', logo);
  src('authLogo', 'login-plastic.webp');
  text('authBusinessName', s.businessName);
  text('authBusinessTagline', orFallback(s.tagline, 'প্লাস্টিক কারখানা ব্যবস্থাপনা'));
  document.title = `${businessName()} — প্লাস্টিক কারখানা ম্যানেজমেন্ট`;
  // The title bar follows a new business name at once, not only at the next page switch.
  refreshWindowTitle();
}

/**
 * Writes the document after a change of the whole of it (`changes` left out) or of its settings
 * (`changes` says so) and, once it is stored, shows it: frame, page, message. A failed write is
 * shown in red; the change stays in memory and goes out with the next save that succeeds.
 * `reason` tells the host's log why a whole document came ("restore", "demo-reset").
 */
export async function storeAndShow(message, changes, reason) {
  try {
    await persist(changes, { reason });
  } catch (error) {
    saveFailed(error);
    return;
  }
  applySettings();
  renderPage();
  toast(message);
}

// Every save that succeeded refreshes the status panel.
setSaved(() => {
  updateStatusUI();
  prepareWhenIdle();
});

// Another window's save replaced the document: the frame and the page on show follow it. The
// settings page is left as it is, since its form holds what the user typed and saves again.
setReloaded(() => {
  applySettings();
  if (app.current !== 'settings') renderPage();
});

function showLanguage(lang) {
  app.lang = lang;
  byId('bnBtn').classList.toggle('active', lang === 'bn');
  byId('enBtn').classList.toggle('active', lang === 'en');
  refreshWindowToggle();
}

function setLanguage(lang) {
  showLanguage(lang);
  rememberLanguage(lang);
  showPage(app.current);
}

/** A document as a downloaded backup file: indented JSON, named by its UTC date (YYYY-MM-DD). */
export function downloadBackup(doc, date) {
  download(`plastic-factory-backup-${date}.json`, documentText(doc, { backup: true }), 'application/json');
  toast('ব্যাকআপ ডাউনলোড হয়েছে');
}

/** The document in memory as a downloaded file. */
export function backup() {
  downloadBackup(app.state, today());
}

export const NOT_A_BACKUP = 'সঠিক backup JSON নয়';

/**
 * Every restore's path: a value that is no document is refused; else the stored document is kept
 * as a snapshot first, then the restored one replaces it, is written and shown.
 */
export async function restoreDocument(doc) {
  if (!isStoredDocument(doc)) {
    alert(NOT_A_BACKUP);
    return;
  }
  await showBusy();
  try {
    if (!(await snapshotFirst())) return;
    app.state = normalize(doc, seed());
    await storeAndShow('রিস্টোর সম্পন্ন', undefined, 'restore');
  } finally {
    hideBusy();
  }
}

// The loading line covers reading the file and, once the user agreed, storing and drawing it.
async function restore(event) {
  const input = event.target;
  const file = input.files && input.files[0];
  if (!file) return;
  await showBusy();
  let doc;
  try {
    doc = JSON.parse(await file.text());
  } catch {
    doc = undefined;
  } finally {
    hideBusy();
  }
  if (!isStoredDocument(doc)) {
    alert(NOT_A_BACKUP);
    return;
  }
  if (!confirm(restoreQuestion(file.name, doc))) {
    input.value = ''; // the same file can be chosen again
    return;
  }
  await restoreDocument(doc);
}

const CLOCK = new Intl.DateTimeFormat('bn-BD', { hour: '2-digit', minute: '2-digit', second: '2-digit' });

/** Binds the brand bar, the quick actions and the clock; runs before start-up. */
export function bindFrame({ quickForms }) {
  showLanguage(storedLanguage());
  bindWindowToggle();
  byId('bnBtn').onclick = () => setLanguage('bn');
  byId('enBtn').onclick = () => setLanguage('en');
  byId('backupBtn').onclick = backup;
  byId('restoreInput').onchange = restore;
  for (const el of document.querySelectorAll('[data-quick]')) {
    el.onclick = () => {
      const what = el.dataset.quick;
      if (what === 'sale') {
        openPage('sales');
        setTimeout(() => quickForms.sale?.(), 0);
      } else if (what === 'production') {
        openPage('production');
        setTimeout(() => quickForms.production?.(), 0);
      } else if (what === 'report') {
        openPage('reports');
      }
    };
  }
  for (const el of document.querySelectorAll('.quick button:not([data-quick])')) el.onclick = () => window.print();
  setInterval(() => {
    byId('clock').textContent = CLOCK.format(new Date());
  }, 1000);
}
