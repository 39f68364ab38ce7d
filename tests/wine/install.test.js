// The installation hand-over of the Windows executable under Wine, in a fresh prefix whose user
// name holds an apostrophe and Bengali letters: the program started from the download folder
// installs itself, runs powershell.exe (our recorder) with the shortcut script, and hands over to
// the installed copy, which serves.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, readdirSync, readlinkSync, existsSync, rmSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort, tempDir, writeRecorder, readRecords, waitFor, send, sleep, signInOwner } from '../http/harness.js';

const exe = process.env.PLASTIC_WINDOWS_EXE;
const recorderExe = process.env.PLASTIC_WINDOWS_RECORDER;
const assetsDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'assets');
const USER = "o'brien রহিম";

let root, prefix, env, port, launches, shellLog, userDir, installDir, installed, downloaded;

const winPath = (...parts) => ['C:', 'users', USER, ...parts].join('\\');

before(async () => {
  root = tempDir('wine-install-');
  prefix = path.join(root, 'prefix');
  launches = path.join(root, 'launches.log');
  writeRecorder(path.join(root, 'bin', 'xdg-open'), launches);
  const recorders = path.join(root, 'windows-bin');
  mkdirSync(recorders);
  copyFileSync(recorderExe, path.join(recorders, 'powershell.exe'));
  shellLog = path.join(root, 'powershell.log');
  port = await freePort();
  env = {
    ...process.env,
    USER,
    PATH: `${path.join(root, 'bin')}:/usr/bin:/bin`,
    WINEPREFIX: prefix,
    WINEDEBUG: '-all',
    WINEDLLOVERRIDES: 'mscoree,mshtml=',
    LANG: 'C.UTF-8',
    DISPLAY: '',
    // Programs of ours earlier on the Windows search path than Wine's own.
    WINEPATH: 'Z:' + recorders.replaceAll('/', '\\'),
    RECORDER_LOG: 'Z:' + shellLog.replaceAll('/', '\\'),
    PLASTIC_FACTORY_PORT: String(port),
  };
  execFileSync('wineboot', ['--init'], { env, stdio: 'ignore', timeout: 180000 });
  userDir = path.join(prefix, 'drive_c', 'users', USER);
  assert.ok(existsSync(userDir), 'the profile carries the user name');
  installDir = path.join(userDir, 'AppData', 'Local', 'Orvenix', 'PlasticFactory');
  installed = path.join(installDir, 'TovinPlasticFactory.exe');
  downloaded = path.join(userDir, 'Downloads', 'TOVIN-PLASTIC-FACTORY.exe');
  mkdirSync(path.dirname(downloaded), { recursive: true });
  copyFileSync(exe, downloaded);
});

after(() => {
  stopWine();
  rmSync(root, { recursive: true, force: true });
});

function stopWine() {
  try {
    execFileSync('wineserver', ['-k'], { env, stdio: 'ignore', timeout: 30000 });
  } catch {}
}

// Runs a Windows program and resolves with its exit code once it ends.
function wine(program, args = [], extra = {}) {
  const child = spawn('wine', [program, ...args], { env: { ...env, ...extra }, stdio: 'ignore' });
  return new Promise((resolve) => child.once('exit', (code) => resolve(code)));
}

const serving = () =>
  waitFor(async () => {
    try {
      return (await send(port, `GET /api/heartbeat HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n\r\n`)).status === 200;
    } catch {
      return false;
    }
  }, 30000, 250);

// Wine processes show their Windows command line and their working folder.
function windowsProcesses(name) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean).join(' ').trim();
      if (cmdline.includes(name)) found.push({ pid, cmdline, cwd: readlinkSync(`/proc/${pid}/cwd`) });
    } catch {}
  }
  return found;
}

// The recorder's runs: each a list of arguments, the program's own name first.
function shellRuns() {
  if (!existsSync(shellLog)) return [];
  return readFileSync(shellLog, 'utf8').split('--end--\n').filter((r) => r.length).map((r) => r.split('\n').slice(0, -1));
}

test('a first start from the download folder installs, records the shortcut script and hands over', async () => {
  assert.equal(await wine(winPath('Downloads', 'TOVIN-PLASTIC-FACTORY.exe')), 0);
  assert.deepEqual(readFileSync(installed), readFileSync(exe));
  assert.deepEqual(readFileSync(path.join(installDir, 'plastic-app.ico')), readFileSync(path.join(assetsDir, 'plastic-app.ico')));
  const runs = shellRuns();
  assert.equal(runs.length, 1);
  const doubled = (s) => s.replaceAll("'", "''");
  const program = winPath('AppData', 'Local', 'Orvenix', 'PlasticFactory', 'TovinPlasticFactory.exe');
  const icon = winPath('AppData', 'Local', 'Orvenix', 'PlasticFactory', 'plastic-app.ico');
  assert.deepEqual(runs[0].slice(1, 5), ['-NoProfile', '-ExecutionPolicy', 'Bypass', '-Command']);
  assert.equal(runs[0].length, 6, 'exactly five arguments');
  assert.ok(runs[0][5].startsWith(`$ws=New-Object -ComObject WScript.Shell; $p='${doubled(program)}'; $i='${doubled(icon)}'; `), runs[0][5]);
  assert.ok(runs[0][5].includes("o''brien রহিম"), 'the apostrophe is doubled and the Bengali letters kept');
  assert.ok(await serving(), 'the installed copy serves');
  const [proc] = windowsProcesses('PlasticFactory\\TovinPlasticFactory.exe');
  assert.match(proc.cmdline, /TovinPlasticFactory\.exe --run$/);
  assert.equal(proc.cwd, installDir);
  // Its documents go to the same profile's data folder (written by its first owner).
  const cookie = await signInOwner({ port, hostHeader: `127.0.0.1:${port}`, cookie: null });
  const saved = await send(port, `POST /api/state HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nCookie: ${cookie}\r\nContent-Length: 2\r\nConnection: close\r\n\r\n[]`);
  assert.equal(saved.status, 200);
  assert.equal(readFileSync(path.join(installDir, 'data', 'state.json'), 'utf8'), '[]');
});

test('a second start while the installed copy serves opens the browser on it and leaves it alone', async () => {
  const before = statSync(installed).mtimeMs;
  const opened = readRecords(launches).length;
  assert.equal(await wine(winPath('Downloads', 'TOVIN-PLASTIC-FACTORY.exe')), 0);
  const records = await waitFor(() => readRecords(launches).length > opened && readRecords(launches), 15000, 250);
  assert.ok(records, 'the address went to the default browser through rundll32');
  assert.ok(records.at(-1).some((a) => a.includes(`127.0.0.1:${port}`)));
  assert.equal(statSync(installed).mtimeMs, before, 'the running copy was not replaced');
  assert.ok(existsSync(installed + '.new'), 'the staging copy lies beside it');
  assert.equal(shellRuns().length, 1, 'no shortcuts made again');
  assert.ok(await serving());
});

test('--RUN and --run=1 do not count; --run serves in place', async () => {
  stopWine();
  rmSync(installed + '.new', { force: true });
  for (const arg of ['--RUN', '--run=1']) {
    assert.equal(await wine(winPath('Downloads', 'TOVIN-PLASTIC-FACTORY.exe'), [arg]), 0, arg);
    assert.ok(await serving(), `${arg}: the installed copy took over`);
    stopWine();
  }
  const child = spawn('wine', [winPath('Downloads', 'TOVIN-PLASTIC-FACTORY.exe'), '--run'], { env, stdio: 'ignore' });
  assert.ok(await serving());
  assert.equal(child.exitCode, null, 'the downloaded copy serves itself');
  assert.deepEqual(windowsProcesses('PlasticFactory\\TovinPlasticFactory.exe'), []);
  stopWine();
});

test('with no powershell.exe at all the installed copy is still written and started', async () => {
  rmSync(installDir, { recursive: true, force: true });
  const stubs = [path.join(prefix, 'drive_c', 'windows', 'system32', 'WindowsPowerShell', 'v1.0', 'powershell.exe'),
    path.join(prefix, 'drive_c', 'windows', 'syswow64', 'WindowsPowerShell', 'v1.0', 'powershell.exe')];
  for (const s of stubs) rmSync(s, { force: true });
  const runs = shellRuns().length;
  assert.equal(await wine(winPath('Downloads', 'TOVIN-PLASTIC-FACTORY.exe'), [], { WINEPATH: 'Z:\\nowhere' }), 0);
  assert.ok(existsSync(installed));
  assert.ok(await serving());
  assert.equal(shellRuns().length, runs);
});
