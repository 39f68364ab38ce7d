// Idle connections cannot starve the service: a kept-alive connection is closed after it has been
// idle for a while, and near the process's descriptor limit the longest-idle ones make room.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHost, request, Connection, sleep } from './harness.js';

const hosts = [];
after(async () => {
  for (const h of hosts) await h.stop();
});

const heartbeat = (h) => `GET /api/heartbeat HTTP/1.1\r\nHost: ${h.hostHeader}\r\n\r\n`;

test('a kept-alive connection is closed after it has been idle for the idle time', async () => {
  // The idle time shortened from its minute and a half, so the test need not wait that long.
  const h = await startHost({ env: { PLASTIC_IDLE_TIMEOUT_MS: '1500' } });
  hosts.push(h);
  const idle = new Connection(h.port);
  const busy = new Connection(h.port);
  await Promise.all([idle.ready, busy.ready]);
  idle.write(heartbeat(h));
  busy.write(heartbeat(h));
  assert.equal((await idle.next()).status, 200);
  assert.equal((await busy.next()).status, 200);
  const answered = Date.now();

  // One that keeps asking within the idle time stays open well past it.
  for (let i = 0; i < 4; i++) {
    await sleep(800);
    busy.write(heartbeat(h));
    assert.equal((await busy.next()).status, 200, `request ${i + 2} on the busy connection`);
  }
  assert.equal(idle.closed, true, 'the idle one was closed');
  assert.equal(idle.buf.length, 0, 'closed without another answer');
  assert.equal(busy.closed, false);
  assert.ok(Date.now() - answered >= 3000);

  // The idle time counts from the last answer, not from the connection's start.
  assert.equal(await busy.closedWithin(1000), false);
  assert.equal(await busy.closedWithin(3000), true);
  idle.destroy();
  busy.destroy();
});

test('near the descriptor limit the longest-idle connections make room for new requests', async () => {
  const h = await startHost({ fileLimit: 128 });
  hosts.push(h);
  // More idle kept-alive connections than the process can hold descriptors for, each answered
  // once, opened one after another.
  const conns = [];
  for (let i = 0; i < 160; i++) {
    const c = new Connection(h.port);
    await c.ready;
    c.write(heartbeat(h));
    const r = await c.next({ timeoutMs: 5000 }).catch(() => null);
    assert.equal(r?.status, 200, `connection ${i + 1} is served`);
    conns.push(c);
  }
  await sleep(200);
  const open = conns.filter((c) => !c.closed);
  assert.ok(open.length > 64, `${open.length} of 160 idle connections stay open`);
  assert.ok(open.length < 128, `${open.length} of 160 idle connections stay open`);
  // The ones closed are the ones idle longest: the oldest.
  const firstOpen = conns.findIndex((c) => !c.closed);
  assert.ok(conns.slice(firstOpen).every((c) => !c.closed), 'connections were closed oldest first');

  // A new request is served at once, and so is a document write, which needs descriptors of its own.
  assert.equal((await request(h, 'GET', '/api/heartbeat')).status, 200);
  assert.equal((await request(h, 'POST', '/api/state', { body: '{"room":true}' })).status, 200);
  assert.equal((await request(h, 'GET', '/api/state')).body.toString(), '{"room":true}');
  for (const c of conns) c.destroy();
});
