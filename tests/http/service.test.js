// The service as a browser and odd clients meet it: routes, client files, path cleaning,
// deadlines, limits and the Host check.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { gunzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { startHost, request, send, Connection, sleep } from './harness.js';

const assetsDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'assets');
const servedFiles = readdirSync(assetsDir, { withFileTypes: true })
  .filter((e) => e.isFile() && !e.name.startsWith('.'))
  .map((e) => e.name);

let host;
before(async () => {
  host = await startHost();
});
after(async () => {
  await host.stop();
});

test('"/" and "/app.html" give the page, to be asked for again on every use', async () => {
  const page = readFileSync(path.join(assetsDir, 'app.html'));
  for (const target of ['/', '/app.html', '/?from=shortcut']) {
    const r = await request(host, 'GET', target);
    assert.equal(r.status, 200, target);
    assert.equal(r.headers['content-type'], 'text/html; charset=utf-8');
    assert.equal(r.headers['cache-control'], 'no-cache');
    assert.deepEqual(r.body, page, target);
  }
  const posted = await request(host, 'POST', '/', { body: 'x=1' });
  assert.equal(posted.status, 200);
  assert.deepEqual(posted.body, page);
});

test('every client file is served byte for byte with its content type', async () => {
  const types = {
    'app.html': 'text/html; charset=utf-8',
    'plastic-app.js': 'text/javascript; charset=utf-8',
    'manifest.webmanifest': 'text/plain; charset=utf-8',
    'plastic-icon.svg': 'image/svg+xml',
    'brand-icon-192.png': 'image/png',
    'brand-icon-512.png': 'image/png',
    'brand-logo.webp': 'image/webp',
    'login-plastic.webp': 'image/webp',
    'plastic-app.ico': 'image/x-icon',
  };
  assert.ok(servedFiles.length > 0);
  for (const name of servedFiles) {
    const r = await request(host, 'GET', '/' + name);
    assert.equal(r.status, 200, name);
    assert.deepEqual(r.body, readFileSync(path.join(assetsDir, name)), name);
    assert.equal(r.headers['accept-ranges'], 'bytes', name);
    assert.equal(r.headers['last-modified'], undefined, name);
    assert.match(r.headers['etag'], /^"[0-9a-f]{20}"$/, name);
    assert.equal(r.headers['content-encoding'], undefined, name);
    if (types[name]) assert.equal(r.headers['content-type'], types[name], name);
  }
});

// The scripts come from the client build beside the executable, when the tests run there.
const clientDir = process.env.PLASTIC_HOST_EXE ? path.join(path.dirname(process.env.PLASTIC_HOST_EXE), '..', 'client') : '';
const scripts = ['plastic-app.js', 'plastic-charts.js', 'plastic-qr.js'].filter((n) => clientDir && existsSync(path.join(clientDir, n)));

test('a client that takes gzip gets the copy made at build time; a validator it holds gets a 304', async () => {
  // Text files are always sent compressed to such a client; pictures only where it saves bytes.
  const text = /\.(html|js|svg|webmanifest)$/;
  const names = [...servedFiles, ...scripts];
  assert.ok(names.includes('app.html'));
  for (const name of names) {
    const original = scripts.includes(name) ? readFileSync(path.join(clientDir, name)) : readFileSync(path.join(assetsDir, name));
    const plain = await request(host, 'GET', '/' + name);
    assert.deepEqual(plain.body, original, name);
    const packed = await request(host, 'GET', '/' + name, { headers: { 'Accept-Encoding': 'br, gzip;q=0.8' } });
    assert.equal(packed.status, 200, name);
    assert.equal(packed.headers['content-type'], plain.headers['content-type'], name);
    assert.equal(packed.headers['cache-control'], 'no-cache', name);
    if (text.test(name)) assert.equal(packed.headers['content-encoding'], 'gzip', name);
    if (packed.headers['content-encoding'] === 'gzip') {
      assert.deepEqual(gunzipSync(packed.body), original, `${name}: the same bytes once decoded`);
      assert.ok(packed.body.length < original.length, name);
      assert.equal(packed.headers['vary'], 'Accept-Encoding', name);
      assert.notEqual(packed.headers['etag'], plain.headers['etag'], `${name}: each copy has its own validator`);
      assert.equal(plain.headers['vary'], 'Accept-Encoding', name);
    } else {
      assert.deepEqual(packed.body, original, name);
      assert.equal(packed.headers['etag'], plain.headers['etag'], name);
    }
    // gzip refused by weight, or not named: the plain bytes.
    for (const refusal of ['gzip;q=0', 'identity', 'deflate']) {
      const r = await request(host, 'GET', '/' + name, { headers: { 'Accept-Encoding': refusal } });
      assert.equal(r.headers['content-encoding'], undefined, `${name} ${refusal}`);
      assert.deepEqual(r.body, original, `${name} ${refusal}`);
    }

    // Either validator, alone or in a list, weak or strong, answers 304 with no body; HEAD too.
    // [If-None-Match, Accept-Encoding, the validator the 304 names]
    for (const [held, encoding, named] of [
      [plain.headers['etag'], 'gzip', plain.headers['etag']],
      [packed.headers['etag'], 'gzip', packed.headers['etag']],
      [`"0000", W/${plain.headers['etag']}`, '', plain.headers['etag']],
      ['*', '', plain.headers['etag']],
    ]) {
      for (const method of ['GET', 'HEAD']) {
        const r = await request(host, method, '/' + name, { headers: { 'If-None-Match': held, 'Accept-Encoding': encoding } });
        assert.equal(r.status, 304, `${name} ${method} ${held}`);
        assert.equal(r.headers['content-length'], undefined, `${name} ${held}`);
        assert.equal(r.body.length, 0, `${name} ${held}`);
        assert.equal(r.headers['etag'], named, `${name} ${held}`);
      }
    }
    // A validator of another file or another build: the file itself.
    const other = await request(host, 'GET', '/' + name, { headers: { 'If-None-Match': '"0123456789abcdef0123"', 'Accept-Encoding': 'gzip' } });
    assert.equal(other.status, 200, name);
    assert.deepEqual(other.body, packed.body, name);
  }
});

test('a range is of the plain bytes, also to a client that takes gzip; If-Range needs the validator', async () => {
  const original = readFileSync(path.join(assetsDir, 'app.html'));
  const plain = await request(host, 'GET', '/app.html');
  const cases = [
    // [If-Range, status]
    [null, 206],
    [plain.headers['etag'], 206],
    ['"0123456789abcdef0123"', 200],
    ['Wed, 21 Oct 2015 07:28:00 GMT', 200],
  ];
  for (const [ifRange, status] of cases) {
    const r = await request(host, 'GET', '/app.html', { headers: { Range: 'bytes=0-99', 'Accept-Encoding': 'gzip', 'If-Range': ifRange } });
    assert.equal(r.status, status, String(ifRange));
    if (status === 206) {
      assert.equal(r.headers['content-encoding'], undefined);
      assert.deepEqual(r.body, original.subarray(0, 100));
    } else {
      assert.equal(r.headers['content-encoding'], 'gzip');
      assert.deepEqual(gunzipSync(r.body), original);
    }
  }
});

test('paths outside the table reach the file handler', async () => {
  const cases = [
    // [method, target, status, location]
    ['GET', '/assets/app.html', 404],
    ['GET', '/api/state/', 404],
    ['GET', '/api/state/x', 404],
    ['GET', '/api/heartbeat/', 404],
    ['GET', '/index.html', 301, './'],
    ['GET', '/index.html?x=1', 301, './?x=1'],
    ['GET', '/deep/index.html', 301, './'],
    ['GET', '/app.html/', 301, '../app.html'],
    ['GET', '/api//heartbeat', 301, '/api/heartbeat'],
    ['GET', '/api//heartbeat?x=1', 301, '/api/heartbeat?x=1'],
    ['POST', '/api/./state', 301, '/api/state'],
    ['GET', '/a/../app.html', 301, '/app.html'],
    ['GET', '/../../app.html', 301, '/app.html'],
    ['GET', '/x/..//', 301, '/'],
    ['GET', '/%2e%2e/app.html', 301, '/app.html'],
    ['GET', '/a//b/%0d%0aSet-Cookie:x', 301, '/a/b/%0D%0ASet-Cookie:x'],
    ['GET', '/%61pp.html', 200],
  ];
  for (const [method, target, status, location] of cases) {
    const r = await request(host, method, target);
    assert.equal(r.status, status, `${method} ${target}`);
    if (location !== undefined) assert.equal(r.headers.location, location, target);
  }
});

test('path-cleaning redirects run before any handler and carry no Cache-Control', async () => {
  const r = await request(host, 'GET', '/api//heartbeat');
  assert.equal(r.headers['cache-control'], undefined);
  const fileRedirect = await request(host, 'GET', '/index.html');
  assert.equal(fileRedirect.headers['cache-control'], 'no-store');
});

test('the 404 answer is exact and carries no Cache-Control', async () => {
  const r = await request(host, 'GET', '/missing.js');
  assert.equal(r.status, 404);
  assert.equal(r.body.toString(), '404 page not found\n');
  assert.equal(r.headers['content-type'], 'text/plain; charset=utf-8');
  assert.equal(r.headers['x-content-type-options'], 'nosniff');
  assert.equal(r.headers['cache-control'], undefined);
});

test('the heartbeat answers every method', async () => {
  for (const method of ['GET', 'POST', 'PUT', 'DELETE', 'PATCH', 'get']) {
    const r = await request(host, method, '/api/heartbeat', method === 'POST' ? { body: 'anything' } : {});
    assert.equal(r.status, 200, method);
    assert.equal(r.body.toString(), 'ok');
    assert.equal(r.headers['content-type'], 'text/plain; charset=utf-8');
    assert.equal(r.headers['cache-control'], 'no-store');
  }
});

test('HEAD gets the headers alone', async () => {
  const page = readFileSync(path.join(assetsDir, 'app.html'));
  const conn = new Connection(host.port);
  await conn.ready;
  conn.write(`HEAD /app.html HTTP/1.1\r\nHost: ${host.hostHeader}\r\n\r\nGET /api/heartbeat HTTP/1.1\r\nHost: ${host.hostHeader}\r\n\r\n`);
  const head = await conn.next({ head: true });
  assert.equal(head.status, 200);
  assert.equal(Number(head.headers['content-length']), page.length);
  // the next bytes on the connection are the second answer, not a body
  const next = await conn.next();
  assert.equal(next.body.toString(), 'ok');
  conn.destroy();
});

test('byte ranges', async () => {
  const page = readFileSync(path.join(assetsDir, 'app.html'));
  const n = page.length;
  const cases = [
    // [range, status, expected body slice or null, content-range]
    ['bytes=0-9', 206, [0, 10], `bytes 0-9/${n}`],
    ['bytes=10-', 206, [10, n], `bytes 10-${n - 1}/${n}`],
    ['bytes=-5', 206, [n - 5, n], `bytes ${n - 5}-${n - 1}/${n}`],
    [`bytes=5-${n + 100}`, 206, [5, n], `bytes 5-${n - 1}/${n}`],
    [`bytes=${n}-`, 416, null, `bytes */${n}`],
    [`bytes=${n + 5}-${n + 9}`, 416, null, `bytes */${n}`],
    ['bytes=9-2', 200, [0, n], undefined],
    ['items=0-1', 200, [0, n], undefined],
    ['bytes=abc', 200, [0, n], undefined],
  ];
  for (const [range, status, slice, contentRange] of cases) {
    const r = await request(host, 'GET', '/app.html', { headers: { Range: range } });
    assert.equal(r.status, status, range);
    if (slice) assert.deepEqual(r.body, page.subarray(...slice), range);
    assert.equal(r.headers['content-range'], contentRange, range);
  }
  const multi = await request(host, 'GET', '/app.html', { headers: { Range: 'bytes=0-1,4-5' } });
  assert.equal(multi.status, 206);
  assert.match(multi.headers['content-type'], /^multipart\/byteranges; boundary=/);
  const text = multi.body.toString('latin1');
  assert.ok(text.includes(`Content-Range: bytes 0-1/${n}\r\n\r\n${page.subarray(0, 2).toString('latin1')}\r\n`));
  assert.ok(text.includes(`Content-Range: bytes 4-5/${n}\r\n\r\n${page.subarray(4, 6).toString('latin1')}\r\n`));
  const withIfRange = await request(host, 'GET', '/app.html', { headers: { Range: 'bytes=0-1', 'If-Range': '"x"' } });
  assert.equal(withIfRange.status, 200);
});

test('only the app\'s own Host may use the service', async () => {
  const port = host.port;
  const cases = [
    [`127.0.0.1:${port}`, 200],
    [`localhost:${port}`, 200],
    ['evil.example', 403],
    [`evil.example:${port}`, 403],
    ['127.0.0.1', 403],
    [`LOCALHOST:${port}`, 403],
    [`127.0.0.1:${port + 1}`, 403],
  ];
  for (const target of ['/', '/api/heartbeat', '/api/state', '/missing']) {
    for (const [hostHeader, status] of cases) {
      const r = await request(host, 'GET', target, { headers: { Host: hostHeader } });
      const expect = status === 200 && target === '/missing' ? 404 : status;
      assert.equal(r.status, expect, `${target} Host: ${hostHeader}`);
      if (expect === 403) {
        assert.equal(r.body.toString(), '{"error":"forbidden"}\n');
        assert.equal(r.headers['x-content-type-options'], 'nosniff');
        assert.equal(r.headers['cache-control'], 'no-store');
      }
    }
  }
  const noHost = await send(port, 'GET / HTTP/1.0\r\n\r\n');
  assert.equal(noHost.status, 403);
});

test('a full-URL target is held to the Host rule by its own authority', async () => {
  const port = host.port;
  await request(host, 'POST', '/api/state', { body: '{"owner":"app"}' });
  const cases = [
    // [method, target, status]
    ['GET', `http://127.0.0.1:${port}/api/heartbeat`, 200],
    ['GET', `http://localhost:${port}/api/heartbeat?x=1`, 200],
    ['GET', `http://127.0.0.1:${port}`, 200],
    ['GET', `http://evil.example:${port}/api/heartbeat`, 403],
    ['GET', `http://evil.example:${port}/api/state`, 403],
    ['POST', `http://evil.example:${port}/api/state`, 403],
    ['GET', 'http://evil.example/', 403],
    ['GET', `http://evil.example:${port}`, 403],
    ['GET', `http://evil.example:${port}?x=1`, 403],
    ['GET', `http://127.0.0.1:${port + 1}/api/heartbeat`, 403],
    ['GET', `http://user@127.0.0.1:${port}/api/heartbeat`, 403],
    ['GET', `http://LOCALHOST:${port}/api/heartbeat`, 403],
    ['GET', 'http:///api/heartbeat', 403],
  ];
  for (const [method, target, status] of cases) {
    const r = await request(host, method, target, method === 'POST' ? { body: '{"x":1}' } : {});
    assert.equal(r.status, status, `${method} ${target}`);
    if (status === 403) assert.equal(r.body.toString(), '{"error":"forbidden"}\n');
  }
  assert.equal(readFileSync(host.docPath('state.json'), 'utf8'), '{"owner":"app"}', 'nothing written');
});

test('malformed requests get 400 and the service goes on', async () => {
  const bad = [
    'GARBAGE\r\n\r\n',
    'GET / HTTP/9.9\r\n\r\n',
    `GET /\x01 HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\n\r\n`,
    `GET / HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\nBad Header\r\n\r\n`,
    `GET / HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\nHost: 127.0.0.1:${host.port}\r\n\r\n`,
    `GET * HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\n\r\n`,
    `GET /%zz HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\n\r\n`,
    `POST /api/heartbeat HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab`,
  ];
  for (const raw of bad) {
    const r = await send(host.port, raw);
    assert.equal(r.status, 400, JSON.stringify(raw));
  }
  const ok = await request(host, 'GET', '/api/heartbeat');
  assert.equal(ok.status, 200);
});

test('header limits: a block over 1 MiB and a single huge field both get 431', async () => {
  const filler = 'x'.repeat(1000);
  let many = `GET / HTTP/1.1\r\nHost: ${host.hostHeader}\r\n`;
  for (let i = 0; many.length <= 1024 * 1024; i++) many += `X-Fill-${i}: ${filler}\r\n`;
  const big = await send(host.port, many + '\r\n');
  assert.equal(big.status, 431);

  // A block just under the limit is fine.
  let under = `GET /api/heartbeat HTTP/1.1\r\nHost: ${host.hostHeader}\r\n`;
  for (let i = 0; under.length < 1000 * 1024; i++) under += `X-Fill-${i}: ${filler}\r\n`;
  assert.equal((await send(host.port, under + '\r\n')).status, 200);

  // Beast keeps a field in at most 64 KiB; anything larger is refused, smaller is fine.
  assert.equal((await send(host.port, `GET /api/heartbeat HTTP/1.1\r\nHost: ${host.hostHeader}\r\nX-Big: ${'y'.repeat(65000)}\r\n\r\n`)).status, 200);
  for (const size of [65534, 70000, 200000]) {
    const huge = await send(host.port, `GET / HTTP/1.1\r\nHost: ${host.hostHeader}\r\nX-Huge: ${'y'.repeat(size)}\r\n\r\n`);
    assert.equal(huge.status, 431, `field of ${size}`);
  }
  // A huge trailer field after a chunked body must not end the process either.
  await send(host.port, `POST /api/heartbeat HTTP/1.1\r\nHost: ${host.hostHeader}\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\nX-T: ${'z'.repeat(70000)}\r\n\r\n`).catch(() => null);
  assert.equal((await request(host, 'GET', '/api/heartbeat')).status, 200);
  assert.equal(host.child.exitCode, null);
});

test('keep-alive: several requests on one connection, pipelined too', async () => {
  const conn = new Connection(host.port);
  await conn.ready;
  const req = (t) => `GET ${t} HTTP/1.1\r\nHost: ${host.hostHeader}\r\n\r\n`;
  conn.write(req('/api/heartbeat') + req('/missing') + req('/api/heartbeat'));
  assert.equal((await conn.next()).status, 200);
  assert.equal((await conn.next()).status, 404);
  assert.equal((await conn.next()).status, 200);
  conn.write(`POST /api/heartbeat HTTP/1.1\r\nHost: ${host.hostHeader}\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n` + req('/api/heartbeat'));
  assert.equal((await conn.next()).status, 200);
  assert.equal((await conn.next()).status, 200);
  conn.destroy();
});

test('header deadline: 5 s from accept; an idle kept-alive connection stays open', async () => {
  const silent = new Connection(host.port);
  const slow = new Connection(host.port);
  const idle = new Connection(host.port);
  await Promise.all([silent.ready, slow.ready, idle.ready]);
  const started = Date.now();
  slow.write('GET /api/heartbeat HTTP/1.1\r\nHost: '); // never finished
  idle.write(`GET /api/heartbeat HTTP/1.1\r\nHost: ${host.hostHeader}\r\n\r\n`);
  assert.equal((await idle.next()).status, 200);

  assert.equal(await silent.closedWithin(7000), true);
  const silentAfter = Date.now() - started;
  assert.ok(silentAfter >= 4500, `closed after ${silentAfter} ms`);
  assert.equal(await slow.closedWithin(1500), true);
  assert.equal(silent.buf.length, 0, 'closed without an answer');
  assert.equal(idle.closed, false, 'the idle kept-alive connection stays open');

  // Later requests count their deadline from their own first bytes.
  await sleep(1000);
  idle.write('GET /api/heartbeat HTTP/1.1\r\n');
  await sleep(3500);
  idle.write(`Host: ${host.hostHeader}\r\n\r\n`);
  assert.equal((await idle.next()).status, 200);
  idle.write('GET /api/heartbeat HTTP/1.1\r\n');
  assert.equal(await idle.closedWithin(7000), true);
  for (const c of [silent, slow, idle]) c.destroy();
});
