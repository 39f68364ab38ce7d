// The installation hand-over on Linux, through the same logic as on Windows: a copy started from a
// download folder installs itself, writes the icon, runs the shortcut script with powershell.exe
// (a recorder here) and hands over to the installed copy, which serves.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFileSync, chmodSync, mkdirSync, readFileSync, readdirSync, readlinkSync, existsSync, appendFileSync, rmSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { HOST_EXE, freePort, tempDir, writeRecorder, readRecords, waitFor, send, sleep } from './harness.js';

const assetsDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'assets');
const roots = [];

// Processes whose program lies below `dir`: the installed copies our runs started.
function processesUnder(dir) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const exe = readlinkSync(`/proc/${pid}/exe`).replace(/ \(deleted\)$/, '');
      if (exe.startsWith(dir + path.sep)) {
        const args = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').slice(0, -1);
        found.push({ pid: Number(pid), exe, args, cwd: readlinkSync(`/proc/${pid}/cwd`) });
      }
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

after(() => {
  for (const root of roots) {
    for (const p of processesUnder(root)) process.kill(p.pid, 'SIGTERM');
    rmSync(root, { recursive: true, force: true });
  }
});

// A user profile with a download folder holding the program, recorders in place of powershell.exe
// and the browser handler, and a port of its own.
async function profile(name = 'user') {
  const root = tempDir('install-');
  roots.push(root);
  const home = path.join(root, name);
  const downloads = path.join(home, 'Downloads');
  mkdirSync(downloads, { recursive: true });
  const program = path.join(downloads, 'TOVIN-PLASTIC-FACTORY.exe');
  copyFileSync(HOST_EXE, program);
  chmodSync(program, 0o755);
  const bin = path.join(root, 'bin');
  const shells = path.join(root, 'powershell.log');
  const browser = path.join(root, 'browser.log');
  writeRecorder(path.join(bin, 'powershell.exe'), shells);
  writeRecorder(path.join(bin, 'xdg-open'), browser);
  const local = path.join(home, 'AppData', 'Local');
  const port = await freePort();
  return {
    root,
    program,
    bin,
    shells,
    browser,
    port,
    installDir: path.join(local, 'Orvenix', 'PlasticFactory'),
    installed: path.join(local, 'Orvenix', 'PlasticFactory', 'TovinPlasticFactory.exe'),
    env: { PATH: `${bin}:/usr/bin:/bin`, LOCALAPPDATA: local, HOME: home, PLASTIC_FACTORY_PORT: String(port) },
  };
}

function run(p, file, args = [], env = {}) {
  const child = spawn(file, args, { env: { ...p.env, ...env }, stdio: 'ignore' });
  return new Promise((resolve) => child.once('exit', (code) => resolve({ code, pid: child.pid })));
}

const serving = (p) =>
  waitFor(async () => {
    try {
      return (await send(p.port, `GET /api/heartbeat HTTP/1.1\r\nHost: 127.0.0.1:${p.port}\r\nConnection: close\r\n\r\n`)).status === 200;
    } catch {
      return false;
    }
  }, 8000);

function expectedScript(program, icon) {
  const q = (s) => s.replace(/'/g, "''");
  return `$ws=New-Object -ComObject WScript.Shell; $p='${q(program)}'; $i='${q(icon)}'; $d=[Environment]::GetFolderPath('Desktop'); $s=$ws.CreateShortcut((Join-Path $d 'Tovin Plastic Factory.lnk')); $s.TargetPath=$p; $s.WorkingDirectory=(Split-Path $p); $s.IconLocation=$i; $s.Save(); $m=Join-Path $env:APPDATA 'Microsoft\\Windows\\Start Menu\\Programs\\Orvenix'; New-Item -ItemType Directory -Force -Path $m | Out-Null; $s=$ws.CreateShortcut((Join-Path $m 'Tovin Plastic Factory.lnk')); $s.TargetPath=$p; $s.WorkingDirectory=(Split-Path $p); $s.IconLocation=$i; $s.Save()`;
}

test('a first start from a download folder installs, makes shortcuts and hands over', async () => {
  for (const name of ["o'brien", 'রহিম']) {
    const p = await profile(name);
    const { code } = await run(p, p.program);
    assert.equal(code, 0, 'the downloaded copy ends');
    assert.deepEqual(readFileSync(p.installed), readFileSync(p.program), 'installed copy written');
    const icon = path.join(p.installDir, 'plastic-app.ico');
    assert.deepEqual(readFileSync(icon), readFileSync(path.join(assetsDir, 'plastic-app.ico')));
    assert.equal(existsSync(p.installed + '.new'), false);
    const shells = readRecords(p.shells).map((r) => Buffer.from(r.join('\0'), 'latin1').toString('utf8').split('\0'));
    assert.equal(shells.length, 1);
    assert.deepEqual(shells[0].slice(1), ['-NoProfile', '-ExecutionPolicy', 'Bypass', '-Command', expectedScript(p.installed, icon)]);
    assert.ok(await serving(p), 'the installed copy serves');
    const [proc] = processesUnder(p.installDir);
    assert.deepEqual(proc.args.slice(1), ['--run']);
    assert.equal(proc.cwd, p.installDir);
    assert.equal(proc.exe, p.installed);
  }
});

test('the installed copy, however its path is cased, writes nothing and serves', async () => {
  const p = await profile();
  assert.equal((await run(p, p.program)).code, 0);
  assert.ok(await serving(p));
  for (const proc of processesUnder(p.installDir)) process.kill(proc.pid, 'SIGTERM');
  await sleep(300);
  // The same folder reached through a path that differs in letter case only.
  const upper = path.join(p.root, 'user', 'AppData', 'LOCAL');
  mkdirSync(path.join(upper, 'ORVENIX', 'PlasticFactory'), { recursive: true });
  const cased = path.join(upper, 'ORVENIX', 'PlasticFactory', 'tovinplasticfactory.EXE');
  copyFileSync(p.installed, cased);
  chmodSync(cased, 0o755);
  const before = statSync(p.installed).mtimeMs;
  // LOCALAPPDATA names the install folder in another case than the running copy's path.
  const child = spawn(cased, [], { env: { ...p.env, LOCALAPPDATA: upper }, stdio: 'ignore' });
  try {
    assert.ok(await serving(p), 'serves itself');
    assert.equal(child.exitCode, null);
    assert.equal(readRecords(p.shells).length, 1, 'no new shortcuts');
    assert.equal(statSync(p.installed).mtimeMs, before);
  } finally {
    child.kill();
  }
});

test('--run serves in place after refreshing the install; --RUN and --run=1 do not count', async () => {
  const p = await profile();
  const child = spawn(p.program, ['--run'], { env: p.env, stdio: 'ignore' });
  try {
    assert.ok(await serving(p));
    assert.equal(child.exitCode, null, 'the downloaded copy serves itself');
    assert.ok(existsSync(p.installed), 'and refreshed the installed copy');
    assert.deepEqual(processesUnder(p.installDir), [], 'it started nothing');
  } finally {
    child.kill();
  }
  for (const args of [['--RUN'], ['--run=1'], ['x', '--Run']]) {
    const q = await profile();
    assert.equal((await run(q, q.program, args)).code, 0, args.join(' '));
    assert.ok(await serving(q), `${args.join(' ')}: the installed copy serves`);
  }
});

test('without powershell.exe the installed copy is still written and started', async () => {
  const p = await profile();
  rmSync(path.join(p.bin, 'powershell.exe'));
  assert.equal((await run(p, p.program)).code, 0);
  assert.ok(existsSync(p.installed));
  assert.ok(await serving(p));
});

test('a second start while the installed copy serves brings the browser up on it', async () => {
  const p = await profile();
  assert.equal((await run(p, p.program)).code, 0);
  assert.ok(await serving(p));
  const [first] = processesUnder(p.installDir);
  await waitFor(() => readRecords(p.browser).length === 1);
  assert.equal((await run(p, p.program)).code, 0);
  const opened = await waitFor(() => readRecords(p.browser).length === 2 && readRecords(p.browser));
  assert.deepEqual(opened[1].slice(1), [`http://127.0.0.1:${p.port}/`]);
  // Linux lets the running file be replaced: the new installed copy found the port held and ended.
  await sleep(500);
  assert.deepEqual(processesUnder(p.installDir).map((x) => x.pid), [first.pid], 'the first instance is undisturbed');
});

test('two hand-overs at the same moment never mix their copies', async () => {
  const p = await profile();
  // Two different programs: the same executable with different trailing bytes.
  const other = path.join(path.dirname(p.program), 'second.exe');
  copyFileSync(p.program, other);
  appendFileSync(p.program, Buffer.alloc(3 << 20, 0x41));
  appendFileSync(other, Buffer.alloc(3 << 20, 0x42));
  chmodSync(other, 0o755);
  for (let round = 0; round < 3; round++) {
    const children = [p.program, other].map((file) => {
      const child = spawn(file, [], { env: p.env, stdio: 'ignore' });
      return { child, exited: new Promise((resolve) => child.once('exit', resolve)) };
    });
    try {
      // The copy that took the staging copy installs and ends. The other either finds the port
      // held and ends too, or, when it binds first, serves from where it is and keeps running.
      await Promise.all(children.map((c) => Promise.race([c.exited, sleep(5000)])));
      assert.ok(children.some((c) => c.child.exitCode === 0), `round ${round}: one copy handed over`);
      const installed = readFileSync(p.installed);
      assert.ok(installed.equals(readFileSync(p.program)) || installed.equals(readFileSync(other)), `round ${round}: one whole copy`);
      assert.ok(await serving(p));
    } finally {
      for (const c of children) if (c.child.exitCode === null && c.child.signalCode === null) c.child.kill();
      await Promise.all(children.map((c) => c.exited));
    }
  }
});
