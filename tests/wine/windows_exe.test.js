// The Windows executable itself, under Wine in a fresh prefix: it serves the client and keeps its
// documents under the Windows user's LOCALAPPDATA.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync, existsSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createHash } from 'node:crypto';
import path from 'node:path';
import { gunzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';
import { freePort, tempDir, readRecords, waitFor, send, OWNER } from '../http/harness.js';
import { winePrefix, startWineHost, endWine } from './wine-host.js';

const exe = process.env.PLASTIC_WINDOWS_EXE;
const holderExe = process.env.PLASTIC_WINDOWS_HOLDER;
const assetsDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'assets');

let root, prefix, env, port, child, launches;
// The service as the harness's requests address it, with the owner's session once signed in.
const service = { port: 0, hostHeader: '', cookie: null };

before(async () => {
  root = tempDir('wine-');
  prefix = path.join(root, 'prefix');
  launches = path.join(root, 'launches.log');
  port = await freePort();
  env = winePrefix(root, port, launches, {
    // The state document is written out after every third change list, not after a quiet spell.
    PLASTIC_COMPACT_AFTER: '3',
    PLASTIC_COMPACT_QUIET_MS: '600000',
  });
  await startExe();
});

async function startExe() {
  // The records answer a signed-in user: the owner is made on the first start, signed in later.
  child = await startWineHost(exe, env, port, service);
}

after(() => endWine(env, child, root));

const req = (method, target, body) => {
  const head = `${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\nCookie: ${service.cookie}\r\n` +
    (body === undefined ? '' : `Content-Length: ${Buffer.byteLength(body)}\r\n`) + '\r\n';
  return send(port, body === undefined ? head : head + body);
};

test('serves the heartbeat and the client files', async () => {
  const hb = await req('GET', '/api/heartbeat');
  assert.equal(hb.body.toString(), 'ok');
  for (const name of ['app.html', 'plastic-app.ico']) {
    if (!existsSync(path.join(assetsDir, name))) continue;
    const r = await req('GET', '/' + name);
    assert.equal(r.status, 200, name);
    assert.deepEqual(r.body, readFileSync(path.join(assetsDir, name)), name);
  }
  const root = await req('GET', '/');
  assert.equal(root.headers['content-type'], 'text/html; charset=utf-8');
  assert.equal(root.headers['cache-control'], 'no-cache');
  // The gzip copy made when the program was built, and the 304 for a validator the client holds.
  const head = (extra) => `GET /app.html HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n${extra}\r\n`;
  const packed = await send(port, head('Accept-Encoding: gzip\r\n'));
  assert.equal(packed.headers['content-encoding'], 'gzip');
  assert.deepEqual(gunzipSync(packed.body), readFileSync(path.join(assetsDir, 'app.html')));
  const again = await send(port, head(`If-None-Match: ${packed.headers['etag']}\r\nAccept-Encoding: gzip\r\n`));
  assert.equal(again.status, 304);
  assert.equal(again.body.length, 0);
});

test('stores the state document under the Windows user\'s LOCALAPPDATA', async () => {
  const doc = '{"version":1,"settings":{"businessName":"টোভিন প্লাস্টিক"}}';
  const saved = await req('POST', '/api/state', doc);
  assert.equal(saved.status, 200);
  assert.equal(saved.body.toString(), '{"ok":true}');
  assert.equal((await req('GET', '/api/state')).body.toString(), doc);
  const users = path.join(prefix, 'drive_c', 'users');
  const user = readdirSync(users).find((u) => existsSync(path.join(users, u, 'AppData', 'Local', 'Orvenix')));
  assert.ok(user, 'a user folder holds the install folder');
  const file = path.join(users, user, 'AppData', 'Local', 'Orvenix', 'PlasticFactory', 'data', 'state.json');
  assert.equal(readFileSync(file, 'utf8'), doc);
  assert.equal(existsSync(file + '.tmp'), false);
  assertInvalid: {
    const bad = await req('POST', '/api/state', '{"broken":');
    assert.equal(bad.status, 400);
    assert.equal(readFileSync(file, 'utf8'), doc);
  }
});

// The document's path on the Linux side, below the prefix's user folder.
function stateFile() {
  const users = path.join(prefix, 'drive_c', 'users');
  const user = readdirSync(users).find((u) => existsSync(path.join(users, u, 'AppData', 'Local', 'Orvenix')));
  return path.join(users, user, 'AppData', 'Local', 'Orvenix', 'PlasticFactory', 'data', 'state.json');
}

// Another Windows program holds `file` open for `ms`: sharing read, write and delete ("rwd") as
// virus scanners do, or read alone ("r"). `held` resolves once the hold has begun, `ended` when it
// is over.
function holdOpen(file, ms, sharing) {
  const marker = `${file}.${ms}.held`;
  const windows = (p) => 'Z:' + p.replaceAll('/', '\\');
  const child = spawn('wine', [holderExe, windows(file), String(ms), windows(marker), sharing], { env, stdio: 'ignore' });
  const ended = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  const held = waitFor(() => existsSync(marker), 30000, 20).then((ok) => {
    assert.ok(ok, 'the holder has the file open');
    rmSync(marker);
  });
  return { held, ended };
}

test('a save goes through while another program holds state.json open for a moment', async () => {
  const file = stateFile();
  assert.equal((await req('POST', '/api/state', '{"v":1}')).status, 200);
  for (const [i, sharing] of ['rwd', 'r'].entries()) {
    const brief = holdOpen(file, 1500, sharing);
    await brief.held;
    const doc = `{"v":${i + 2}}`;
    const saved = await req('POST', '/api/state', doc);
    assert.equal(saved.status, 200, `${sharing}: ${saved.body}`);
    assert.equal(readFileSync(file, 'utf8'), doc, sharing);
    assert.equal(await brief.ended, 0);
  }

  // A hold that outlasts the host's patience: the save fails, the document stays whole, and the
  // next save replaces the left-over temporary file.
  const long = holdOpen(file, 12000, 'r');
  await long.held;
  const started = Date.now();
  const failed = await req('POST', '/api/state', '{"v":4}');
  const waited = Date.now() - started;
  assert.equal(failed.status, 500);
  assert.equal(failed.body.toString(), '{"error":"save failed"}\n');
  assert.ok(waited > 2000 && waited < 10000, `the host tried for ${waited} ms`);
  assert.equal(readFileSync(file, 'utf8'), '{"v":3}');
  assert.equal(await long.ended, 0);
  assert.equal((await req('POST', '/api/state', '{"v":5}')).status, 200);
  assert.equal(readFileSync(file, 'utf8'), '{"v":5}');
  assert.equal(existsSync(file + '.tmp'), false);
});

test('keeps a snapshot of the replaced document, and one on request, and lists and serves them', async () => {
  // From no snapshots at all, so that the hour rule asks for one at the next save.
  const folder = path.join(path.dirname(stateFile()), 'snapshots');
  if (existsSync(folder)) for (const n of readdirSync(folder)) rmSync(path.join(folder, n));
  const before = (await req('GET', '/api/state')).body.toString();
  const next = '{"version":1,"settings":{"businessName":"নতুন নাম"}}';
  assert.equal((await req('POST', '/api/state', next)).status, 200);
  const listed = async () => JSON.parse((await req('GET', '/api/snapshots')).body.toString());
  const kept = await waitFor(async () => (await listed()).length === 1 && (await listed()), 15000, 250);
  assert.ok(kept, 'the save kept the document it replaced');
  assert.equal((await req('GET', `/api/snapshots/${kept[0].name}`)).body.toString(), before);

  const forced = JSON.parse((await req('POST', '/api/snapshots', '')).body.toString());
  assert.equal(forced.ok, true);
  const now = await listed();
  assert.deepEqual(now.map((e) => e.name), [forced.name, kept[0].name].sort().reverse());
  assert.equal((await req('GET', `/api/snapshots/${forced.name}`)).body.toString(), next);
  assert.equal((await req('GET', '/api/snapshots/state-20990101-000000.json.gz')).status, 404);

  assert.deepEqual(readdirSync(folder).sort(), now.map((e) => e.name).sort(), 'nothing but whole snapshots');
  for (const e of now) assert.equal(statSync(path.join(folder, e.name)).size, e.bytes);
});

test('applies change lists, writes them out into state.json, and replays its journal after a kill', async () => {
  const file = stateFile();
  const doc = { version: 1, settings: { businessName: 'টোভিন' }, sales: [{ id: 'S-1', qty: 1.0 }], expenses: [] };
  const sent = JSON.stringify(doc, null, 2);
  assert.equal((await req('POST', '/api/state', sent)).status, 200);
  let version = Number((await req('GET', '/api/state')).headers['x-state-version']);
  const apply = async (changes) => {
    const r = await req('POST', '/api/state/changes', JSON.stringify({ base: version, changes }));
    assert.equal(r.status, 200, String(r.body));
    version += 1;
    for (const c of changes) {
      if (c.op === 'put') doc[c.collection].unshift(c.record);
      else if (c.op === 'remove') doc[c.collection] = doc[c.collection].filter((x) => x.id !== c.id);
      else doc.settings = c.settings;
    }
  };
  await apply([{ op: 'put', collection: 'expenses', record: { id: 'X-1', title: 'বিদ্যুৎ বিল', amount: 0.1 + 0.2 } }]);
  await apply([{ op: 'remove', collection: 'sales', id: 'S-1' }]);
  assert.equal(readFileSync(file, 'utf8'), sent, 'not yet written out');
  await apply([{ op: 'settings', settings: { businessName: 'নতুন নাম', lowRaw: 1e21 } }]);
  // The third list writes the document out, as JSON.stringify would, and empties the journal.
  const written = await waitFor(() => readFileSync(file, 'utf8') === JSON.stringify(doc), 15000, 100);
  assert.ok(written, readFileSync(file, 'utf8'));
  const journal = path.join(path.dirname(file), 'state.journal');
  assert.ok(await waitFor(() => readFileSync(journal, 'utf8').trim().split('\n').length === 1, 15000, 100));

  // One more list, then the process is killed before it writes the document out.
  await apply([{ op: 'put', collection: 'sales', record: { id: 'S-2', qty: 4.5 } }]);
  child.kill('SIGKILL');
  await new Promise((resolve) => (child.exitCode !== null || child.signalCode !== null ? resolve() : child.once('exit', resolve)));
  await startExe();
  const back = await req('GET', '/api/state');
  assert.equal(back.body.toString(), JSON.stringify(doc), 'the journal replayed');
  assert.equal(Number(back.headers['x-state-version']), version);
  assert.equal(readFileSync(file, 'utf8'), JSON.stringify(doc), 'onto state.json at start-up');
  assert.equal(existsSync(file + '.tmp'), false);
});

test('tells an open window of each change list on its socket, and applies a list on an older version unless it collides', async () => {
  assert.equal((await req('POST', '/api/state', JSON.stringify({ settings: {}, sales: [{ id: 'S-1', qty: 1 }] }))).status, 200);
  const version = Number((await req('GET', '/api/state')).headers['x-state-version']);
  const ws = new WebSocket(`ws://127.0.0.1:${port}/api/events`, { origin: `http://127.0.0.1:${port}`, headers: { Cookie: service.cookie } });
  const messages = [];
  ws.on('message', (data) => messages.push(JSON.parse(data.toString())));
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  const list = (base, record) => req('POST', '/api/state/changes', JSON.stringify({ base, changes: [{ op: 'put', collection: 'sales', record }] }));
  assert.equal((await list(version, { id: 'S-1', qty: 2 })).status, 200);
  assert.equal((await list(version, { id: 'S-2', qty: 3 })).status, 200, 'another record on the older version');
  const clash = await list(version, { id: 'S-1', qty: 4 });
  assert.equal(clash.status, 409);
  assert.deepEqual(JSON.parse(clash.body.toString()), { error: 'changed by another', collection: 'sales', id: 'S-1', user: OWNER.name });
  assert.ok(await waitFor(() => messages.length === 2, 10000, 50), 'both lists heard');
  assert.deepEqual(messages.map((m) => [m.version, m.changes[0].record.id, m.user.name]), [[version + 1, 'S-1', OWNER.name], [version + 2, 'S-2', OWNER.name]]);
  ws.close();
});

test('an account of the earlier version becomes the owner: its salted SHA-256 is checked, then replaced by Argon2id', async () => {
  child.kill('SIGKILL');
  await new Promise((resolve) => (child.exitCode !== null || child.signalCode !== null ? resolve() : child.once('exit', resolve)));
  const data = path.dirname(stateFile());
  rmSync(path.join(data, 'users.json'));
  const salt = 'SALT-mj1x2k3-a1b2c';
  const hash = createHash('sha256').update(salt + OWNER.password, 'utf8').digest('hex');
  writeFileSync(path.join(data, 'account.json'), JSON.stringify({ name: OWNER.name, mobile: OWNER.mobile, salt, hash }));
  // The start signs in as the owner: through the old hash, which BCrypt's SHA-256 checks.
  await startExe();
  const users = JSON.parse(readFileSync(path.join(data, 'users.json'), 'utf8')).users;
  assert.deepEqual(users.map((u) => [u.name, u.mobile, u.role]), [[OWNER.name, OWNER.mobile, 'owner']]);
  assert.match(users[0].hash, /^\$argon2id\$v=19\$m=19456,t=2,p=1\$/);
  assert.equal((await req('GET', '/api/state')).status, 200);
});

test('opens the default browser through rundll32 when no Edge or Chrome is installed', async () => {
  const records = await waitFor(() => readRecords(launches).length && readRecords(launches), 15000, 250);
  assert.ok(records.length >= 1, 'the address reached the system handler');
  assert.ok(records[0].some((a) => a.includes(`127.0.0.1:${port}`)), JSON.stringify(records));
});
