// What one request may cost the host: chunk extensions and trailers count against the header
// limit, a body that stops arriving is given up, and an announced body reserves nothing before
// its bytes come.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startHost, request, Connection, flood, memoryOf, waitFor, sleep } from './harness.js';

const MiB = 1024 * 1024;

let host, slow;
before(async () => {
  host = await startHost();
  // A short no-byte deadline for bodies, so the test need not wait the real 30 s.
  slow = await startHost({ env: { PLASTIC_BODY_TIMEOUT_MS: '1000' } });
});
after(async () => {
  await host.stop();
  await slow.stop();
});

test('chunk extensions and trailers cannot grow the host: 431 and the connection closed', async () => {
  const port = host.port;
  // The owner's session rides along, so that a document write reaches its route.
  const head = (target, hostHeader = host.hostHeader) =>
    `POST ${target} HTTP/1.1\r\nHost: ${hostHeader}\r\nCookie: ${host.cookie}\r\nTransfer-Encoding: chunked\r\n\r\n`;
  const cases = [
    // [what, head and the bytes before the flood, the piece repeated, status]
    ['endless trailer lines', head('/api/heartbeat') + '1\r\na\r\n0\r\n', `X-T: ${'y'.repeat(1000)}\r\n`, 431],
    ['one endless trailer line', head('/api/heartbeat') + '1\r\na\r\n0\r\nX-T: ', 'y', 431],
    ['an endless chunk extension', head('/api/heartbeat') + '1;e=', 'a', 431],
    ['an endless extension of the last chunk', head('/api/heartbeat') + '1\r\na\r\n0;e=', 'a', 431],
    ['chunks whose extensions add up', head('/api/heartbeat'), `1;e=${'a'.repeat(60000)}\r\nx\r\n`, 431],
    ['trailers on a document write', head('/api/state') + '2\r\n{}\r\n0\r\n', `X-T: ${'y'.repeat(1000)}\r\n`, 431],
    ['trailers under a foreign Host', head('/api/heartbeat', `evil.example:${port}`) + '1\r\na\r\n0\r\n', `X-T: ${'y'.repeat(1000)}\r\n`, 403],
  ];
  await request(host, 'POST', '/api/state', { body: '{"kept":true}' });
  for (const [what, start, piece, status] of cases) {
    const { resident } = memoryOf(host);
    const { answer, sent } = await flood(port, start, piece, 48 * MiB);
    assert.ok(answer, `${what}: answered (${(sent / MiB).toFixed(1)} MiB sent)`);
    assert.equal(answer.status, status, what);
    const grown = memoryOf(host).resident - resident;
    assert.ok(grown < 8 * MiB, `${what}: resident size grew by ${(grown / MiB).toFixed(1)} MiB`);
  }
  assert.equal(readFileSync(host.docPath('state.json'), 'utf8'), '{"kept":true}');

  // Trailers and extensions of ordinary size are still read, and the connection is kept.
  const conn = new Connection(port);
  await conn.ready;
  conn.write(head('/api/state') + `4;name=value\r\n{"t"\r\n3\r\n:1}\r\n0\r\nX-Checksum: ${'c'.repeat(4000)}\r\n\r\n`);
  assert.equal((await conn.next()).status, 200);
  conn.write(`GET /api/state HTTP/1.1\r\nHost: ${host.hostHeader}\r\nCookie: ${host.cookie}\r\n\r\n`);
  assert.equal((await conn.next()).body.toString(), '{"t":1}');
  conn.destroy();
});

test('a body that stops arriving is given up; a slow one that keeps coming is read', async () => {
  await request(slow, 'POST', '/api/state', { body: '{"before":1}' });
  const head = (extra) => `POST /api/state HTTP/1.1\r\nHost: ${slow.hostHeader}\r\nCookie: ${slow.cookie}\r\n${extra}\r\n`;
  const stalls = [
    ['a body short of its length', head('Content-Length: 100\r\n') + '{"never":'],
    ['a chunked body inside a chunk', head('Transfer-Encoding: chunked\r\n') + '10\r\n{"never":'],
    ['a chunked body before its last chunk', head('Transfer-Encoding: chunked\r\n') + '2\r\n{}\r\n'],
    ['a body of which nothing came', head('Content-Length: 100\r\n')],
  ];
  const conns = stalls.map(() => new Connection(slow.port));
  await Promise.all(conns.map((c) => c.ready));
  stalls.forEach(([, bytes], i) => conns[i].write(bytes));
  for (const [i, [what]] of stalls.entries()) {
    assert.equal(await conns[i].closedWithin(6000), true, `${what}: closed`);
    assert.equal(conns[i].buf.length, 0, `${what}: closed without an answer`);
  }
  assert.equal(readFileSync(slow.docPath('state.json'), 'utf8'), '{"before":1}');

  // A byte every 400 ms: it takes far longer than the deadline in all, and is read whole.
  const body = '{"slow":"' + 'x'.repeat(6) + '"}';
  const trickle = new Connection(slow.port);
  await trickle.ready;
  trickle.write(head(`Content-Length: ${body.length}\r\n`));
  for (const byte of body) {
    await sleep(400);
    trickle.write(byte);
  }
  assert.equal((await trickle.next()).status, 200);
  assert.equal(readFileSync(slow.docPath('state.json'), 'utf8'), body);
  for (const c of [...conns, trickle]) c.destroy();
});

test('uploads that announce 32 MiB reserve nothing before their bytes come', async () => {
  const uploads = 40;
  const { virtual } = memoryOf(host);
  const conns = Array.from({ length: uploads }, () => new Connection(host.port));
  await Promise.all(conns.map((c) => c.ready));
  for (const c of conns) {
    c.write(`POST /api/state HTTP/1.1\r\nHost: ${host.hostHeader}\r\nCookie: ${host.cookie}\r\nContent-Length: ${32 * MiB}\r\n\r\n[` + ' '.repeat(1000));
  }
  // Reserving up front would show within moments; give it a second to show.
  const grownBy = () => memoryOf(host).virtual - virtual;
  await waitFor(() => grownBy() > 256 * MiB, 1000);
  const grown = grownBy();
  assert.ok(grown < 128 * MiB, `${uploads} pending uploads grew the virtual size by ${(grown / MiB).toFixed(0)} MiB`);
  for (const c of conns) c.destroy();
  assert.equal((await request(host, 'GET', '/api/heartbeat')).status, 200);
});
