// Live changes against the running host: the socket of /api/events (who may open it), the messages
// after change lists and whole saves as each role reads them, the lists since a version for a
// window that reconnects, and two writers on an older version.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import WebSocket from 'ws';
import { startHost, request, send, addUser, sessionFor, waitFor, sleep, OWNER } from './harness.js';

const running = new Set();
after(async () => {
  for (const h of running) await h.stop().catch(() => {});
});

const people = {
  accountant: { name: 'হিসাব', mobile: '01812345678', password: 'accounts-1', role: 'accountant' },
  storekeeper: { name: 'স্টোর', mobile: '01912345678', password: 'stores-1!', role: 'storekeeper' },
};

// An owner's host with a document, an accountant and a store-keeper, each signed in.
async function staffedHost() {
  const h = await startHost();
  running.add(h);
  const ids = { owner: JSON.parse((await request(h, 'GET', '/api/session')).body.toString()).user.id };
  const cookies = { owner: h.cookie };
  for (const [role, p] of Object.entries(people)) {
    ids[role] = (await addUser(h, p)).id;
    cookies[role] = await sessionFor(h, p);
  }
  const doc = {
    settings: { businessName: 'Test' },
    sales: [{ id: 'S-1', invoice: 'PL-0001', qty: 1, rate: 10, total: 10 }],
    payments: [{ id: 'PAY-1', amount: 10 }],
    customers: [],
    materials: [],
  };
  const saved = await request(h, 'POST', '/api/state', { body: JSON.stringify(doc) });
  assert.equal(saved.status, 200);
  return { h, ids, cookies, version: Number(saved.headers['x-state-version']) };
}

const json = (r) => JSON.parse(r.body.toString());
const change = (h, base, changes, cookie) =>
  request(h, 'POST', '/api/state/changes', { body: JSON.stringify({ base, changes }), cookie });
const put = (collection, record) => ({ op: 'put', collection, record });

// A socket as a window opens it, gathering what it is told.
async function listen(h, cookie) {
  const ws = new WebSocket(`ws://${h.hostHeader}/api/events`, {
    origin: `http://${h.hostHeader}`,
    headers: { Cookie: cookie },
  });
  const got = { ws, messages: [], closed: null };
  ws.on('message', (data, binary) => got.messages.push(binary ? null : JSON.parse(data.toString())));
  ws.on('close', (code) => (got.closed = code));
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  return got;
}
const told = (socket, n) => waitFor(() => socket.messages.length >= n, 5000, 20);

function upgradeRequest(h, { cookie, origin = `http://${h.hostHeader}`, upgrade = true } = {}) {
  let text = `GET /api/events HTTP/1.1\r\nHost: ${h.hostHeader}\r\n`;
  if (cookie) text += `Cookie: ${cookie}\r\n`;
  if (origin) text += `Origin: ${origin}\r\n`;
  if (upgrade)
    text += 'Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n' +
      'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n';
  return send(h.port, text + '\r\n');
}

test('the socket opens only for a signed-in window of the host itself', async () => {
  const { h, cookies } = await staffedHost();
  const cases = [
    // [what, request, status]
    ['no session cookie', { cookie: null }, 403],
    ['a session that does not exist', { cookie: 'plastic_session=AAAAAAAAAAAAAAAAAAAAAA' }, 403],
    ['a foreign Origin', { cookie: cookies.owner, origin: 'http://evil.example' }, 403],
    ['the host by another name', { cookie: cookies.owner, origin: `http://localhost:${h.port}` }, 403],
    ['no Origin', { cookie: cookies.owner, origin: null }, 403],
    ['a plain GET', { cookie: cookies.owner, upgrade: false }, 400],
    ['a WebSocket upgrade', { cookie: cookies.storekeeper }, 101],
  ];
  for (const [what, options, status] of cases) {
    const r = await upgradeRequest(h, options);
    assert.equal(r.status, status, what);
    if (status === 101) assert.equal(r.headers['sec-websocket-accept'], 's3pPLMBiTxaQ9kYGzzhZRbK+xOo=', what);
  }

  // Signing out closes the window's socket with the code that sends it to the sign-in.
  const a = await listen(h, cookies.accountant);
  const o = await listen(h, cookies.owner);
  await request(h, 'DELETE', '/api/session', { cookie: cookies.accountant });
  assert.ok(await waitFor(() => a.closed !== null, 5000), 'closed after the sign-out');
  assert.equal(a.closed, 4001);
  // A new password ends the sessions of that user, and so the sockets.
  const s = await listen(h, cookies.storekeeper);
  const users = json(await request(h, 'GET', '/api/users')).users;
  const keeper = users.find((u) => u.role === 'storekeeper');
  const r = await request(h, 'PATCH', `/api/users/${keeper.id}`, {
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ password: 'a-new-password-2' }),
  });
  assert.equal(r.status, 200);
  assert.ok(await waitFor(() => s.closed !== null, 5000), 'closed after the new password');
  assert.equal(s.closed, 4001);
  assert.equal(o.closed, null, 'the owner stays');
  o.ws.close();
});

test('every window hears of each change list and whole save, as its role reads it', async () => {
  const { h, ids, cookies, version } = await staffedHost();
  const owner = await listen(h, cookies.owner);
  const keeper = await listen(h, cookies.storekeeper);
  const sale = { id: 'S-2', invoice: 'PL-0002', qty: 2, rate: 5, total: 10, paid: 10, note: 'নতুন' };
  const lists = [
    [put('sales', sale), put('payments', { id: 'PAY-2', amount: 10 })],
    [{ op: 'remove', collection: 'sales', id: 'S-1' }, { op: 'settings', settings: { businessName: 'B' } }],
  ];
  let v = version;
  for (const list of lists) {
    const r = await change(h, v, list, cookies.owner);
    assert.equal(r.status, 200, r.body.toString());
    v += 1;
  }
  // An accountant's list: the author's name goes with it.
  assert.equal((await change(h, v, [put('materials', { id: 'RM-1', name: 'রেজিন' })], cookies.accountant)).status, 200);
  v += 1;
  assert.ok(await told(owner, 3));
  assert.ok(await told(keeper, 3));
  const author = { id: ids.owner, name: OWNER.name };
  assert.deepEqual(owner.messages, [
    { version: version + 1, changes: lists[0], user: author },
    { version: version + 2, changes: lists[1], user: author },
    { version: version + 3, changes: [put('materials', { id: 'RM-1', name: 'রেজিন' })], user: { id: ids.accountant, name: people.accountant.name } },
  ]);
  // The store-keeper sees no money: neither the sale's nor the payment.
  assert.deepEqual(keeper.messages[0], {
    version: version + 1,
    changes: [put('sales', { id: 'S-2', invoice: 'PL-0002', qty: 2, note: 'নতুন' })],
    user: author,
  });
  assert.deepEqual(keeper.messages.slice(1), owner.messages.slice(1));

  // A whole save (a restore) tells every window to load the document again.
  const whole = await request(h, 'POST', '/api/state', {
    body: JSON.stringify({ settings: {}, sales: [], payments: [], customers: [], materials: [] }),
    headers: { 'X-Save-Reason': 'restore' },
  });
  assert.equal(whole.status, 200);
  v += 1;
  assert.ok(await told(owner, 4));
  assert.ok(await told(keeper, 4));
  assert.deepEqual(owner.messages[3], { version: v, reload: true, user: author });
  assert.deepEqual(keeper.messages[3], owner.messages[3]);
  owner.ws.close();
  keeper.ws.close();
});

test('a window that was away gets the lists since its version, or 410 when they are gone', async () => {
  const { h, cookies, version } = await staffedHost();
  const sale = { id: 'S-2', qty: 2, rate: 5, total: 10 };
  assert.equal((await change(h, version, [put('sales', sale)], cookies.owner)).status, 200);
  assert.equal((await change(h, version + 1, [put('materials', { id: 'RM-1' })], cookies.storekeeper)).status, 200);
  const since = (n, cookie = cookies.owner) => request(h, 'GET', `/api/state/changes?since=${n}`, { cookie });

  let r = await since(version);
  assert.equal(r.status, 200);
  assert.equal(r.headers['x-state-version'], String(version + 2));
  const all = json(r);
  assert.equal(all.version, version + 2);
  assert.deepEqual(all.lists.map((l) => [l.version, l.user.name]), [[version + 1, OWNER.name], [version + 2, people.storekeeper.name]]);
  assert.deepEqual(all.lists[0].changes, [put('sales', sale)]);
  assert.deepEqual(json(await since(version + 1)).lists.map((l) => l.version), [version + 2]);
  assert.deepEqual(json(await since(version + 2)), { version: version + 2, lists: [] });
  r = await since(version, cookies.storekeeper);
  assert.deepEqual(json(r).lists[0].changes, [put('sales', { id: 'S-2', qty: 2 })], 'stripped for the role');

  const refusals = [
    // [what, query, status]
    ['a version before the whole save', `since=${version - 1}`, 410],
    ['a version after the host\'s', `since=${version + 3}`, 410],
    ['no version', '', 400],
    ['no number', 'since=abc', 400],
    ['a negative number', 'since=-1', 400],
  ];
  for (const [what, query, status] of refusals) {
    r = await request(h, 'GET', `/api/state/changes?${query}`);
    assert.equal(r.status, status, what);
  }
  assert.equal(json(await since(version + 3)).error, 'too old');
  assert.equal((await since(version, null)).status, 401, 'signed in only');

  // After a whole save nothing before it can be had.
  assert.equal((await request(h, 'POST', '/api/state', { body: '{"settings":{},"sales":[]}' })).status, 200);
  assert.equal((await since(version + 2)).status, 410);
  assert.deepEqual(json(await since(version + 3)), { version: version + 3, lists: [] });
});

test('two writers on an older version: another record goes in, the same record is refused with the name', async () => {
  const { h, cookies, version } = await staffedHost();
  // The owner edits S-1; the accountant, still on the older version, adds S-2 and then edits S-1.
  assert.equal((await change(h, version, [put('sales', { id: 'S-1', qty: 3 })], cookies.owner)).status, 200);
  let r = await change(h, version, [put('sales', { id: 'S-2', invoice: 'PL-0002', qty: 1 })], cookies.accountant);
  assert.equal(r.status, 200, r.body.toString());
  assert.equal(json(r).version, version + 2);
  r = await change(h, version, [put('sales', { id: 'S-1', qty: 4 })], cookies.accountant);
  assert.equal(r.status, 409);
  assert.deepEqual(json(r), { error: 'changed by another', collection: 'sales', id: 'S-1', user: OWNER.name });
  // A new sale with the number the accountant just took, on the owner's older version.
  r = await change(h, version + 1, [put('sales', { id: 'S-3', invoice: 'PL-0002', qty: 1 })], cookies.owner);
  assert.equal(r.status, 409);
  assert.deepEqual(json(r), { error: 'invoice taken', invoice: 'PL-0002' });
  r = await change(h, version, [{ op: 'settings', settings: { businessName: 'X' } }], cookies.owner);
  assert.equal(r.status, 200, 'nobody changed the settings');
  r = await change(h, version + 1, [{ op: 'settings', settings: { businessName: 'Y' } }], cookies.owner);
  assert.deepEqual(json(r), { error: 'changed by another', collection: 'settings', user: OWNER.name });
  const doc = json(await request(h, 'GET', '/api/state'));
  assert.deepEqual(doc.sales.map((s) => [s.id, s.qty]), [['S-2', 1], ['S-1', 3]]);
  assert.equal(doc.settings.businessName, 'X');
});

test('pings keep a quiet socket open past the idle time; a peer that never answers is closed', async () => {
  const h = await startHost({ env: { PLASTIC_IDLE_TIMEOUT_MS: '900' } });
  running.add(h);
  const socket = await listen(h, h.cookie);
  let pings = 0;
  socket.ws.on('ping', () => (pings += 1));
  // A raw upgrade that never reads or answers a frame.
  const silent = { closed: false, data: '' };
  const raw = net.connect(h.port, '127.0.0.1');
  raw.on('data', (d) => (silent.data += d.toString('latin1')));
  raw.on('close', () => (silent.closed = true));
  raw.on('error', () => {});
  raw.write(`GET /api/events HTTP/1.1\r\nHost: ${h.hostHeader}\r\nOrigin: http://${h.hostHeader}\r\nCookie: ${h.cookie}\r\n` +
    'Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n');
  assert.ok(await waitFor(() => silent.closed, 5000), 'the silent peer is closed');
  assert.match(silent.data, /^HTTP\/1\.1 101 /);
  // Two idle times more: the window that answers the pings is still open.
  await sleep(1800);
  assert.equal(socket.closed, null, 'the answering window stays open');
  assert.ok(pings >= 2, `pinged ${pings} times`);
  socket.ws.close();
});

test('a window that does not read is closed with 1008 once its queue passes the limit; the others hear everything', async () => {
  const { h, cookies, version } = await staffedHost();
  const stuck = await listen(h, cookies.owner);
  const reader = await listen(h, cookies.accountant);
  stuck.ws._socket.pause();
  const note = 'x'.repeat(1024 * 1024);
  const lists = 24;  // 24 MiB: the queue's 8 MiB and what the system buffers on loopback
  for (let i = 0; i < lists; i++) {
    const r = await change(h, version + i, [put('sales', { id: `S-big-${i}`, note })], cookies.owner);
    assert.equal(r.status, 200, 'the store never waits for a socket');
  }
  stuck.ws._socket.resume();
  assert.ok(await waitFor(() => stuck.closed !== null, 10000), 'closed');
  assert.equal(stuck.closed, 1008);
  assert.ok(stuck.messages.length < lists, `heard ${stuck.messages.length} before the close`);
  assert.ok(await told(reader, lists));
  assert.deepEqual(reader.messages.map((m) => m.version), Array.from({ length: lists }, (_, i) => version + 1 + i));
  reader.ws.close();
});
