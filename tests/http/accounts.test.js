// Users, roles and sessions against the running host: the first owner, sign-in and its lock,
// what each role may do on every route, what a store-keeper sees and keeps, session expiry on a
// clock the test moves, the migration of an earlier account, the last owner, and the audit log.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startHost, request, OWNER, tempDir } from './harness.js';

const running = new Set();
after(async () => {
  for (const h of running) await h.stop().catch(() => {});
});
async function host(options = {}) {
  const h = await startHost(options);
  running.add(h);
  return h;
}

const json = (r) => JSON.parse(r.body.toString() || 'null');
const cookieOf = (r) => /plastic_session=([^;]*)/.exec(r.headers['set-cookie'] ?? '')?.[1];
const call = (h, method, target, { body, cookie, headers = {} } = {}) =>
  request(h, method, target, {
    body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
    cookie,
    headers: body === undefined ? headers : { 'Content-Type': 'application/json', ...headers },
  });

async function signIn(h, mobile, password) {
  const r = await call(h, 'POST', '/api/session', { body: { mobile, password }, cookie: null });
  assert.equal(r.status, 200, r.body.toString());
  return `plastic_session=${cookieOf(r)}`;
}

// An owner's host with an accountant and a store-keeper, each signed in.
async function staffedHost(options) {
  const h = await host(options);
  const people = {
    accountant: { name: 'হিসাব', mobile: '01812345678', password: 'accounts-1', role: 'accountant' },
    storekeeper: { name: 'স্টোর', mobile: '01912345678', password: 'stores-1!', role: 'storekeeper' },
  };
  const ids = {};
  for (const [role, p] of Object.entries(people)) {
    const r = await call(h, 'POST', '/api/users', { body: p });
    assert.equal(r.status, 201, r.body.toString());
    ids[role] = json(r).user.id;
  }
  const cookies = {
    owner: h.cookie,
    accountant: await signIn(h, people.accountant.mobile, people.accountant.password),
    storekeeper: await signIn(h, people.storekeeper.mobile, people.storekeeper.password),
    none: null,
  };
  return { h, people, ids, cookies };
}

const doc = {
  version: 1,
  settings: { businessName: 'Test' },
  materials: [{ id: 'RM-1', name: 'PP', openingStock: 3 }],
  suppliers: [],
  customers: [{ id: 'C-1', name: 'Buyer' }],
  purchases: [{ id: 'PU-1', invoice: 'P-1', qty: 5, rate: 10, total: 50, paid: 20, vat: 1 }],
  products: [{ id: 'P-1', name: 'Bucket', salePrice: 120, openingStock: 4 }],
  machines: [],
  workers: [{ id: 'W-1', name: 'Rahim', salary: 9000 }],
  production: [],
  quality: [],
  waste: [],
  sales: [{ id: 'S-1', invoice: 'INV-0001', qty: 2, rate: 30, total: 60, paid: 60, discount: 0, vat: 0 }],
  payments: [{ id: 'PAY-1', amount: 500 }],
  expenses: [{ id: 'X-1', amount: 70 }],
};

test('a new host asks for its first owner; sessions ride on an HttpOnly cookie; /api/account is gone', async () => {
  const h = await host({ owner: false });
  let r = await call(h, 'GET', '/api/session');
  assert.equal(r.status, 401);
  assert.deepEqual(json(r), { error: 'not signed in', setup: true });
  for (const [method, target] of [['GET', '/api/state'], ['POST', '/api/state/changes'], ['GET', '/api/snapshots'], ['GET', '/api/audit'], ['GET', '/api/users']]) {
    r = await call(h, method, target);
    assert.equal(r.status, 401, `${method} ${target}`);
    assert.deepEqual(json(r), { error: 'not signed in' }, `${method} ${target}`);
  }
  assert.equal((await call(h, 'POST', '/api/heartbeat')).status, 200);
  assert.equal((await call(h, 'GET', '/api/account')).status, 404);
  assert.equal((await call(h, 'POST', '/api/account', { body: { name: 'x' } })).status, 404);

  // The fields are checked, naming the one at fault.
  for (const [body, field] of [
    [{ name: 'A', mobile: '0171234567', password: 'long-enough' }, 'mobile'],
    [{ name: 'A', mobile: '01712345678', password: 'short' }, 'password'],
    [{ name: ' ', mobile: '01712345678', password: 'long-enough' }, 'name'],
  ]) {
    r = await call(h, 'POST', '/api/users', { body });
    assert.equal(r.status, 400);
    assert.equal(json(r).field, field);
  }
  // The first user is the owner whatever role was asked for, and is signed in at once.
  r = await call(h, 'POST', '/api/users', { body: { ...OWNER, role: 'storekeeper' } });
  assert.equal(r.status, 201);
  assert.equal(json(r).user.role, 'owner');
  assert.match(r.headers['set-cookie'], /^plastic_session=[A-Za-z0-9_-]{22}; HttpOnly; SameSite=Strict; Path=\/$/);
  const cookie = `plastic_session=${cookieOf(r)}`;
  r = await call(h, 'GET', '/api/session', { cookie });
  assert.equal(r.status, 200);
  assert.deepEqual(Object.keys(json(r).user), ['id', 'name', 'mobile', 'role']);
  assert.equal(json(r).user.name, OWNER.name);
  // From now on a user is added only by a signed-in owner.
  r = await call(h, 'POST', '/api/users', { body: { name: 'B', mobile: '01812345678', password: 'long-enough' } });
  assert.equal(r.status, 401);
  assert.deepEqual(json(await call(h, 'GET', '/api/session')), { error: 'not signed in', setup: false });

  // Sign-out ends the session.
  r = await call(h, 'DELETE', '/api/session', { cookie });
  assert.equal(r.status, 204);
  assert.equal((await call(h, 'GET', '/api/state', { cookie })).status, 401);
});

test('each role on each route', async () => {
  const { h, ids, cookies } = await staffedHost();
  assert.equal((await call(h, 'POST', '/api/state', { body: doc, headers: { 'X-Save-Reason': 'restore' } })).status, 200);
  const version = () => call(h, 'GET', '/api/state').then((r) => Number(r.headers['x-state-version']));
  const changes = async (list, cookie) => call(h, 'POST', '/api/state/changes', { body: { base: await version(), changes: list }, cookie });
  const put = (collection, record) => ({ op: 'put', collection, record });
  const rows = [
    // what, request, owner, accountant, storekeeper, none
    ['read the state', () => ['GET', '/api/state'], 200, 200, 200, 401],
    ['put a sale', () => ['changes', [put('sales', { id: 'S-9', invoice: 'INV-9' })]], 200, 200, 403, 401],
    ['put a payment', () => ['changes', [put('payments', { id: 'PAY-9', amount: 5 })]], 200, 200, 403, 401],
    ['put a worker', () => ['changes', [put('workers', { id: 'W-9', name: 'N' })]], 200, 200, 403, 401],
    ['put stock-side records', () => ['changes', ['materials', 'products', 'production', 'quality', 'waste', 'machines'].map((c, i) => put(c, { id: `${c}-${i}` }))], 200, 200, 200, 401],
    ['remove', () => ['changes', [put('materials', { id: 'RM-7' }), { op: 'remove', collection: 'materials', id: 'RM-7' }]], 200, 403, 403, 401],
    ['settings', () => ['changes', [{ op: 'settings', settings: { businessName: 'X' } }]], 200, 403, 403, 401],
    ['whole document', () => ['POST', '/api/state', doc], 200, 403, 403, 401],
    ['list snapshots', () => ['GET', '/api/snapshots'], 200, 403, 403, 401],
    ['take a snapshot', () => ['POST', '/api/snapshots'], 200, 403, 403, 401],
    ['audit', () => ['GET', '/api/audit'], 200, 403, 403, 401],
    ['list users', () => ['GET', '/api/users'], 200, 403, 403, 401],
    ['add a user', () => ['POST', '/api/users', { name: 'N', mobile: `0161${String(Math.random()).slice(2, 9)}`, password: 'long-enough', role: 'storekeeper' }], 201, 403, 403, 401],
    ['rename a user', () => ['PATCH', `/api/users/${ids.storekeeper}`, { name: 'স্টোর ২' }], 200, 403, 403, 401],
    ['remove a user', () => ['DELETE', `/api/users/U-none`], 404, 403, 403, 401],
  ];
  for (const [what, make, ...expected] of rows) {
    for (const [i, who] of ['owner', 'accountant', 'storekeeper', 'none'].entries()) {
      const [method, target, body] = make();
      const r = method === 'changes' ? await changes(target, cookies[who]) : await call(h, method, target, { body, cookie: cookies[who] });
      assert.equal(r.status, expected[i], `${what} as ${who}: ${r.body.toString().slice(0, 200)}`);
    }
  }
  // A refused list names its first refused change, and nothing of it is applied.
  const before = (await call(h, 'GET', '/api/state')).body.toString();
  const r = await changes([put('materials', { id: 'RM-8' }), put('sales', { id: 'S-8' })], cookies.storekeeper);
  assert.equal(r.status, 403);
  assert.deepEqual(json(r), { error: 'not allowed', op: 1 });
  assert.equal((await call(h, 'GET', '/api/state')).body.toString(), before);
});

test('a store-keeper sees no money, and its put keeps the hidden fields', async () => {
  const { h, cookies } = await staffedHost();
  assert.equal((await call(h, 'POST', '/api/state', { body: doc })).status, 200);
  let r = await call(h, 'GET', '/api/state', { cookie: cookies.storekeeper, headers: { 'Accept-Encoding': 'gzip' } });
  assert.equal(r.status, 200);
  assert.equal(r.headers['content-encoding'], undefined);
  const seen = json(r);
  assert.deepEqual(seen.payments, []);
  assert.deepEqual(seen.expenses, []);
  assert.deepEqual(seen.purchases, [{ id: 'PU-1', invoice: 'P-1', qty: 5 }]);
  assert.deepEqual(seen.sales, [{ id: 'S-1', invoice: 'INV-0001', qty: 2 }]);
  assert.deepEqual(seen.products, [{ id: 'P-1', name: 'Bucket', openingStock: 4 }]);
  assert.deepEqual(seen.workers, [{ id: 'W-1', name: 'Rahim' }]);
  assert.deepEqual(seen.materials, doc.materials);
  assert.deepEqual(json(await call(h, 'GET', '/api/state', { cookie: cookies.accountant })), doc);

  // Editing the product it was shown (and sending a made-up price) leaves the stored price.
  const base = Number(r.headers['x-state-version']);
  r = await call(h, 'POST', '/api/state/changes', {
    cookie: cookies.storekeeper,
    body: { base, changes: [{ op: 'put', collection: 'products', record: { id: 'P-1', name: 'Bucket 20L', openingStock: 6, salePrice: 1 } }] },
  });
  assert.equal(r.status, 200, r.body.toString());
  const stored = json(await call(h, 'GET', '/api/state'));
  assert.deepEqual(stored.products, [{ id: 'P-1', name: 'Bucket 20L', openingStock: 6, salePrice: 120 }]);
});

test('five wrong passwords for a number lock it for ten minutes; the answer does not tell numbers apart', async () => {
  const h = await host();
  for (const mobile of ['01312345678', OWNER.mobile]) {
    const r = await call(h, 'POST', '/api/session', { body: { mobile, password: 'wrong-one' }, cookie: null });
    assert.equal(r.status, 401);
    assert.deepEqual(json(r), { error: 'wrong mobile or password' });
  }
  for (let i = 1; i < 5; ++i)
    assert.equal((await call(h, 'POST', '/api/session', { body: { mobile: OWNER.mobile, password: `wrong-${i}` }, cookie: null })).status, 401);
  for (const password of ['wrong-6', OWNER.password]) {
    const r = await call(h, 'POST', '/api/session', { body: { mobile: OWNER.mobile, password }, cookie: null });
    assert.equal(r.status, 429);
    // Ten minutes from the fifth failure, counting down (a slow build takes seconds per hash).
    const wait = Number(r.headers['retry-after']);
    assert.ok(wait > 540 && wait <= 600, String(wait));
  }
  // Another number is not locked, and the session already open goes on.
  assert.equal((await call(h, 'POST', '/api/session', { body: { mobile: '01312345678', password: 'x' }, cookie: null })).status, 401);
  assert.equal((await call(h, 'GET', '/api/state')).status, 200);
});

test('a session ends after twelve idle hours and after thirty days in any case', async () => {
  const clock = path.join(tempDir('plastic-clock-'), 'offset');
  const at = (hours) => writeFileSync(clock, String(Math.round(hours * 3600 * 1000)));
  at(0);
  const h = await host({ env: { PLASTIC_TEST_CLOCK_FILE: clock } });
  const idle = await signIn(h, OWNER.mobile, OWNER.password);
  const busy = await signIn(h, OWNER.mobile, OWNER.password);
  const state = (cookie) => call(h, 'GET', '/api/state', { cookie }).then((r) => r.status);
  at(11.9);
  assert.equal(await state(busy), 200);
  at(12.05);
  assert.equal(await state(idle), 401);
  assert.equal(await state(busy), 200, 'the request at 11.9 h kept it alive');
  for (let hours = 23; hours < 30 * 24; hours += 11) {
    at(hours);
    assert.equal(await state(busy), 200, `at ${hours} h`);
  }
  at(30 * 24 + 0.01);
  assert.equal(await state(busy), 401);
});

test('an account of the earlier version becomes the first owner; its first sign-in moves it to Argon2id', async () => {
  const local = tempDir('plastic-migrate-');
  const data = path.join(local, 'Orvenix', 'PlasticFactory', 'data');
  mkdirSync(data, { recursive: true });
  const salt = 'SALT-mj1x2k3-a1b2c';
  const hash = createHash('sha256').update(salt + '1234', 'utf8').digest('hex');
  const account = JSON.stringify({ name: 'করিম', mobile: '01712345678', salt, hash });
  writeFileSync(path.join(data, 'account.json'), account);
  const h = await host({ localAppData: local, owner: false });
  assert.deepEqual(json(await call(h, 'GET', '/api/session')), { error: 'not signed in', setup: false });
  assert.equal((await call(h, 'POST', '/api/session', { body: { mobile: '01712345678', password: '12345' } })).status, 401);
  const r = await call(h, 'POST', '/api/session', { body: { mobile: '01712345678', password: '1234' } });
  assert.equal(r.status, 200);
  assert.equal(json(r).user.role, 'owner');
  assert.equal(json(r).user.name, 'করিম');
  const users = JSON.parse(readFileSync(path.join(data, 'users.json'), 'utf8')).users;
  assert.equal(users.length, 1);
  assert.match(users[0].hash, /^\$argon2id\$v=19\$m=19456,t=2,p=1\$/);
  assert.equal(readFileSync(path.join(data, 'account.json'), 'utf8'), account);
  // A new start keeps the user and the new hash.
  await h.halt();
  running.delete(h);
  const again = await host({ localAppData: local, owner: false, port: h.port });
  assert.equal((await call(again, 'POST', '/api/session', { body: { mobile: '01712345678', password: '1234' } })).status, 200);
});

test('the last owner is never removed nor demoted; a changed password ends the other sessions', async () => {
  const { h, ids, people, cookies } = await staffedHost();
  const me = json(await call(h, 'GET', '/api/session')).user.id;
  let r = await call(h, 'DELETE', `/api/users/${me}`);
  assert.equal(r.status, 409);
  r = await call(h, 'PATCH', `/api/users/${me}`, { body: { role: 'accountant' } });
  assert.equal(r.status, 409);

  const second = await signIn(h, people.accountant.mobile, people.accountant.password);
  r = await call(h, 'PATCH', `/api/users/${ids.accountant}`, {
    cookie: cookies.accountant,
    body: { password: 'brand-new-1', currentPassword: 'not-it' },
  });
  assert.equal(r.status, 400);
  assert.equal(json(r).field, 'currentPassword');
  r = await call(h, 'PATCH', `/api/users/${ids.accountant}`, {
    cookie: cookies.accountant,
    body: { password: 'brand-new-1', currentPassword: people.accountant.password },
  });
  assert.equal(r.status, 200);
  assert.equal((await call(h, 'GET', '/api/state', { cookie: cookies.accountant })).status, 200);
  assert.equal((await call(h, 'GET', '/api/state', { cookie: second })).status, 401);

  // Promoted, the accountant is an owner too: then the first owner may go.
  r = await call(h, 'PATCH', `/api/users/${ids.accountant}`, { body: { role: 'owner' } });
  assert.equal(r.status, 200);
  r = await call(h, 'GET', '/api/users');
  assert.deepEqual(json(r).users.map((u) => Object.keys(u).join()), Array(3).fill('id,name,mobile,role,created'));
  const owner2 = await signIn(h, people.accountant.mobile, 'brand-new-1');
  assert.equal((await call(h, 'DELETE', `/api/users/${me}`, { cookie: owner2 })).status, 204);
  assert.equal((await call(h, 'GET', '/api/state')).status, 401, 'a removed user is signed out');
});

test('the audit log: who changed what, newest first, filtered; no password or token in it', async () => {
  const { h, ids, cookies } = await staffedHost();
  assert.equal((await call(h, 'POST', '/api/state', { body: doc, headers: { 'X-Save-Reason': 'restore' } })).status, 200);
  const base = Number((await call(h, 'GET', '/api/state')).headers['x-state-version']);
  let r = await call(h, 'POST', '/api/state/changes', {
    cookie: cookies.accountant,
    body: { base, changes: [{ op: 'put', collection: 'sales', record: { id: 'S-2', invoice: 'INV-0002' } }, { op: 'put', collection: 'customers', record: { id: 'C-2', name: 'নতুন ক্রেতা' } }] },
  });
  assert.equal(r.status, 200);
  r = await call(h, 'POST', '/api/state/changes', { body: { base: base + 1, changes: [{ op: 'remove', collection: 'sales', id: 'S-1' }] } });
  assert.equal(r.status, 200);
  await call(h, 'POST', '/api/session', { body: { mobile: '01912345678', password: 'wrong-pass' }, cookie: null });

  const entries = json(await call(h, 'GET', '/api/audit')).entries;
  const lines = entries.map((e) => [e.user.name, e.action, e.collection ?? '', e.label ?? ''].join('|'));
  assert.deepEqual(lines.slice(0, 5), [
    'স্টোর|sign-in-failed|users|01912345678',
    `${entries[1].user.name}|remove|sales|INV-0001`,
    'হিসাব|put|customers|নতুন ক্রেতা',
    'হিসাব|put|sales|INV-0002',
    `${entries[4].user.name}|restore||`,
  ]);
  assert.ok(entries.every((e, i) => i === 0 || entries[i - 1].time >= e.time), 'newest first');
  assert.match(entries[0].time, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);

  const mine = json(await call(h, 'GET', `/api/audit?user=${ids.accountant}`)).entries;
  assert.ok(mine.length >= 3 && mine.every((e) => e.user.id === ids.accountant));
  const day = entries[0].time.slice(0, 10);
  assert.equal(json(await call(h, 'GET', `/api/audit?from=${day}&to=${day}`)).entries.length, entries.length);
  assert.equal(json(await call(h, 'GET', '/api/audit?to=2000-01-01')).entries.length, 0);
  assert.equal((await call(h, 'GET', '/api/audit?from=yesterday')).status, 400);

  const logs = readdirSync(h.docPath('')).filter((f) => /^audit-\d{4}\.log$/.test(f));
  assert.deepEqual(logs, [`audit-${day.slice(0, 4)}.log`]);
  const text = readFileSync(h.docPath(logs[0]), 'utf8');
  for (const secret of ['wrong-pass', 'accounts-1', 'stores-1!', cookies.accountant.split('=')[1]]) assert.ok(!text.includes(secret), secret);
  assert.ok(existsSync(h.docPath('users.json')));
});
