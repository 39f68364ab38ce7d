// Starts the real host executable for black-box tests and talks to it over plain sockets.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, chmodSync, existsSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export const HOST_EXE = process.env.PLASTIC_HOST_EXE;
if (!HOST_EXE) throw new Error('PLASTIC_HOST_EXE must name the host executable');

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function tempDir(prefix = 'plastic-') {
  return mkdtempSync(path.join(os.tmpdir(), prefix));
}

// A free loopback port: bind to port 0, read it, release it.
export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// A fake program that appends its name and arguments (NUL-separated, one record per line of
// ASCII RS) to a log, so a test can see exactly what the host started.
export function writeRecorder(file, log) {
  mkdirSync(path.dirname(file), { recursive: true });
  writeFileSync(file, `#!/bin/sh\n{ printf '%s\\0' "$0" "$@"; printf '\\036'; } >> '${log}'\n`);
  chmodSync(file, 0o755);
}

export function readRecords(log) {
  if (!existsSync(log)) return [];
  return readFileSync(log, 'latin1')
    .split('\x1e')
    .filter((r) => r.length)
    .map((r) => r.split('\0').slice(0, -1));
}

export async function waitFor(check, timeoutMs = 5000, stepMs = 50) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) return v;
    await sleep(stepMs);
  }
}

// Starts the host with its own LOCALAPPDATA and a recorder in place of the system's browser
// handler, and waits until the heartbeat answers; then signs in as its owner (made on a new data
// folder) unless `owner` is false. `fileLimit` starts it with that many open
// descriptors at the most (prlimit execs the host, so the child's pid is the host's).
// `exe`: another build of the host (the benchmarks compare two).
export async function startHost({ env = {}, localAppData, port, fileLimit, exe = HOST_EXE, owner = true } = {}) {
  const root = tempDir();
  const data = localAppData ?? path.join(root, 'local');
  const bin = path.join(root, 'bin');
  const launches = path.join(root, 'launches.log');
  writeRecorder(path.join(bin, 'xdg-open'), launches);
  port ??= await freePort();
  // --run: serve from where it lies (it still refreshes the installed copy in its own LOCALAPPDATA).
  const [command, args] = fileLimit
    ? ['prlimit', [`--nofile=${fileLimit}:${fileLimit}`, exe, '--run']]
    : [exe, ['--run']];
  const child = spawn(command, args, {
    env: {
      PATH: `${bin}:/usr/bin:/bin`,
      LOCALAPPDATA: data,
      HOME: root,
      PLASTIC_FACTORY_PORT: String(port),
      ...env,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  // The host writes nothing; anything on its error stream is a sanitizer's report.
  let errors = '';
  child.stderr.on('data', (d) => (errors += d));
  const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  const up = await waitFor(async () => {
    try {
      const r = await send(port, 'GET /api/heartbeat HTTP/1.1\r\nHost: 127.0.0.1:' + port + '\r\nConnection: close\r\n\r\n');
      return r.status === 200;
    } catch {
      return false;
    }
  }, 5000);
  if (!up) {
    child.kill();
    throw new Error('host did not answer its heartbeat');
  }
  const host = {
    // The owner's session, sent with every `request` to this host that names no cookie itself.
    cookie: null,
    port,
    root,
    data,
    launches,
    child,
    exited,
    docPath: (name) => path.join(data, 'Orvenix', 'PlasticFactory', 'data', name),
    hostHeader: `127.0.0.1:${port}`,
    // Ends the process but keeps its folders, so a new host can take over the same data and port.
    async halt() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
      rmSync(root, { recursive: true, force: true });
      if (errors) throw new Error('the host reported errors:\n' + errors.slice(0, 4000));
    },
  };
  if (owner) await signInOwner(host);
  return host;
}

/** The owner that `startHost` makes on a new data folder and signs in as. */
export const OWNER = Object.freeze({ name: 'করিম', mobile: '01712345678', password: 'owner-pass-1' });

/**
 * Signs `host` in as its owner: makes the first owner when the host has no user yet, else signs
 * in with the owner's number and password. The session then rides on every `request` to it.
 */
export async function signInOwner(host, owner = OWNER) {
  const json = { 'Content-Type': 'application/json' };
  const session = await request(host, 'GET', '/api/session', { cookie: null });
  const setup = session.status === 401 && JSON.parse(session.body.toString()).setup;
  const r = setup
    ? await request(host, 'POST', '/api/users', { headers: json, cookie: null, body: JSON.stringify(owner) })
    : await request(host, 'POST', '/api/session', { headers: json, cookie: null, body: JSON.stringify({ mobile: owner.mobile, password: owner.password }) });
  if (r.status !== 200 && r.status !== 201) throw new Error(`the owner could not sign in: ${r.status} ${r.body}`);
  host.cookie = `plastic_session=${/plastic_session=([^;]*)/.exec(r.headers['set-cookie'])[1]}`;
  return host.cookie;
}

/** A new session of the user with this number and password: its Cookie header value. */
export async function sessionFor(host, { mobile, password }) {
  const r = await request(host, 'POST', '/api/session', {
    headers: { 'Content-Type': 'application/json' },
    cookie: null,
    body: JSON.stringify({ mobile, password }),
  });
  if (r.status !== 200) throw new Error(`sign-in failed: ${r.status} ${r.body}`);
  return `plastic_session=${/plastic_session=([^;]*)/.exec(r.headers['set-cookie'])[1]}`;
}

/** Adds a user ({name, mobile, password, role}) as the host's owner; gives the user as stored. */
export async function addUser(host, user) {
  const r = await request(host, 'POST', '/api/users', { headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(user) });
  if (r.status !== 201) throw new Error(`the user could not be added: ${r.status} ${r.body}`);
  return JSON.parse(r.body.toString()).user;
}

// Parses one HTTP/1.1 response from the front of `buf`; null when it is not complete yet.
export function parseResponse(buf, { head = false } = {}) {
  const end = buf.indexOf('\r\n\r\n');
  if (end < 0) return null;
  const lines = buf.subarray(0, end).toString('latin1').split('\r\n');
  const [, status] = lines[0].split(' ');
  const headers = {};
  for (const line of lines.slice(1)) {
    const i = line.indexOf(':');
    headers[line.slice(0, i).toLowerCase()] = line.slice(i + 1).trim();
  }
  const length = head ? 0 : Number(headers['content-length'] ?? 0);
  if (buf.length < end + 4 + length) return null;
  return {
    status: Number(status),
    headers,
    body: buf.subarray(end + 4, end + 4 + length),
    rest: buf.subarray(end + 4 + length),
  };
}

// Sends raw bytes on a new connection and resolves with the first response. `head` for HEAD;
// `address` the host's address to connect to (127.0.0.1), `localAddress` the connection's own.
export function send(port, bytes, { head = false, timeoutMs = 10000, address = '127.0.0.1', localAddress } = {}) {
  return new Promise((resolve, reject) => {
    const sock = net.connect({ host: address, port, localAddress });
    let buf = Buffer.alloc(0);
    const timer = setTimeout(() => {
      sock.destroy();
      reject(new Error('no complete response'));
    }, timeoutMs);
    sock.on('data', (d) => {
      buf = Buffer.concat([buf, d]);
      const r = parseResponse(buf, { head });
      if (r) {
        clearTimeout(timer);
        sock.destroy();
        resolve(r);
      }
    });
    sock.on('error', (e) => {
      clearTimeout(timer);
      reject(e);
    });
    sock.on('end', () => {
      clearTimeout(timer);
      const r = parseResponse(buf, { head });
      if (r) resolve(r);
      else reject(new Error('connection closed without a response'));
    });
    sock.write(bytes);
  });
}

// A request in the usual form: method, target, optional headers and body. It carries the host's
// session cookie unless `cookie` names another (null: none).
export function request(host, method, target, { headers = {}, body, cookie } = {}) {
  const session = cookie === undefined ? host.cookie : cookie;
  const h = { Host: host.hostHeader, Connection: 'close', ...(session ? { Cookie: session } : {}), ...headers };
  if (body !== undefined && h['Content-Length'] === undefined) h['Content-Length'] = Buffer.byteLength(body);
  let text = `${method} ${target} HTTP/1.1\r\n`;
  for (const [k, v] of Object.entries(h)) if (v !== null) text += `${k}: ${v}\r\n`;
  const head = Buffer.from(text + '\r\n', 'latin1');
  const payload = body === undefined ? head : Buffer.concat([head, Buffer.from(body)]);
  return send(host.port, payload, { head: method === 'HEAD' });
}

// A connection that stays open, to send several requests and watch it.
export class Connection {
  constructor(port) {
    this.sock = net.connect(port, '127.0.0.1');
    this.buf = Buffer.alloc(0);
    this.closed = false;
    this.waiters = [];
    this.sock.on('data', (d) => {
      this.buf = Buffer.concat([this.buf, d]);
      this.wake();
    });
    const onClose = () => {
      this.closed = true;
      this.wake();
    };
    this.sock.on('end', onClose);
    this.sock.on('close', onClose);
    this.sock.on('error', onClose);
    this.ready = new Promise((r) => this.sock.once('connect', r));
  }
  wake() {
    for (const w of this.waiters.splice(0)) w();
  }
  write(bytes) {
    this.sock.write(bytes);
  }
  // Resolves with the next response, or null when the connection closes first.
  async next({ head = false, timeoutMs = 10000 } = {}) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const r = parseResponse(this.buf, { head });
      if (r) {
        this.buf = r.rest;
        return r;
      }
      if (this.closed) return null;
      if (Date.now() > end) throw new Error('timed out waiting for a response');
      await new Promise((res) => {
        this.waiters.push(res);
        setTimeout(res, 100);
      });
    }
  }
  // Resolves true when the server closes the connection within `ms`.
  async closedWithin(ms) {
    const end = Date.now() + ms;
    while (!this.closed && Date.now() < end) await sleep(50);
    return this.closed;
  }
  destroy() {
    this.sock.destroy();
  }
}

// The host's resident and virtual size in bytes, from /proc (Linux).
export function memoryOf(host) {
  const status = readFileSync(`/proc/${host.child.pid}/status`, 'latin1');
  const kib = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)[1]) * 1024;
  return { resident: kib('VmRSS'), virtual: kib('VmSize') };
}

// Sends `head`, then `piece` again and again until `total` bytes are out, the host answers or it
// closes. Resolves with the answer (or null) and how much was sent.
export function flood(port, head, piece, total) {
  return new Promise((resolve) => {
    const sock = net.connect(port, '127.0.0.1');
    let buf = Buffer.alloc(0);
    let sent = 0;
    let finished = false;
    const finish = () => {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      sock.destroy();
      resolve({ answer: parseResponse(buf), sent });
    };
    // A guard for the whole exchange; once everything is out, the host has 2 s more to answer.
    let timer = setTimeout(finish, 60000);
    sock.on('data', (d) => {
      buf = Buffer.concat([buf, d]);
      if (parseResponse(buf)) finish();
    });
    sock.on('close', finish);
    sock.on('error', finish);
    const chunk = Buffer.from(piece.repeat(Math.ceil((256 * 1024) / piece.length)));
    const pump = () => {
      while (!finished && sent < total) {
        sent += chunk.length;
        if (!sock.write(chunk)) return sock.once('drain', pump);
      }
      if (!finished) {
        clearTimeout(timer);
        timer = setTimeout(finish, 2000);
      }
    };
    sock.write(head);
    pump();
  });
}
