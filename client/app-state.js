// The client's few globals: the document in memory and what is on show.
import { seed } from './domain/seed.js';
import { currentLanguage, useLanguage } from './domain/i18n.js';

export const app = {
  /** The state document; the master copy from the load step on. */
  state: seed(),
  /** Page key of the page on show. */
  current: 'dashboard',
  /** A view drawn in place of the page on show (a statement, a stock card): {page, draw}, or null. */
  view: null,
  /** Language of the page labels: "bn" or "en". */
  get lang() {
    return currentLanguage();
  },
  set lang(value) {
    useLanguage(value);
  },
  /** Where the document lives, shown in the footer. */
  storageMode: 'Browser Local Database',
  /** Desktop mode: the signed-in user as the host knows it ({id, name, mobile, role}), or null. */
  user: null,
};

/** Desktop mode: the page came from the host, on this PC or over the factory's network. Decided
 *  once at start-up by `detectHost`; false until then and in browser mode. */
export let IS_DESKTOP = false;

/** Whether the answer of `GET /api/session` is the host's: its JSON with the user, or its refusal
 *  to a browser that is not signed in. A plain web server answers neither. */
export function isHostSessionAnswer(status, body) {
  if (!body || typeof body !== 'object') return false;
  if (status === 200) return typeof body.user === 'object' && body.user !== null;
  return status === 401 && body.error === 'not signed in';
}

/** Asks the page's own server whether it is the host (the head of the page sends the question
 *  early as `plasticHostProbe`); sets `IS_DESKTOP` and gives the session answer for the sign-in. */
export async function detectHost() {
  if (typeof location === 'undefined' || !/^https?:$/.test(location.protocol)) return null;
  const early = typeof window !== 'undefined' ? window.plasticHostProbe : undefined;
  if (early) window.plasticHostProbe = undefined;
  let res = early && (await early.catch(() => null));
  if (!res) res = await fetch('/api/session', { cache: 'no-store' }).catch(() => null);
  if (!res) return null;
  let body = null;
  try {
    body = await res.json();
  } catch {
    body = null;
  }
  IS_DESKTOP = isHostSessionAnswer(res.status, body);
  return IS_DESKTOP ? { status: res.status, body } : null;
}

/** The role the page is drawn for: the signed-in user's in desktop mode; browser mode's single
 *  local account is the owner. */
export function currentRole() {
  if (!IS_DESKTOP) return 'owner';
  return app.user?.role ?? 'storekeeper';
}
