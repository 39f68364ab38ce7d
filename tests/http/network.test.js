// Sharing on the local network and adding a device with a code, against the running host. The
// host is told that 127.0.0.2 is the PC's network address (PLASTIC_LAN_TEST_ADDRESS), so every
// request here stays on loopback addresses: the machine's real interfaces are never listened on
// nor sent to.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { startHost, request, send, parseResponse, tempDir, sleep, OWNER } from './harness.js';

const NET = '127.0.0.2';
const LAN_ENV = { PLASTIC_LAN_TEST_ADDRESS: NET };

const running = new Set();
// Every host is stopped; a report on a host's error stream (a sanitizer's) fails the file.
after(async () => {
  const reports = [];
  for (const h of running) await h.stop().catch((e) => reports.push(e.message));
  assert.deepEqual(reports, []);
});
async function host(options = {}) {
  const h = await startHost({ ...options, env: { ...LAN_ENV, ...(options.env ?? {}) } });
  running.add(h);
  return h;
}

const json = (r) => JSON.parse(r.body.toString() || 'null');
const cookieOf = (r) => `plastic_session=${/plastic_session=([^;]*)/.exec(r.headers['set-cookie'] ?? '')?.[1]}`;

// One request on a new connection to `address` (from `localAddress`, when given); resolves with
// the answer.
const sendTo = (address, port, text, { localAddress, timeoutMs } = {}) => send(port, text, { address, localAddress, timeoutMs });

// A request in the usual form on the network address, as a device there sends it.
function fromNetwork(h, method, target, { body, cookie, headers = {}, version = '1.1', localAddress } = {}) {
  const payload = body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body);
  const fields = {
    Host: `${NET}:${h.port}`,
    Connection: 'close',
    ...(cookie ? { Cookie: cookie } : {}),
    ...(payload === undefined ? {} : { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(payload) }),
    ...headers,
  };
  let text = `${method} ${target} HTTP/${version}\r\n`;
  for (const [k, v] of Object.entries(fields)) if (v !== null) text += `${k}: ${v}\r\n`;
  return sendTo(NET, h.port, text + '\r\n' + (payload ?? ''), { localAddress });
}

// The same on the loopback listener, with the owner's session unless told otherwise.
const call = (h, method, target, { body, cookie } = {}) =>
  request(h, method, target, {
    body: body === undefined ? undefined : JSON.stringify(body),
    cookie,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
  });

// Whether a connection to the network address is refused (nothing listens there).
function refused(port) {
  return new Promise((resolve) => {
    const sock = net.connect({ host: NET, port });
    sock.once('connect', () => {
      sock.destroy();
      resolve(false);
    });
    sock.once('error', (e) => resolve(e.code === 'ECONNREFUSED'));
  });
}

// A connection to the network address that stays open; `closed` turns true when the host ends it.
async function openConnection(port, address = NET) {
  const sock = net.connect({ host: address, port });
  const c = { sock, closed: false, data: Buffer.alloc(0) };
  sock.on('data', (d) => (c.data = Buffer.concat([c.data, d])));
  for (const e of ['end', 'close', 'error']) sock.on(e, () => (c.closed = true));
  await new Promise((resolve, reject) => {
    sock.once('connect', resolve);
    sock.once('error', reject);
  });
  return c;
}
async function closedWithin(c, ms) {
  const end = Date.now() + ms;
  while (!c.closed && Date.now() < end) await sleep(20);
  return c.closed;
}

// What the host lists: the test address first, then the PC's private IPv4 addresses (read from
// this machine's interfaces, never contacted).
function listedAddresses(port) {
  const privateRange = /^(10\.|192\.168\.|172\.(1[6-9]|2\d|3[01])\.)/;
  const own = Object.values(os.networkInterfaces()).flat()
    .filter((i) => i.family === 'IPv4' && !i.internal && privateRange.test(i.address))
    .map((i) => i.address);
  return [NET, ...new Set(own)].map((a) => `http://${a}:${port}/`);
}
const sameAddresses = (got, port) => {
  const want = listedAddresses(port);
  assert.equal(got[0], want[0]);
  assert.deepEqual([...got].sort(), [...want].sort());
};

const setLan = (h, lan, options) => call(h, 'PUT', '/api/network', { body: { lan }, ...options });

test('the network switch: off by default, on opens the network address, off closes it and its connections within a second; host.json keeps the choice across a restart', async () => {
  const local = tempDir('plastic-lan-');
  const hostJson = path.join(local, 'Orvenix', 'PlasticFactory', 'data', 'host.json');
  let h = await host({ localAppData: local });
  const port = h.port;
  let r = await call(h, 'GET', '/api/network');
  assert.deepEqual(Object.keys(json(r)), ['lan', 'addresses']);
  assert.equal(json(r).lan, false);
  sameAddresses(json(r).addresses, port);
  assert.equal(await refused(port), true, 'nothing listens on the network address while off');
  assert.equal(existsSync(hostJson), false);

  // Bad bodies change nothing.
  for (const body of ['{"lan":"yes"}', '{}', '[true]', 'lan=true']) {
    const r = await request(h, 'PUT', '/api/network', { body, headers: { 'Content-Type': 'application/json' } });
    assert.equal(r.status, 400, body);
  }
  assert.equal((await call(h, 'POST', '/api/network', { body: { lan: true } })).status, 405);

  r = await setLan(h, true);
  assert.equal(r.status, 200);
  assert.equal(json(r).lan, true);
  sameAddresses(json(r).addresses, port);
  assert.equal(readFileSync(hostJson, 'utf8'), '{"lan":true}');
  assert.equal((await fromNetwork(h, 'GET', '/api/heartbeat')).body.toString(), 'ok');
  assert.equal((await fromNetwork(h, 'GET', '/')).status, 200, 'the page is served on the network');

  // Across a restart the host listens on the network address at once.
  await h.halt();
  running.delete(h);
  h = await host({ localAppData: local, port });
  assert.equal(json(await call(h, 'GET', '/api/network')).lan, true);
  assert.equal((await fromNetwork(h, 'GET', '/api/heartbeat')).status, 200);

  // Off: an idle kept-alive connection and one half-way through its request header both end
  // within a second; a loopback connection stays.
  const idle = await openConnection(port);
  idle.sock.write(`GET /api/heartbeat HTTP/1.1\r\nHost: ${NET}:${port}\r\n\r\n`);
  while (!parseResponse(idle.data) && !idle.closed) await sleep(20);
  assert.equal(parseResponse(idle.data)?.status, 200);
  const halfway = await openConnection(port);
  halfway.sock.write(`GET / HTTP/1.1\r\nHost: ${NET}:${port}\r\n`);
  const local1 = await openConnection(port, '127.0.0.1');
  local1.sock.write(`GET /api/heartbeat HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`);
  await sleep(100);

  r = await setLan(h, false);
  assert.equal(r.status, 200);
  assert.equal(json(r).lan, false);
  sameAddresses(json(r).addresses, port);
  assert.equal(await closedWithin(idle, 1000), true, 'an idle network connection ends');
  assert.equal(await closedWithin(halfway, 1000), true, 'a busy network connection ends');
  assert.equal(local1.closed, false, 'a loopback connection stays');
  local1.sock.destroy();
  assert.equal(await refused(port), true);
  assert.equal(readFileSync(hostJson, 'utf8'), '{"lan":false}');

  // Switched off from a device on the network, that device still gets its answer.
  assert.equal((await setLan(h, true)).status, 200);
  const owner = cookieOf(await fromNetwork(h, 'POST', '/api/session', { body: { mobile: OWNER.mobile, password: OWNER.password } }));
  r = await fromNetwork(h, 'PUT', '/api/network', { body: { lan: false }, cookie: owner, headers: { Origin: `http://${NET}:${port}` } });
  assert.equal(r.status, 200);
  assert.equal(json(r).lan, false);
  await sleep(300);
  assert.equal(await refused(port), true);

  // Each switch is in the audit log, by whom and which way; a PUT that changes nothing is not.
  assert.equal((await setLan(h, false)).status, 200);
  const entries = json(await call(h, 'GET', '/api/audit')).entries.filter((e) => e.action === 'network');
  assert.deepEqual(entries.map((e) => [e.user.name, e.label]), [
    [OWNER.name, 'off'],
    [OWNER.name, 'on'],
    [OWNER.name, 'off'],
    [OWNER.name, 'on'],
  ]);
});

test('the network switch is the owner\'s; a port taken on the network address gives 500 and host.json stays', async () => {
  const h = await host();
  const clerk = { name: 'হিসাব', mobile: '01812345678', password: 'accounts-1', role: 'accountant' };
  assert.equal((await call(h, 'POST', '/api/users', { body: clerk })).status, 201);
  const clerkCookie = cookieOf(await call(h, 'POST', '/api/session', { body: { mobile: clerk.mobile, password: clerk.password }, cookie: null }));
  for (const [cookie, status] of [[clerkCookie, 403], [null, 401]]) {
    assert.equal((await call(h, 'GET', '/api/network', { cookie })).status, status);
    assert.equal((await setLan(h, true, { cookie })).status, status);
  }

  const squatter = net.createServer((s) => s.destroy());
  await new Promise((resolve) => squatter.listen(h.port, NET, resolve));
  try {
    const r = await setLan(h, true);
    assert.equal(r.status, 500);
    assert.deepEqual(json(r), { error: 'listen failed' });
    assert.equal(existsSync(h.docPath('host.json')), false);
    assert.equal(json(await call(h, 'GET', '/api/network')).lan, false);
  } finally {
    await new Promise((resolve) => squatter.close(resolve));
  }
  assert.equal((await setLan(h, true)).status, 200);
  assert.equal((await fromNetwork(h, 'GET', '/api/heartbeat')).status, 200);
});

test('on the network: the Host rule, a session for every /api/ route but the open ones, and writes from the PC\'s own address', async () => {
  const h = await host();
  const port = h.port;
  assert.equal((await setLan(h, true)).status, 200);

  const hosts = [
    // [Host field (null: none), HTTP version, status on the network address]
    [`${NET}:${port}`, '1.1', 200],
    [`127.0.0.1:${port}`, '1.1', 200],
    [`localhost:${port}`, '1.1', 200],
    [`factory.example:${port}`, '1.1', 403],
    [`factory.local:${port}`, '1.0', 403],
    [NET, '1.1', 403],
    [`${NET}:${port + 1}`, '1.1', 403],
    [null, '1.0', 200],
    [null, '1.1', 403],
  ];
  for (const [hostField, version, status] of hosts) {
    for (const target of ['/', '/api/heartbeat']) {
      const r = await fromNetwork(h, 'GET', target, { headers: { Host: hostField }, version });
      assert.equal(r.status, status, `${target} Host: ${hostField} HTTP/${version}`);
      if (status === 403) assert.equal(r.body.toString(), '{"error":"forbidden"}\n');
    }
  }
  // The loopback listener keeps its own rule: the network address is no name of it.
  assert.equal((await request(h, 'GET', '/api/heartbeat', { headers: { Host: `${NET}:${port}` } })).status, 403);

  const routes = [
    // [method, target, body, status without a session, what shows the route itself answered]
    ['GET', '/api/heartbeat', undefined, 200, (r) => r.body.toString() === 'ok'],
    ['GET', '/api/session', undefined, 401, (r) => json(r).setup === false],
    ['POST', '/api/session', { mobile: OWNER.mobile, password: 'wrong-pass' }, 401, (r) => json(r).error === 'wrong mobile or password'],
    ['POST', '/api/pair', { code: 'ABCDEFGH', mobile: '01912345678', password: 'phone-pass-1' }, 403, (r) => json(r).error === 'invalid code'],
    ['DELETE', '/api/session', undefined, 401],
    ['GET', '/api/state', undefined, 401],
    ['POST', '/api/state/changes', { base: 0, changes: [] }, 401],
    ['GET', '/api/users', undefined, 401],
    ['POST', '/api/users', { name: 'X', mobile: '01912345678', password: 'phone-pass-1', role: 'owner' }, 401],
    ['GET', '/api/audit', undefined, 401],
    ['GET', '/api/snapshots', undefined, 401],
    ['GET', '/api/network', undefined, 401],
    ['POST', '/api/pair/codes', { name: 'X', role: 'owner' }, 401],
    ['GET', '/api/no-such-route', undefined, 401],
  ];
  for (const [method, target, body, status, answeredByRoute] of routes) {
    const r = await fromNetwork(h, method, target, { body });
    assert.equal(r.status, status, `${method} ${target}`);
    if (answeredByRoute) assert.ok(answeredByRoute(r), `${method} ${target}: ${r.body}`);
    else assert.deepEqual(json(r), { error: 'not signed in' }, `${method} ${target}`);
  }

  // Signed in on the network, the records answer there; a write from the page on the PC's network
  // address passes, one from another site does not.
  const signIn = await fromNetwork(h, 'POST', '/api/session', {
    body: { mobile: OWNER.mobile, password: OWNER.password },
    headers: { Origin: `http://${NET}:${port}`, 'Sec-Fetch-Site': 'same-origin' },
  });
  assert.equal(signIn.status, 200);
  const cookie = cookieOf(signIn);
  assert.equal((await fromNetwork(h, 'GET', '/api/state', { cookie })).status, 200);
  const doc = { version: 1, settings: { businessName: 'নেটওয়ার্ক' } };
  const write = (origin) => fromNetwork(h, 'POST', '/api/state', { body: doc, cookie, headers: { Origin: origin } });
  assert.equal((await write(`http://${NET}:${port}`)).status, 200);
  assert.equal((await write('http://factory.example')).status, 403);
  assert.equal((await write(`http://${NET}:${port + 1}`)).status, 403);
  assert.equal(json(await call(h, 'GET', '/api/state')).settings.businessName, 'নেটওয়ার্ক');
});

test('the first owner is never made from the network, only on the PC itself', async () => {
  // A data folder whose host.json already shares: the network address is open from the start.
  const local = tempDir('plastic-lan-first-');
  const data = path.join(local, 'Orvenix', 'PlasticFactory', 'data');
  mkdirSync(data, { recursive: true });
  writeFileSync(path.join(data, 'host.json'), '{"lan":true}');
  const h = await host({ localAppData: local, owner: false });
  const owner = { name: OWNER.name, mobile: OWNER.mobile, password: OWNER.password };
  assert.deepEqual(json(await fromNetwork(h, 'GET', '/api/session')), { error: 'not signed in', setup: true });
  const r = await fromNetwork(h, 'POST', '/api/users', { body: owner });
  assert.equal(r.status, 403);
  assert.equal(r.headers['set-cookie'], undefined);
  assert.equal(existsSync(h.docPath('users.json')), false);
  const made = await call(h, 'POST', '/api/users', { body: owner, cookie: null });
  assert.equal(made.status, 201);
  assert.equal(json(made).user.role, 'owner');
});

test('adding a device with a code, end to end over the network address', async () => {
  const clock = path.join(tempDir('plastic-clock-'), 'offset');
  const at = (minutes) => writeFileSync(clock, String(Math.round(minutes * 60 * 1000)));
  at(0);
  const h = await host({ env: { PLASTIC_TEST_CLOCK_FILE: clock } });
  const port = h.port;
  assert.equal((await setLan(h, true)).status, 200);

  // The owner asks for a code; a bad name or role is refused as for a new user, other roles may not.
  const before = Date.now();
  let r = await call(h, 'POST', '/api/pair/codes', { body: { name: ' ফোন ', role: 'accountant' } });
  assert.equal(r.status, 201);
  const { code, expires, url } = json(r);
  assert.match(code, /^[A-HJKMNP-Z2-9]{8}$/);
  assert.equal(url, `http://${NET}:${port}/#pair=${code}`);
  assert.match(expires, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  const lifetime = Date.parse(expires) - before;
  assert.ok(lifetime > 9.9 * 60000 && lifetime <= 10 * 60000 + 5000, String(lifetime));
  for (const [body, field] of [[{ name: ' ', role: 'accountant' }, 'name'], [{ name: 'X', role: 'boss' }, 'role'], [{ role: 'owner' }, 'name']]) {
    r = await call(h, 'POST', '/api/pair/codes', { body });
    assert.equal(r.status, 400, JSON.stringify(body));
    assert.deepEqual(json(r), { error: `invalid ${field}`, field });
  }
  assert.equal((await call(h, 'POST', '/api/pair/codes', { body: { name: 'X', role: 'owner' }, cookie: null })).status, 401);

  // On the new device: a refused number or password leaves the code usable.
  const pair = (body, localAddress) => fromNetwork(h, 'POST', '/api/pair', { body, localAddress });
  const phone = { mobile: '01912345678', password: 'phone-pass-1' };
  for (const [body, field, error] of [
    [{ code, ...phone, mobile: '12345' }, 'mobile', 'invalid mobile'],
    [{ code, ...phone, password: 'short' }, 'password', 'invalid password'],
    [{ code, ...phone, mobile: OWNER.mobile }, 'mobile', 'mobile taken'],
  ]) {
    r = await pair(body);
    assert.equal(r.status, 400, error);
    assert.deepEqual(json(r), { error, field });
  }
  assert.equal((await pair({ code })).status, 400, 'no number or password');
  r = await pair({ code: code.toLowerCase(), ...phone });
  assert.equal(r.status, 200, r.body.toString());
  const user = json(r).user;
  assert.deepEqual({ ...user, id: undefined }, { id: undefined, name: 'ফোন', mobile: phone.mobile, role: 'accountant' });
  const phoneCookie = cookieOf(r);
  assert.match(r.headers['set-cookie'], /HttpOnly; SameSite=Strict; Path=\//);
  assert.equal((await fromNetwork(h, 'GET', '/api/state', { cookie: phoneCookie })).status, 200);
  assert.equal((await fromNetwork(h, 'GET', '/api/network', { cookie: phoneCookie })).status, 403);
  assert.equal((await fromNetwork(h, 'POST', '/api/pair/codes', { body: { name: 'Y', role: 'owner' }, cookie: phoneCookie })).status, 403);
  // The new user signs in with the number and password they chose.
  assert.equal((await call(h, 'POST', '/api/session', { body: phone, cookie: null })).status, 200);

  // The code is used up.
  r = await pair({ code, mobile: '01312345678', password: 'other-pass-1' });
  assert.equal(r.status, 403);
  assert.deepEqual(json(r), { error: 'invalid code' });

  // Five live codes at most.
  const codes = [];
  for (let i = 0; i < 5; i++) {
    r = await call(h, 'POST', '/api/pair/codes', { body: { name: `দোকান ${i}`, role: 'storekeeper' } });
    assert.equal(r.status, 201);
    codes.push(json(r).code);
  }
  r = await call(h, 'POST', '/api/pair/codes', { body: { name: 'ছয়', role: 'storekeeper' } });
  assert.equal(r.status, 409);
  assert.deepEqual(json(r), { error: 'too many codes' });

  // Ten minutes on, they have expired.
  at(10.01);
  r = await pair({ code: codes[0], mobile: '01312345678', password: 'other-pass-1' }, '127.0.0.3');
  assert.equal(r.status, 403);
  assert.equal((await call(h, 'POST', '/api/pair/codes', { body: { name: 'নতুন', role: 'storekeeper' } })).status, 201);

  // Ten wrong codes from one address, each 403, lock that address for ten minutes; another one
  // still pairs.
  const fresh = json(await call(h, 'POST', '/api/pair/codes', { body: { name: 'গুদাম', role: 'storekeeper' } })).code;
  for (let i = 0; i < 10; i++) {
    r = await pair({ code: `WRONG${i}XY`, mobile: '01312345678', password: 'other-pass-1' }, '127.0.0.4');
    assert.equal(r.status, 403, `wrong code ${i + 1}`);
  }
  r = await pair({ code: fresh, mobile: '01312345678', password: 'other-pass-1' }, '127.0.0.4');
  assert.equal(r.status, 429);
  assert.deepEqual(json(r), { error: 'too many attempts' });
  const wait = Number(r.headers['retry-after']);
  assert.ok(wait > 540 && wait <= 600, String(wait));
  r = await pair({ code: fresh, mobile: '01312345678', password: 'other-pass-1' }, '127.0.0.5');
  assert.equal(r.status, 200, r.body.toString());
  assert.equal(json(r).user.role, 'storekeeper');

  // The audit log has the codes asked for (without the code) and the devices that joined.
  const entries = json(await call(h, 'GET', '/api/audit')).entries;
  const lines = entries.filter((e) => e.action.startsWith('pair')).map((e) => [e.user.name, e.action, e.label ?? '']);
  assert.deepEqual(lines.slice(0, 3), [['গুদাম', 'pair', 'গুদাম'], [OWNER.name, 'pair-code', 'গুদাম'], [OWNER.name, 'pair-code', 'নতুন']]);
  assert.ok(lines.some(([name, action]) => name === 'ফোন' && action === 'pair'));
  assert.ok(!JSON.stringify(entries).includes(code), 'no code in the log');
});
