// The sign-in gate. Browser mode: one local account (salted SHA-256 of the password) in local
// storage, the session lasting one browser tab. Desktop mode: the host's users and sessions
// (host-sign-in.js).
import { IS_DESKTOP } from '../app-state.js';
import { hostSession, hostSignIn, hostRegister, hostSignOut, bindPasswordChange, bindJoin } from './host-sign-in.js';
import { uid, SALT_PREFIX } from '../domain/document.js';
import { tr } from '../domain/i18n.js';

export const ACCOUNT_KEY = 'tovin_plastic_account_v1';
export const SESSION_KEY = 'tovin_plastic_session_v1';
export const MOBILE_PATTERN = /^(?:\+?88)?01[3-9]\d{8}$/;

const byId = (id) => document.getElementById(id);

/** SHA-256 of the UTF-8 text as 64 lowercase hexadecimal digits (Web Crypto). */
export async function digest(text) {
  const bytes = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(bytes), (b) => b.toString(16).padStart(2, '0')).join('');
}

/** The stored account of browser mode, or null when there is none. */
async function readAccount() {
  try {
    const text = localStorage.getItem(ACCOUNT_KEY);
    return text === null ? null : JSON.parse(text);
  } catch {
    return null;
  }
}

/** The stored account, or null; an account that cannot be read counts as none. */
export async function getAccount() {
  try {
    return await readAccount();
  } catch {
    return null;
  }
}

export async function saveAccount(account) {
  const text = JSON.stringify({ name: account.name, mobile: account.mobile, salt: account.salt, hash: account.hash });
  localStorage.setItem(ACCOUNT_KEY, text);
}

const validAccount = (a) => a !== null && typeof a === 'object' && !Array.isArray(a);

function message(id, text, color = '') {
  const el = byId(id);
  el.textContent = text;
  el.style.color = color;
}

// Texts of the current-password check, in both languages.
const CURRENT = {
  label: () => tr('বর্তমান পাসওয়ার্ড', 'Current password'),
  missing: () => tr('বর্তমান পাসওয়ার্ড দিন', 'Enter the current password'),
  wrong: () => tr('বর্তমান পাসওয়ার্ড সঠিক নয়', 'The current password is not correct'),
  unreadable: () => tr('অ্যাকাউন্ট পড়া যায়নি — আবার চেষ্টা করুন', 'The account could not be read — try again'),
};

/** With an account stored, registering replaces it only for someone who knows its password: the
 *  form then asks for it as well. */
function askCurrentPassword(ask) {
  const field = byId('registerCurrentField');
  field.classList.toggle('hidden', !ask);
  field.querySelector('label').textContent = CURRENT.label();
  byId('registerCurrent').required = ask;
}

function showTab(which) {
  for (const tab of document.querySelectorAll('[data-auth]')) tab.classList.toggle('active', tab.dataset.auth === which);
  byId('loginForm').classList.toggle('hidden', which !== 'login');
  byId('registerForm').classList.toggle('hidden', which !== 'register');
  byId('joinForm').classList.toggle('hidden', which !== 'join');
  if (which === 'register' && !IS_DESKTOP) getAccount().then((account) => askCurrentPassword(validAccount(account)));
}

async function register(event) {
  event.preventDefault();
  const name = byId('registerName').value.trim();
  const mobile = byId('registerMobile').value.trim();
  const password = byId('registerPassword').value;
  const confirmation = byId('registerConfirm').value;
  if (!MOBILE_PATTERN.test(mobile)) return message('registerMessage', 'সঠিক মোবাইল নম্বর দিন');
  if (IS_DESKTOP) {
    if (password !== confirmation) return message('registerMessage', 'দুই পাসওয়ার্ড মিলছে না');
    return hostRegister({ name, mobile, password });
  }
  if (password.length < 4) return message('registerMessage', 'পাসওয়ার্ড কমপক্ষে ৪ অক্ষরের দিন');
  if (password !== confirmation) return message('registerMessage', 'দুই পাসওয়ার্ড মিলছে না');
  let account;
  try {
    account = await readAccount();
  } catch {
    return message('registerMessage', CURRENT.unreadable());
  }
  if (validAccount(account)) {
    askCurrentPassword(true);
    const current = byId('registerCurrent').value;
    if (current === '') return message('registerMessage', CURRENT.missing());
    if ((await digest(String(account.salt) + current)) !== account.hash) return message('registerMessage', CURRENT.wrong());
  }
  const salt = uid(SALT_PREFIX);
  const hash = await digest(salt + password);
  try {
    await saveAccount({ name, mobile, salt, hash });
  } catch {
    return; // the stored account stays as it was
  }
  byId('registerCurrent').value = '';
  askCurrentPassword(true);
  message('registerMessage', 'Local registration সম্পন্ন।', 'var(--green)');
  setTimeout(() => document.querySelector('[data-auth="login"]')?.click(), 800);
}

async function signIn(event) {
  event.preventDefault();
  const mobile = byId('loginMobile').value.trim();
  const password = byId('loginPassword').value;
  if (IS_DESKTOP) return hostSignIn(mobile, password);
  const account = await getAccount();
  if (!validAccount(account)) return message('loginMessage', 'প্রথমে Register করুন');
  if (mobile !== account.mobile || (await digest(String(account.salt) + password)) !== account.hash)
    return message('loginMessage', 'Mobile বা Password সঠিক নয়');
  sessionStorage.setItem(SESSION_KEY, 'active');
  byId('authGate').classList.add('hidden');
  byId('profileName').textContent = account.name ?? '';
  byId('loginPassword').value = '';
}

function signOut() {
  if (IS_DESKTOP) return hostSignOut();
  sessionStorage.removeItem(SESSION_KEY);
  byId('authGate').classList.remove('hidden');
}

/** Binds the tabs, the two forms and the sign-out button; runs once the mode is known. */
export function bindAuth() {
  for (const tab of document.querySelectorAll('[data-auth]')) tab.onclick = () => showTab(tab.dataset.auth);
  byId('registerForm').onsubmit = register;
  byId('loginForm').onsubmit = signIn;
  byId('logoutBtn').onclick = signOut;
  if (IS_DESKTOP) {
    bindPasswordChange();
    bindJoin(showTab);
  }
}

/** Desktop mode's start-up: resolves with the signed-in user, once there is one. */
export function desktopSignIn(session) {
  return hostSession(showTab, session);
}

/** Browser mode's start-up: the stored account's number and name, and no gate when this tab is
 *  signed in. */
export async function checkSession() {
  const account = await getAccount();
  askCurrentPassword(validAccount(account));
  if (!validAccount(account)) return;
  byId('loginMobile').value = account.mobile ?? '';
  byId('profileName').textContent = account.name ?? '';
  if (sessionStorage.getItem(SESSION_KEY) === 'active') byId('authGate').classList.add('hidden');
}

/** Desktop mode: the install card says the program is installed and no longer links. */
export function markInstalled() {
  byId('installTitle').textContent = 'WINDOWS APP · INSTALLED';
  byId('installText').textContent = 'PC Local Database · কারখানার ডেটা এই কম্পিউটারেই';
  byId('desktopInstallLink').onclick = (event) => event.preventDefault();
}
