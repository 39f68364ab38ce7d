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

/** Desktop mode: the page came from the host on the loopback address (any port). */
export const IS_DESKTOP =
  typeof location !== 'undefined' &&
  location.protocol === 'http:' &&
  (location.hostname === '127.0.0.1' || location.hostname === 'localhost');

/** The role the page is drawn for: the signed-in user's in desktop mode; browser mode's single
 *  local account is the owner. */
export function currentRole() {
  if (!IS_DESKTOP) return 'owner';
  return app.user?.role ?? 'storekeeper';
}
