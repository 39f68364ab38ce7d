// Which program the host starts to show the client, with which arguments, and the second start
// that only opens a window on the running instance. Fake browsers record their arguments; no real
// browser is ever started.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { writeFileSync, mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { startHost, request, writeRecorder, readRecords, waitFor, tempDir, sleep, HOST_EXE, freePort } from './harness.js';

const EDGE = ['Microsoft', 'Edge', 'Application', 'msedge.exe'];
const CHROME = ['Google', 'Chrome', 'Application', 'chrome.exe'];

test('the first existing candidate is started as an app window, else the system handler', async (t) => {
  const cases = [
    {
      name: 'Edge in the 32-bit program folder wins over Chrome',
      installed: { x86: [EDGE, CHROME], pf: [EDGE, CHROME], local: [EDGE] },
      expect: ['x86', EDGE],
    },
    { name: 'Edge in the 64-bit program folder', installed: { pf: [EDGE, CHROME] }, expect: ['pf', EDGE] },
    { name: 'only a per-user Edge', installed: { local: [EDGE] }, expect: ['local', EDGE] },
    { name: 'Chrome looks in the 64-bit folder first', installed: { pf: [CHROME], x86: [CHROME] }, expect: ['pf', CHROME] },
    { name: 'only Chrome in the 32-bit folder', installed: { x86: [CHROME] }, expect: ['x86', CHROME] },
    {
      name: 'ProgramFiles(x86) unset: its candidates are skipped',
      installed: { x86: [EDGE, CHROME], pf: [CHROME] },
      unset: ['ProgramFiles(x86)'],
      expect: ['pf', CHROME],
    },
    {
      name: 'empty variables count as unset',
      installed: { x86: [EDGE], pf: [EDGE] },
      empty: ['ProgramFiles(x86)', 'ProgramFiles'],
      expect: 'handler',
    },
    { name: 'no browser: the system handler opens the address', installed: {}, expect: 'handler' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const root = tempDir('launch-');
      const dirs = { x86: path.join(root, 'pf86'), pf: path.join(root, 'pf'), local: path.join(root, 'local') };
      const log = path.join(root, 'browser.log');
      for (const [where, programs] of Object.entries(c.installed))
        for (const parts of programs) writeRecorder(path.join(dirs[where], ...parts), log);
      const env = { 'ProgramFiles(x86)': dirs.x86, ProgramFiles: dirs.pf };
      for (const v of c.unset ?? []) delete env[v];
      for (const v of c.empty ?? []) env[v] = '';
      const host = await startHost({ env, localAppData: dirs.local });
      try {
        const url = `http://127.0.0.1:${host.port}/`;
        if (c.expect === 'handler') {
          const records = await waitFor(() => readRecords(host.launches).length && readRecords(host.launches));
          assert.deepEqual(records.map((r) => r.slice(1)), [[url]]);
          assert.deepEqual(readRecords(log), []);
        } else {
          const records = await waitFor(() => readRecords(log).length && readRecords(log));
          const [where, parts] = c.expect;
          assert.deepEqual(records, [[
            path.join(dirs[where], ...parts),
            `--app=${url}`, '--window-size=1280,780', '--window-position=90,60', '--no-first-run',
          ]]);
          assert.deepEqual(readRecords(host.launches), [], 'the fallback is not started');
        }
      } finally {
        await host.stop();
      }
    });
  }
});

test('a candidate that fails to start: no window, and no fallback', async () => {
  const root = tempDir('launch-');
  const pf = path.join(root, 'pf');
  // It exists but cannot run: a folder in place of msedge.exe.
  mkdirSync(path.join(pf, ...EDGE), { recursive: true });
  const host = await startHost({ env: { ProgramFiles: pf } });
  try {
    await sleep(1000);
    assert.deepEqual(readRecords(host.launches), []);
    assert.equal((await request(host, 'GET', '/api/heartbeat')).status, 200, 'the host goes on serving');
  } finally {
    await host.stop();
  }
});

test('a second start opens the window on the running instance and ends at once', async () => {
  const first = await startHost();
  try {
    await request(first, 'POST', '/api/state', { body: '{"first":true}' });
    const bin = path.join(first.root, 'bin2');
    const log = path.join(first.root, 'second.log');
    writeRecorder(path.join(bin, 'xdg-open'), log);
    const started = Date.now();
    const second = spawn(HOST_EXE, [], {
      env: { PATH: `${bin}:/usr/bin:/bin`, LOCALAPPDATA: first.data, PLASTIC_FACTORY_PORT: String(first.port) },
      stdio: 'ignore',
    });
    const code = await new Promise((r) => second.once('exit', r));
    assert.equal(code, 0);
    assert.ok(Date.now() - started < 3000, 'ended at once');
    const records = await waitFor(() => readRecords(log).length && readRecords(log));
    assert.deepEqual(records.map((r) => r.slice(1)), [[`http://127.0.0.1:${first.port}/`]]);
    // the first instance is undisturbed
    assert.equal(first.child.exitCode, null);
    assert.equal((await request(first, 'GET', '/api/state')).body.toString(), '{"first":true}');
  } finally {
    await first.stop();
  }
});

test('the default port is 17853 and the browser is pointed at it', async () => {
  // Only when the port is free on this machine; otherwise another run holds it.
  const probe = await freePort();
  assert.ok(probe > 0);
  const root = tempDir('port-');
  const log = path.join(root, 'open.log');
  writeRecorder(path.join(root, 'bin', 'xdg-open'), log);
  const child = spawn(HOST_EXE, ['--run'], { env: { PATH: `${root}/bin:/usr/bin:/bin`, LOCALAPPDATA: root }, stdio: 'ignore' });
  try {
    const records = await waitFor(() => readRecords(log).length && readRecords(log));
    assert.deepEqual(records.map((r) => r.slice(1)), [['http://127.0.0.1:17853/']]);
  } finally {
    child.kill();
  }
});
