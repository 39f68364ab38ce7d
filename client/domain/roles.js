// What each role of the desktop app may use: its pages, its buttons, and whether it sees money.
// The host enforces the same rules; the client only leaves out what a role cannot use. Browser
// mode has its single local account, which is the owner.

export const ROLES = ['owner', 'accountant', 'storekeeper'];

/** A role's name on screen: [Bengali, English]. */
export const ROLE_LABELS = {
  owner: ['মালিক', 'Owner'],
  accountant: ['হিসাবরক্ষক', 'Accountant'],
  storekeeper: ['স্টোরকিপার', 'Storekeeper'],
};

// The pages of a store-keeper: stock and production, nothing about money or parties.
const STOREKEEPER_PAGES = new Set(['dashboard', 'materials', 'production', 'products', 'machines', 'quality', 'waste']);
// Pages of the owner alone.
const OWNER_PAGES = new Set(['settings', 'activity']);

/** Whether `role` may open the page `key`. An unknown role is treated as a store-keeper. */
export function mayOpen(role, key) {
  if (role === 'owner') return true;
  if (role === 'accountant') return !OWNER_PAGES.has(key);
  return STOREKEEPER_PAGES.has(key);
}

/** Delete buttons, the restore and backup buttons, the demo reset: the owner's. */
export const mayDelete = (role) => role === 'owner';
export const mayManage = (role) => role === 'owner';

/** Amounts of money, profit and prices: every role but the store-keeper. */
export const seesMoney = (role) => role === 'owner' || role === 'accountant';

/** A role's label in the language `lang` ("bn" or "en"); the name itself when it is unknown. */
export function roleLabel(role, lang = 'bn') {
  const pair = ROLE_LABELS[role];
  if (!pair) return String(role ?? '');
  return lang === 'bn' ? pair[0] : pair[1];
}
