// The Windows executable's network switch under Wine: on, it answers on the network address (the
// loopback address 127.0.0.2 standing in for it, so nothing leaves this machine); off, it closes
// that address and the connections that came in on it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { freePort, tempDir, waitFor, request, parseResponse, sleep } from '../http/harness.js';
import { winePrefix, startWineHost, endWine } from './wine-host.js';

const exe = process.env.PLASTIC_WINDOWS_EXE;
const NET = '127.0.0.2';

let root, prefix, env, port, child;
const service = { port: 0, hostHeader: '', cookie: null };

before(async () => {
  root = tempDir('wine-lan-');
  prefix = path.join(root, 'prefix');
  port = await freePort();
  env = winePrefix(root, port, path.join(root, 'launches.log'), { PLASTIC_LAN_TEST_ADDRESS: NET });
  child = await startWineHost(exe, env, port, service);
});

after(() => endWine(env, child, root));

const setLan = (lan) =>
  request(service, 'PUT', '/api/network', { body: JSON.stringify({ lan }), headers: { 'Content-Type': 'application/json' } });

// Opens a connection to the network address; resolves with it, or with null when refused.
function connect() {
  return new Promise((resolve) => {
    const sock = net.connect({ host: NET, port });
    const c = { sock, data: Buffer.alloc(0), closed: false };
    sock.on('data', (d) => (c.data = Buffer.concat([c.data, d])));
    sock.once('connect', () => resolve(c));
    sock.once('error', () => resolve(null));
    for (const e of ['end', 'close', 'error']) sock.on(e, () => (c.closed = true));
  });
}

test('the network switch of the Windows executable: on answers on the network address, off closes it', async () => {
  assert.equal(await connect(), null, 'nothing listens on the network address while off');

  let r = await setLan(true);
  assert.equal(r.status, 200, r.body.toString());
  const body = JSON.parse(r.body.toString());
  assert.equal(body.lan, true);
  assert.equal(body.addresses[0], `http://${NET}:${port}/`);

  const c = await connect();
  assert.ok(c, 'the network address is open');
  c.sock.write(`GET /api/session HTTP/1.1\r\nHost: ${NET}:${port}\r\n\r\n`);
  await waitFor(() => parseResponse(c.data) || c.closed, 5000);
  const answer = parseResponse(c.data);
  assert.equal(answer?.status, 401);
  assert.deepEqual(JSON.parse(answer.body.toString()), { error: 'not signed in', setup: false });

  // The choice is in host.json beside state.json, under the Windows user's LOCALAPPDATA.
  const users = path.join(prefix, 'drive_c', 'users');
  const user = readdirSync(users).find((u) => existsSync(path.join(users, u, 'AppData', 'Local', 'Orvenix')));
  const hostJson = path.join(users, user, 'AppData', 'Local', 'Orvenix', 'PlasticFactory', 'data', 'host.json');
  assert.equal(readFileSync(hostJson, 'utf8'), '{"lan":true}');

  r = await setLan(false);
  assert.equal(r.status, 200);
  assert.equal(JSON.parse(r.body.toString()).lan, false);
  const end = Date.now() + 1000;
  while (!c.closed && Date.now() < end) await sleep(20);
  assert.equal(c.closed, true, 'the kept-alive network connection ends within a second');
  assert.equal(await connect(), null, 'the network address is closed again');
  assert.equal(readFileSync(hostJson, 'utf8'), '{"lan":false}');
});
