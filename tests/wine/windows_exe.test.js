// The Windows executable itself, under Wine in a fresh prefix: it serves the client and keeps its
// documents under the Windows user's LOCALAPPDATA.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, existsSync, rmSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort, tempDir, writeRecorder, readRecords, waitFor, send } from '../http/harness.js';

const exe = process.env.PLASTIC_WINDOWS_EXE;
const assetsDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'assets');

let root, prefix, env, port, child, launches;

before(async () => {
  root = tempDir('wine-');
  prefix = path.join(root, 'prefix');
  launches = path.join(root, 'launches.log');
  // Wine hands a web address to the Linux side's xdg-open: a recorder stands in for it.
  writeRecorder(path.join(root, 'bin', 'xdg-open'), launches);
  port = await freePort();
  env = {
    ...process.env,
    PATH: `${path.join(root, 'bin')}:/usr/bin:/bin`,
    WINEPREFIX: prefix,
    WINEDEBUG: '-all',
    WINEDLLOVERRIDES: 'mscoree,mshtml=',
    LANG: 'C.UTF-8',
    DISPLAY: '',
    PLASTIC_FACTORY_PORT: String(port),
  };
  execFileSync('wineboot', ['--init'], { env, stdio: 'ignore', timeout: 120000 });
  child = spawn('wine', [exe, '--run'], { env, stdio: 'ignore' });
  const up = await waitFor(async () => {
    try {
      return (await send(port, `GET /api/heartbeat HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n\r\n`)).status === 200;
    } catch {
      return false;
    }
  }, 30000, 250);
  assert.ok(up, 'the Windows executable answers its heartbeat');
});

after(() => {
  try {
    execFileSync('wineserver', ['-k'], { env, stdio: 'ignore', timeout: 30000 });
  } catch {}
  child?.kill();
  rmSync(root, { recursive: true, force: true });
});

const req = (method, target, body) => {
  const head = `${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n` +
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
  assert.equal(root.headers['cache-control'], 'no-store');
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

test('opens the default browser through rundll32 when no Edge or Chrome is installed', async () => {
  const records = await waitFor(() => readRecords(launches).length && readRecords(launches), 15000, 250);
  assert.ok(records.length >= 1, 'the address reached the system handler');
  assert.ok(records[0].some((a) => a.includes(`127.0.0.1:${port}`)), JSON.stringify(records));
});
