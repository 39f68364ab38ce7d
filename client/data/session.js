// Desktop mode's accounts, kept by the host: the session (an HttpOnly cookie the page never sees),
// the users and the activity log. Every call throws an error with the answer's `status` and the
// host's `error` and `field` when the host refuses.

async function call(path, { method = 'GET', body } = {}) {
  const init = { method, cache: 'no-store', headers: {} };
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const res = await fetch(path, init);
  const text = await res.text();
  let data = null;
  try {
    data = text ? JSON.parse(text) : null;
  } catch {
    data = null;
  }
  if (!res.ok) {
    const error = new Error(data?.error ?? `Local app service error ${res.status}`);
    throw Object.assign(error, {
      status: res.status,
      field: data?.field,
      setup: data?.setup === true,
      retryAfter: Number(res.headers.get('retry-after')) || 0,
    });
  }
  return data;
}

/** The signed-in user, or null; `setup` is true while the host has no user at all. */
export async function currentSession() {
  try {
    const data = await call('/api/session');
    return { user: data.user, setup: false };
  } catch (error) {
    if (error.status === 401) return { user: null, setup: error.setup };
    throw error;
  }
}

export const signInHost = (mobile, password) => call('/api/session', { method: 'POST', body: { mobile, password } }).then((d) => d.user);
export const signOutHost = () => call('/api/session', { method: 'DELETE' }).catch(() => null);

/** The first owner (no user yet), or a new user made by the owner. */
export const addUser = (user) => call('/api/users', { method: 'POST', body: user }).then((d) => d.user);
export const listUsers = () => call('/api/users').then((d) => d.users);
export const changeUser = (id, change) => call(`/api/users/${encodeURIComponent(id)}`, { method: 'PATCH', body: change }).then((d) => d.user);
export const removeUser = (id) => call(`/api/users/${encodeURIComponent(id)}`, { method: 'DELETE' });

/** The activity log: `from`, `to` (UTC calendar dates, inclusive) and `user` (an id), each optional. */
export function readActivity({ from = '', to = '', user = '' } = {}) {
  const query = new URLSearchParams();
  if (from) query.set('from', from);
  if (to) query.set('to', to);
  if (user) query.set('user', user);
  const text = query.toString();
  return call('/api/audit' + (text ? '?' + text : '')).then((d) => d.entries);
}

/** Sharing on the factory's network: {lan, addresses} (owner). */
export const readNetwork = () => call('/api/network');
export const shareOnNetwork = (lan) => call('/api/network', { method: 'PUT', body: { lan } });

/** A one-time code that adds a device as a new user with this name and role: {code, expires, url}. */
export const makePairingCode = (name, role) => call('/api/pair/codes', { method: 'POST', body: { name, role } });
/** Joins with a pairing code: creates the user the owner named and signs them in. */
export const pairDevice = (code, mobile, password) => call('/api/pair', { method: 'POST', body: { code, mobile, password } }).then((d) => d.user);
