// Desktop mode's sign-in gate: the host checks the password and keeps the session (a cookie the
// page never sees). With no user yet the gate registers the first owner; afterwards new users are
// added by an owner on the settings page, and the gate only signs in. Own-password change in the
// profile panel.
import { app } from '../app-state.js';
import { tr } from '../domain/i18n.js';
import { qty } from '../domain/formats.js';
import { currentSession, signInHost, signOutHost, addUser, changeUser, pairDevice } from './session.js';
import { setSessionEnded } from './storage.js';

const byId = (id) => document.getElementById(id);

/** The wait before a registration that met a server error is sent once more. */
const RETRY_WAIT_MS = 700;

/** Passwords kept by the host have at least this many characters. */
export const MIN_PASSWORD = 8;
const characters = (text) => [...text].length;

function message(id, text, color = '') {
  const el = byId(id);
  el.textContent = text;
  el.style.color = color;
}

// The start-up's wait for a signed-in user, while the gate is up for the first time.
let waiting = null;

function showSignedIn(user, { hideGate = true } = {}) {
  app.user = user;
  if (hideGate) byId('authGate').classList.add('hidden');
  byId('profileName').textContent = user.name ?? '';
  byId('loginPassword').value = '';
}

function afterSignIn(user) {
  const before = app.user;
  showSignedIn(user);
  if (waiting) {
    const done = waiting;
    waiting = null;
    done(user);
  } else if (before?.id !== user.id || before?.role !== user.role) {
    // The session had ended while the page was open and someone else signed in: start afresh.
    location.reload();
  }
  // The same user again goes on where the page was (an open dialog keeps what was typed).
}

/** The pairing code in a page address's fragment (`#pair=CODE`), or ''. */
export function pairingCodeOf(hash) {
  const m = /^#pair=([A-Za-z0-9]{4,16})$/.exec(hash ?? '');
  return m ? m[1].toUpperCase() : '';
}

/** The words for a pairing the host refused. */
export function joinError(error) {
  if (error?.status === 429) return tr('অনেকবার ভুল কোড দেওয়া হয়েছে — ১০ মিনিট পরে চেষ্টা করুন', 'Too many wrong codes — try again in 10 minutes');
  if (error?.status === 403) return tr('কোডটি সঠিক নয় বা মেয়াদ শেষ — মালিকের কাছে নতুন কোড নিন', 'The code is wrong or has run out — ask the owner for a new one');
  if (error?.field === 'mobile' && error.message === 'mobile taken') return tr('এই মোবাইল নম্বর অন্য ব্যবহারকারীর', 'This mobile number belongs to another user');
  if (error?.field === 'mobile') return 'সঠিক মোবাইল নম্বর দিন';
  if (error?.field === 'password') return 'পাসওয়ার্ড কমপক্ষে ৮ অক্ষরের দিন';
  return tr('লোকাল সার্ভিসে পৌঁছানো যায়নি', 'The local service could not be reached');
}

/** The sign-in screen's "কোড দিয়ে যোগ দিন": a new device joins with the owner's one-time code,
 *  a mobile number and a password of its own, and is signed in as the user the owner named. */
export function bindJoin(showTab) {
  const open = byId('joinOpen');
  open.classList.remove('hidden');
  open.onclick = () => {
    showTab('join');
    byId('joinCode').focus();
  };
  byId('joinForm').onsubmit = async (event) => {
    event.preventDefault();
    const code = byId('joinCode').value.trim().toUpperCase();
    const mobile = byId('joinMobile').value.trim();
    const password = byId('joinPassword').value;
    if (characters(password) < MIN_PASSWORD) return message('joinMessage', 'পাসওয়ার্ড কমপক্ষে ৮ অক্ষরের দিন');
    if (password !== byId('joinConfirm').value) return message('joinMessage', 'দুই পাসওয়ার্ড মিলছে না');
    let user;
    try {
      user = await pairDevice(code, mobile, password);
    } catch (error) {
      return message('joinMessage', joinError(error));
    }
    for (const id of ['joinCode', 'joinPassword', 'joinConfirm']) byId(id).value = '';
    if (pairingCodeOf(location.hash)) history.replaceState(null, '', location.pathname + location.search);
    afterSignIn(user);
  };
}

/** Puts the gate up: the registration of the first owner while no user exists, else the sign-in. */
function showGate(setup, showTab) {
  document.querySelector('[data-auth="register"]')?.classList.toggle('hidden', !setup);
  showTab(setup ? 'register' : 'login');
  byId('authGate').classList.remove('hidden');
}

/** Start-up: the signed-in user, at once when this browser holds a live session (the start-up
 *  hides the gate once the records are drawn), else once the gate has signed someone in. */
export async function hostSession(showTab, answer) {
  for (const id of ['registerPassword', 'registerConfirm']) byId(id).minLength = MIN_PASSWORD;
  let session;
  if (answer) session = answer.status === 200 ? { user: answer.body.user, setup: false } : { user: null, setup: answer.body.setup === true };
  else {
    try {
      session = await currentSession();
    } catch {
      session = { user: null, setup: false };
    }
  }
  setSessionEnded(() => {
    if (!byId('authGate').classList.contains('hidden')) return;
    showGate(false, showTab);
    byId('loginMobile').value = app.user?.mobile ?? '';
    message('loginMessage', tr('সেশন শেষ হয়েছে — আবার লগইন করুন', 'The session has ended — sign in again'));
  });
  if (session.user) {
    // The gate stays until the records are drawn (a failed start-up leaves it up).
    showSignedIn(session.user, { hideGate: false });
    return session.user;
  }
  showGate(session.setup, showTab);
  // A device's link from the owner's network card: the code is filled in, the rest asked.
  const code = pairingCodeOf(location.hash);
  if (code && !session.setup) {
    showTab('join');
    byId('joinCode').value = code;
  }
  return new Promise((resolve) => {
    waiting = resolve;
  });
}

export async function hostSignIn(mobile, password) {
  let user;
  try {
    user = await signInHost(mobile, password);
  } catch (error) {
    if (error.status === 401) return message('loginMessage', 'Mobile বা Password সঠিক নয়');
    if (error.status === 429) {
      const minutes = Math.max(1, Math.ceil(error.retryAfter / 60));
      return message('loginMessage', tr(`অনেকবার ভুল হয়েছে — ${qty(minutes)} মিনিট পরে চেষ্টা করুন`, `Too many wrong tries — try again in ${minutes} minutes`));
    }
    return message('loginMessage', tr('লোকাল সার্ভিসে পৌঁছানো যায়নি', 'The local service could not be reached'));
  }
  afterSignIn(user);
}

/** The first owner, from the registration form (already checked for the number and the match). */
export async function hostRegister({ name, mobile, password }) {
  if (characters(password) < MIN_PASSWORD) return message('registerMessage', 'পাসওয়ার্ড কমপক্ষে ৮ অক্ষরের দিন');
  let user;
  try {
    user = await addUser({ name, mobile, password }).catch(async (error) => {
      // A server error or no answer at all: sent once more after a moment, as a save is.
      if (error.status !== undefined && error.status < 500) throw error;
      await new Promise((resolve) => setTimeout(resolve, RETRY_WAIT_MS));
      return addUser({ name, mobile, password });
    });
  } catch (error) {
    if (error.field === 'mobile') return message('registerMessage', 'সঠিক মোবাইল নম্বর দিন');
    if (error.field === 'password') return message('registerMessage', 'পাসওয়ার্ড কমপক্ষে ৮ অক্ষরের দিন');
    if (error.field === 'name') return message('registerMessage', tr('নাম দিন', 'Enter a name'));
    return message('registerMessage', tr('নিবন্ধন করা যায়নি — মালিক আগেই আছেন', 'Registration failed — there is an owner already'));
  }
  message('registerMessage', 'Local registration সম্পন্ন।', 'var(--green)');
  afterSignIn(user);
}

export async function hostSignOut() {
  await signOutHost();
  location.reload();
}

/** The profile panel's own-password change: the present password, the new one twice. */
export function bindPasswordChange() {
  const form = byId('passwordForm');
  byId('passwordBtn').onclick = () => {
    form.classList.toggle('hidden');
    const name = (id, text) => {
      byId(id).placeholder = text;
      byId(id).setAttribute('aria-label', text);
    };
    name('passwordCurrent', tr('বর্তমান পাসওয়ার্ড', 'Current password'));
    name('passwordNew', tr('নতুন পাসওয়ার্ড', 'New password'));
    name('passwordConfirm', tr('নতুন পাসওয়ার্ড নিশ্চিত', 'Confirm the new password'));
    form.querySelector('button[type="submit"]').textContent = tr('সংরক্ষণ', 'Save');
    message('passwordMessage', '');
  };
  form.onsubmit = async (event) => {
    event.preventDefault();
    const current = byId('passwordCurrent').value;
    const next = byId('passwordNew').value;
    if (characters(next) < MIN_PASSWORD) return message('passwordMessage', 'পাসওয়ার্ড কমপক্ষে ৮ অক্ষরের দিন');
    if (next !== byId('passwordConfirm').value) return message('passwordMessage', 'দুই পাসওয়ার্ড মিলছে না');
    try {
      await changeUser(app.user.id, { password: next, currentPassword: current });
    } catch (error) {
      if (error.field === 'currentPassword') return message('passwordMessage', tr('বর্তমান পাসওয়ার্ড সঠিক নয়', 'The current password is not correct'));
      return message('passwordMessage', tr('পাসওয়ার্ড বদলানো যায়নি', 'The password could not be changed'));
    }
    for (const id of ['passwordCurrent', 'passwordNew', 'passwordConfirm']) byId(id).value = '';
    message('passwordMessage', tr('পাসওয়ার্ড পরিবর্তন হয়েছে — অন্য সব সেশন বন্ধ হয়েছে', 'Password changed — every other session has ended'), 'var(--green)');
  };
}
