// The document store over sockets: the protocol table, the edge cases of real use, the JSON test
// suite, the write-origin check and overlapping writes. Every request is the owner's (the harness
// signs in); requests written out by hand carry its session cookie.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync, mkdirSync, readdirSync, rmSync, statSync, openSync, closeSync, constants } from 'node:fs';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startHost, request, send, Connection, sleep } from './harness.js';

const suiteDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'data', 'json-test-suite', 'test_parsing');

let host;
before(async () => {
  host = await startHost();
});
after(async () => {
  await host.stop();
});

const JSON_TYPE = 'application/json; charset=utf-8';
const post = (route, body, headers = {}) => request(host, 'POST', route, { body, headers });
const get = (route) => request(host, 'GET', route);

function assertError(r, status, message) {
  assert.equal(r.status, status);
  assert.equal(r.body.toString(), `{"error":"${message}"}\n`);
  assert.equal(r.headers['content-type'], 'text/plain; charset=utf-8');
  assert.equal(r.headers['x-content-type-options'], 'nosniff');
  assert.equal(r.headers['cache-control'], 'no-store');
}

test('a fresh installation answers null and makes the data folder only; the account route is gone', async () => {
  const r = await get('/api/state');
  assert.equal(r.status, 200);
  assert.equal(r.body.toString(), 'null');
  assert.equal(r.headers['content-type'], JSON_TYPE);
  assert.equal(r.headers['cache-control'], 'no-store');
  assert.equal((await get('/api/account')).status, 404);
  assert.equal((await post('/api/account', '{"name":"x"}')).status, 404);
  const folder = path.dirname(host.docPath('state.json'));
  assert.ok(statSync(folder).isDirectory());
  assert.equal(statSync(folder).mode & 0o777, 0o700);
  assert.equal(existsSync(host.docPath('state.json')), false);
  assert.equal(existsSync(host.docPath('account.json')), false);
});

test('any valid JSON is stored and given back byte for byte', async () => {
  const bodies = [
    'null',
    '[]',
    '42',
    '"a quoted string"',
    ' \n\t{"version":1,"settings":{"businessName":"টোভিন"}}\r\n ',
    Buffer.from([0x5b, 0x22, 0xff, 0xfe, 0x80, 0x22, 0x5d]), // bytes that are not UTF-8 inside a string
    '"\\ud800"',
  ];
  for (const route of ['/api/state']) {
    const file = 'state.json';
    for (const body of bodies) {
      const r = await post(route, body);
      assert.equal(r.status, 200, String(body));
      assert.equal(r.body.toString(), '{"ok":true}');
      assert.equal(r.headers['content-type'], JSON_TYPE);
      assert.equal(r.headers['cache-control'], 'no-store');
      const back = await get(route);
      assert.deepEqual(back.body, Buffer.from(body));
      assert.deepEqual(readFileSync(host.docPath(file)), Buffer.from(body));
      assert.equal(statSync(host.docPath(file)).mode & 0o777, 0o600);
    }
  }
  // text/plain bodies, and a query on the route, change nothing
  await post('/api/state', '{"plain":true}', { 'Content-Type': 'text/plain' });
  assert.equal((await get('/api/state?x=1')).body.toString(), '{"plain":true}');
  assert.equal(existsSync(host.docPath('state.json.tmp')), false);
});

test('invalid bodies get 400 and leave the stored document as it was', async () => {
  await post('/api/state', '{"kept":1}');
  const nested = (n) => '['.repeat(n) + ']'.repeat(n);
  const bad = ['', ' ', '{', '{"a":1}x', "{'a':1}", '\ufeff{}', nested(10001), '[1,]', 'nul'];
  for (const body of bad) {
    assertError(await post('/api/state', body), 400, 'invalid json');
    assert.equal(readFileSync(host.docPath('state.json'), 'utf8'), '{"kept":1}');
  }
  // a body broken off by a malformed chunked encoding cannot be read
  const chunked = await send(host.port, `POST /api/state HTTP/1.1\r\nHost: ${host.hostHeader}\r\nCookie: ${host.cookie}\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n`);
  assertError(chunked, 400, 'invalid json');
  // 10,000 levels are accepted
  assert.equal((await post('/api/state', nested(10000))).status, 200);
});

test('a body that arrives after its header, in pieces, is read whole', async () => {
  const body = `{"slow":"${'s'.repeat(100000)}"}`;
  const conn = new Connection(host.port);
  await conn.ready;
  conn.write(`POST /api/state HTTP/1.1\r\nHost: ${host.hostHeader}\r\nCookie: ${host.cookie}\r\nContent-Length: ${body.length}\r\n\r\n`);
  for (let i = 0; i < body.length; i += 30000) {
    await new Promise((r) => setTimeout(r, 50));
    conn.write(body.slice(i, i + 30000));
  }
  const r = await conn.next();
  assert.equal(r.status, 200);
  assert.equal(readFileSync(host.docPath('state.json'), 'utf8'), body);
  // the connection is kept and serves the next request
  conn.write(`GET /api/state HTTP/1.1\r\nHost: ${host.hostHeader}\r\nCookie: ${host.cookie}\r\n\r\n`);
  assert.equal((await conn.next()).body.toString(), body);
  conn.destroy();
});

test('a chunked body is read whole', async () => {
  const r = await send(host.port, `POST /api/state HTTP/1.1\r\nHost: ${host.hostHeader}\r\nCookie: ${host.cookie}\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n{"a"\r\n3\r\n:1}\r\n0\r\n\r\n`);
  assert.equal(r.status, 200);
  assert.equal(readFileSync(host.docPath('state.json'), 'utf8'), '{"a":1}');
});

test('a state document may be 256 MiB, a larger one gets 413', async () => {
  const MiB = 1024 * 1024;
  // 40 MiB of an array: a whole state document, stored and given back
  const big = Buffer.alloc(40 * MiB, 0x20);
  big[0] = 0x5b;
  big[big.length - 1] = 0x5d;
  assert.equal((await post('/api/state', big)).status, 200);
  assert.equal(statSync(host.docPath('state.json')).size, big.length);
  const back = await fetch(`http://${host.hostHeader}/api/state`, { headers: { Cookie: host.cookie } });
  assert.ok(Buffer.from(await back.arrayBuffer()).equals(big));
  await post('/api/state', '{"before":"too large"}');
  // announced beyond 256 MiB: refused before the body is sent
  const announced = await send(host.port, `POST /api/state HTTP/1.1\r\nHost: ${host.hostHeader}\r\nCookie: ${host.cookie}\r\nContent-Length: ${256 * MiB + 1}\r\nExpect: 100-continue\r\n\r\n`);
  assertError(announced, 413, 'too large');
  // a chunked body refused once it runs past the limit, the connection closed
  const conn = new Connection(host.port);
  await conn.ready;
  conn.write(`POST /api/state HTTP/1.1\r\nHost: ${host.hostHeader}\r\nCookie: ${host.cookie}\r\nTransfer-Encoding: chunked\r\n\r\n`);
  const piece = Buffer.concat([Buffer.from(`${(4 * MiB).toString(16)}\r\n`), Buffer.alloc(4 * MiB, 0x20), Buffer.from('\r\n')]);
  conn.write('1\r\n[\r\n');
  for (let i = 0; i < 70 && !conn.closed && conn.buf.length === 0; i++) {
    // the host answers and closes once past the limit: a write may then never drain
    if (!conn.sock.write(piece)) await new Promise((r) => conn.sock.once('drain', r).once('close', r));
  }
  const cut = await conn.next({ timeoutMs: 30000 });
  assertError(cut, 413, 'too large');
  assert.ok(await conn.closedWithin(5000));
  assert.equal(readFileSync(host.docPath('state.json'), 'utf8'), '{"before":"too large"}');
  assert.equal((await get('/api/state')).body.toString(), '{"before":"too large"}');
  assert.deepEqual(readdirSync(path.dirname(host.docPath('state.json'))).filter((f) => f.includes('.tmp')), []);

});

test('a 100-continue client gets to send its document', async () => {
  const conn = new Connection(host.port);
  await conn.ready;
  conn.write(`POST /api/state HTTP/1.1\r\nHost: ${host.hostHeader}\r\nCookie: ${host.cookie}\r\nContent-Length: 9\r\nExpect: 100-continue\r\n\r\n`);
  const interim = await conn.next();
  assert.equal(interim.status, 100);
  conn.write('{"c":100}');
  assert.equal((await conn.next()).status, 200);
  assert.equal(readFileSync(host.docPath('state.json'), 'utf8'), '{"c":100}');
  conn.destroy();
});

test('methods other than GET and POST get 405 with nothing read or written', async () => {
  await post('/api/state', '{"m":1}');
  for (const method of ['HEAD', 'PUT', 'DELETE', 'PATCH', 'OPTIONS', 'get', 'post']) {
    for (const route of ['/api/state']) {
      const r = await request(host, method, route, method === 'PUT' || method === 'post' ? { body: '{"m":2}' } : {});
      assert.equal(r.status, 405, `${method} ${route}`);
      assert.equal(r.body.length, 0);
      assert.equal(r.headers['content-length'], '0');
      assert.equal(r.headers['content-type'], JSON_TYPE);
      assert.equal(r.headers['cache-control'], 'no-store');
      assert.equal(r.headers.allow, undefined);
    }
  }
  assert.equal(readFileSync(host.docPath('state.json'), 'utf8'), '{"m":1}');
});

test('a damaged file reads as null', async () => {
  for (const damaged of ['{"version":1,', '', '\ufeff{}']) {
    writeFileSync(host.docPath('state.json'), damaged);
    const r = await get('/api/state');
    assert.equal(r.status, 200);
    assert.equal(r.body.toString(), 'null');
    assert.equal(readFileSync(host.docPath('state.json'), 'utf8'), damaged, 'the damaged file stays');
  }
});

test('a write that cannot make its temporary file fails and keeps the document', async () => {
  await post('/api/state', '{"safe":true}');
  mkdirSync(host.docPath('state.json.tmp'));
  assertError(await post('/api/state', '{"lost":true}'), 500, 'save failed');
  assert.equal(readFileSync(host.docPath('state.json'), 'utf8'), '{"safe":true}');
  rmSync(host.docPath('state.json.tmp'), { recursive: true });
  assert.equal((await post('/api/state', '{"next":true}')).status, 200);
});

test('every file of the JSON test suite is answered by the grammar', async () => {
  // i_ files: only a byte-order mark or UTF-16 text is outside the grammar; bad UTF-8 and lone
  // surrogate escapes inside strings are grammatical.
  const invalidI = new Set([
    'i_string_UTF-16LE_with_BOM.json',
    'i_string_utf16BE_no_BOM.json',
    'i_string_utf16LE_no_BOM.json',
    'i_structure_UTF-8_BOM_empty_object.json',
  ]);
  const files = readdirSync(suiteDir).filter((f) => f.endsWith('.json'));
  assert.ok(files.length > 300, 'the suite is there');
  for (const name of files) {
    const body = readFileSync(path.join(suiteDir, name));
    const valid = name.startsWith('y_') || (name.startsWith('i_') && !invalidI.has(name));
    const r = await post('/api/state', body);
    assert.equal(r.status, valid ? 200 : 400, name);
    if (valid) assert.deepEqual(readFileSync(host.docPath('state.json')), body, name);
  }
});

test('writes from another origin or site are refused before anything is read', async () => {
  const port = host.port;
  await post('/api/state', '{"owner":"app"}');
  const cases = [
    // [headers, status]
    [{ Origin: `http://127.0.0.1:${port}` }, 200],
    [{ Origin: `http://localhost:${port}` }, 200],
    [{ 'Sec-Fetch-Site': 'same-origin' }, 200],
    [{ 'Sec-Fetch-Site': 'none' }, 200],
    [{ Origin: 'http://evil.example' }, 403],
    [{ Origin: 'null' }, 403],
    [{ Origin: `https://127.0.0.1:${port}` }, 403],
    [{ Origin: `http://127.0.0.1:${port}/` }, 403],
    [{ 'Sec-Fetch-Site': 'cross-site' }, 403],
    [{ 'Sec-Fetch-Site': 'same-site' }, 403],
    [{ Origin: `http://127.0.0.1:${port}`, 'Sec-Fetch-Site': 'cross-site' }, 403],
  ];
  for (const route of ['/api/state']) {
    for (const [headers, status] of cases) {
      const body = `{"from":${JSON.stringify(headers)}}`;
      const before = existsSync(host.docPath(route.slice(5) + '.json')) ? readFileSync(host.docPath(route.slice(5) + '.json')) : null;
      const r = await post(route, body, headers);
      assert.equal(r.status, status, `${route} ${JSON.stringify(headers)}`);
      const now = existsSync(host.docPath(route.slice(5) + '.json')) ? readFileSync(host.docPath(route.slice(5) + '.json')) : null;
      if (status === 403) {
        assert.equal(r.body.toString(), '{"error":"forbidden"}\n');
        assert.equal(r.headers['cache-control'], 'no-store');
        assert.equal(r.headers['x-content-type-options'], 'nosniff');
        assert.deepEqual(now, before, 'nothing written');
      } else {
        assert.equal(now.toString(), body);
      }
    }
  }
  // a cross-site PUT is refused too; a cross-site GET is not a write
  assert.equal((await request(host, 'PUT', '/api/state', { headers: { Origin: 'http://evil.example' } })).status, 403);
  assert.equal((await request(host, 'GET', '/api/state', { headers: { Origin: 'http://evil.example' } })).status, 200);
});

test('a write with two Origin fields is refused, whichever comes first', async () => {
  const port = host.port;
  await post('/api/state', '{"owner":"app"}');
  const own = `http://127.0.0.1:${port}`;
  for (const origins of [[own, 'http://evil.example'], ['http://evil.example', own], [own, own]]) {
    const fields = origins.map((o) => `Origin: ${o}\r\n`).join('');
    const body = '{"x":1}';
    const r = await send(port, `POST /api/state HTTP/1.1\r\nHost: ${host.hostHeader}\r\nCookie: ${host.cookie}\r\n${fields}Content-Length: ${body.length}\r\n\r\n${body}`);
    assert.equal(r.status, 403, origins.join(' + '));
    assert.equal(r.body.toString(), '{"error":"forbidden"}\n');
  }
  assert.equal(readFileSync(host.docPath('state.json'), 'utf8'), '{"owner":"app"}');
});

test('a write stuck on the document holds up neither the sign-in nor the heartbeat', async () => {
  // A named pipe in place of the temporary file: opening it for writing waits for a reader, so
  // every write of the state document hangs until the test lets it go.
  const fifo = host.docPath('state.json.tmp');
  rmSync(fifo, { force: true });
  execFileSync('mkfifo', [fifo]);
  const stuck = [1, 2, 3].map((i) => post('/api/state', `{"stuck":${i}}`));
  await sleep(500);
  const session = await get('/api/session');
  assert.equal(session.status, 200);
  assert.equal(JSON.parse(session.body.toString()).user.role, 'owner');
  assert.equal((await get('/api/heartbeat')).status, 200);

  // Let them go: a reader opens the pipe and its name goes, so later writes make a plain file.
  const reader = openSync(fifo, constants.O_RDONLY | constants.O_NONBLOCK);
  rmSync(fifo);
  for (const r of await Promise.all(stuck)) assert.ok([200, 500].includes(r.status), String(r.status));
  closeSync(reader);
  assert.equal((await post('/api/state', '{"after":true}')).status, 200);
  assert.equal(readFileSync(host.docPath('state.json'), 'utf8'), '{"after":true}');
});

test('overlapping writes never mix, and reads see whole documents', async () => {
  // Distinct large documents, each a single repeated letter, posted at once with reads between.
  const docs = 'abcdefgh'.split('').map((c) => `{"fill":"${c.repeat(3 * 1024 * 1024)}"}`);
  const seen = new Set(docs);
  await post('/api/state', docs[0]);
  const reads = [];
  const writes = docs.map((d, i) => {
    reads.push(get('/api/state'));
    return post('/api/state', d).then((r) => assert.equal(r.status, 200, `write ${i}`));
  });
  await Promise.all(writes);
  for (const r of await Promise.all(reads)) assert.ok(seen.has(r.body.toString()), 'a read saw a whole document');
  const final = readFileSync(host.docPath('state.json'), 'utf8');
  assert.ok(seen.has(final), 'the stored document is one of the posted ones, whole');
  assert.equal(existsSync(host.docPath('state.json.tmp')), false);
});
