// The Windows executable under Wine for the tests: a prefix of its own with a recorder in place
// of xdg-open, the executable started and signed in to, and everything ended afterwards.
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import path from 'node:path';
import { writeRecorder, waitFor, send, signInOwner } from '../http/harness.js';

/** The environment of a fresh Wine prefix under `root` whose web addresses go to the recorder
 *  `launches` (Wine hands them to the Linux side's xdg-open); `extra` adds variables. The prefix
 *  is made before this returns. */
export function winePrefix(root, port, launches, extra = {}) {
  writeRecorder(path.join(root, 'bin', 'xdg-open'), launches);
  const env = {
    ...process.env,
    PATH: `${path.join(root, 'bin')}:/usr/bin:/bin`,
    WINEPREFIX: path.join(root, 'prefix'),
    WINEDEBUG: '-all',
    WINEDLLOVERRIDES: 'mscoree,mshtml=',
    LANG: 'C.UTF-8',
    DISPLAY: '',
    PLASTIC_FACTORY_PORT: String(port),
    ...extra,
  };
  execFileSync('wineboot', ['--init'], { env, stdio: 'ignore', timeout: 120000 });
  return env;
}

/** Starts `exe --run` under Wine, waits for its heartbeat and signs in as the owner (made on the
 *  first start); `service` gets the port, Host field and cookie. Resolves with the process. */
export async function startWineHost(exe, env, port, service) {
  const child = spawn('wine', [exe, '--run'], { env, stdio: 'ignore' });
  const up = await waitFor(async () => {
    try {
      return (await send(port, `GET /api/heartbeat HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n\r\n`)).status === 200;
    } catch {
      return false;
    }
  }, 30000, 250);
  assert.ok(up, 'the Windows executable answers its heartbeat');
  Object.assign(service, { port, hostHeader: `127.0.0.1:${port}` });
  await signInOwner(service);
  return child;
}

/** Ends the prefix's Wine server and the executable, and removes `root`. */
export function endWine(env, child, root) {
  try {
    execFileSync('wineserver', ['-k'], { env, stdio: 'ignore', timeout: 30000 });
  } catch {}
  child?.kill();
  rmSync(root, { recursive: true, force: true });
}
