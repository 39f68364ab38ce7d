// Snapshots of the state document over sockets: the hour rule on saves (made testable by
// back-dating the snapshot files' names), forced snapshots, the list, reading one back, names that
// never reach the file system, the write-origin check, damaged files, and kill -9 mid-burst.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { gunzipSync, gzipSync } from 'node:zlib';
import { startHost, request, waitFor, sleep, addUser } from './harness.js';

const JSON_TYPE = 'application/json; charset=utf-8';
const NAME = /^state-(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})\.json\.gz$/;

let host;
before(async () => {
  host = await startHost();
});
after(async () => {
  await host.stop();
});

const folderOf = (h) => path.join(path.dirname(h.docPath('state.json')), 'snapshots');
const post = (h, route, body, headers) => request(h, 'POST', route, { body, headers });
const save = async (h, doc) => assert.equal((await post(h, '/api/state', doc)).status, 200);

async function list(h) {
  const r = await request(h, 'GET', '/api/snapshots');
  assert.equal(r.status, 200);
  assert.equal(r.headers['content-type'], JSON_TYPE);
  assert.equal(r.headers['cache-control'], 'no-store');
  return JSON.parse(r.body.toString());
}

/** The list once the background has compressed what a save kept: `count` snapshots. */
async function listOf(h, count) {
  const got = await waitFor(async () => {
    const l = await list(h);
    return l.length === count && l;
  }, 10000);
  assert.ok(got, `${count} snapshots listed: ${JSON.stringify(await list(h))}`);
  return got;
}

const timeOf = (name) => {
  const [, y, mo, d, h, mi, s] = NAME.exec(name);
  return Date.UTC(+y, mo - 1, +d, +h, +mi, +s);
};
const nameAt = (ms) => `state-${new Date(ms).toISOString().replace(/[-:]/g, '').replace('T', '-').slice(0, 15)}.json.gz`;

/** Moves every snapshot `hours` into the past, oldest first so no name is taken twice. */
function backdate(h, hours) {
  const folder = folderOf(h);
  const names = readdirSync(folder).filter((n) => NAME.test(n)).sort();
  for (const n of names) renameSync(path.join(folder, n), path.join(folder, nameAt(timeOf(n) - hours * 3600000)));
}

test('a save keeps the replaced document only when the newest snapshot is over an hour old', async () => {
  assert.deepEqual(await list(host), []);
  const r = await post(host, '/api/snapshots', '');
  assert.equal(r.status, 200);
  assert.equal(r.body.toString(), '{"ok":true,"name":null}', 'no state.json yet');
  assert.equal(existsSync(folderOf(host)), false);

  const docs = ['{"v":"a"}', ' {"v":"b","bn":"বালতি"}\n', '{"v":"c"}', '{"v":"d"}'];
  await save(host, docs[0]);
  await sleep(200);
  assert.deepEqual(await list(host), [], 'the first save replaces nothing');
  await save(host, docs[1]);
  const [first] = await listOf(host, 1);
  const fetched = await request(host, 'GET', `/api/snapshots/${first.name}`);
  assert.equal(fetched.status, 200);
  assert.equal(fetched.headers['content-type'], JSON_TYPE);
  assert.equal(fetched.headers['cache-control'], 'no-store');
  assert.equal(fetched.body.toString(), docs[0], 'byte for byte the replaced document');
  assert.ok(Math.abs(timeOf(first.name) - Date.now()) < 60000, 'named from the current UTC time');
  assert.equal(first.time, new Date(timeOf(first.name)).toISOString().replace('.000', ''));
  assert.equal(first.bytes, readFileSync(path.join(folderOf(host), first.name)).length);

  await save(host, docs[2]);
  await sleep(300);
  assert.equal((await list(host)).length, 1, 'within the hour: no second snapshot');

  backdate(host, 2);
  await save(host, docs[3]);
  const now = await listOf(host, 2);
  assert.ok(timeOf(now[0].name) > timeOf(now[1].name), 'newest first');
  assert.equal((await request(host, 'GET', `/api/snapshots/${now[0].name}`)).body.toString(), docs[2]);
  assert.equal((await request(host, 'GET', `/api/snapshots/${now[1].name}`)).body.toString(), docs[0]);

  // The users get none.
  await addUser(host, { name: 'A', mobile: '01812345678', password: 'password-1', role: 'accountant' });
  backdate(host, 2);
  await addUser(host, { name: 'B', mobile: '01912345678', password: 'password-2', role: 'storekeeper' });
  await sleep(300);
  assert.equal((await list(host)).length, 2);
  assert.deepEqual(readdirSync(folderOf(host)).filter((n) => !NAME.test(n)), []);
});

test('a forced snapshot is taken at once, whatever the hour rule says', async () => {
  const current = (await request(host, 'GET', '/api/state')).body;
  const before = await list(host);
  const r = await post(host, '/api/snapshots', '', { Origin: `http://127.0.0.1:${host.port}`, 'Sec-Fetch-Site': 'same-origin' });
  assert.equal(r.status, 200);
  assert.equal(r.headers['content-type'], JSON_TYPE);
  assert.equal(r.headers['cache-control'], 'no-store');
  const { ok, name } = JSON.parse(r.body.toString());
  assert.equal(ok, true);
  assert.match(name, NAME);
  const after = await list(host);
  assert.equal(after.length, before.length + 1, 'listed as soon as it is answered');
  assert.equal(after[0].name, name);
  assert.deepEqual((await request(host, 'GET', `/api/snapshots/${name}`)).body, current);
  // A second one within the same second gets a name of its own.
  const again = JSON.parse((await post(host, '/api/snapshots', '')).body.toString());
  assert.notEqual(again.name, name);
  assert.equal((await list(host)).length, before.length + 2);

  // HEAD as GET without the body.
  for (const target of ['/api/snapshots', `/api/snapshots/${name}`]) {
    const get = await request(host, 'GET', target);
    const head = await request(host, 'HEAD', target);
    assert.equal(head.status, 200, target);
    assert.equal(head.headers['content-length'], String(get.body.length), target);
    assert.equal(head.headers['content-type'], JSON_TYPE, target);
    assert.equal(head.body.length, 0, target);
  }
});

test('only existing snapshots are answered; other names never reach the file system', async () => {
  const [{ name }] = await list(host);
  const stem = name.slice(0, -'.json.gz'.length);
  // Files beside the snapshots that must stay out of reach.
  writeFileSync(path.join(folderOf(host), `${stem}.json`), '{"raw":1}');
  writeFileSync(path.join(folderOf(host), `${stem}.json.gz.tmp`), gzipSync('{"tmp":1}'));
  const cases = [
    // [target, status, location] — a path with "." or ".." segments is cleaned, and redirected,
    // before any route is chosen.
    [`/api/snapshots/${name}?x=1`, 200],
    ['/api/snapshots/state-20990101-000000.json.gz', 404],
    ['/api/snapshots/state-20261315-000000.json.gz', 404],
    ['/api/snapshots/state-20260229-000000.json.gz', 404],
    [`/api/snapshots/${stem}.json`, 404],
    [`/api/snapshots/${stem}.json.gz.tmp`, 404],
    [`/api/snapshots/${stem.toUpperCase()}.json.gz`, 404],
    [`/api/snapshots/${name}/`, 404],
    [`/api/snapshots/..${name}`, 404],
    [`/api/snapshots/${name}..`, 404],
    [`/api/snapshots/x%2f${name}`, 404],
    [`/api/snapshots/x/${name}`, 404],
    [`/api/snapshots/%2e%2e%2f${name}`, 301, `/api/${name}`],
    ['/api/snapshots/..%2fstate.json', 301, '/api/state.json'],
    ['/api/snapshots/%2e%2e%2f%2e%2e%2fdata%2fstate.json', 301, '/data/state.json'],
    ['/api/snapshots/state.json', 404],
    ['/api/snapshots/', 404],
    ['/api/snapshots/%00', 404],
  ];
  for (const [target, status, location] of cases) {
    const r = await request(host, 'GET', target);
    assert.equal(r.status, status, target);
    if (status === 404) {
      assert.equal(r.body.toString(), '404 page not found\n', target);
      assert.equal(r.headers['cache-control'], undefined, target);
    }
    if (location) assert.equal(r.headers.location, location, target);
  }
  // Following those redirects leads nowhere near a document either.
  for (const target of [`/api/${name}`, '/api/state.json', '/data/state.json'])
    assert.equal((await request(host, 'GET', target)).status, 404, target);

  // Methods: GET and HEAD everywhere, POST only on the list.
  for (const [method, target] of [
    ['PUT', '/api/snapshots'],
    ['DELETE', '/api/snapshots'],
    ['get', '/api/snapshots'],
    ['POST', `/api/snapshots/${name}`],
    ['DELETE', `/api/snapshots/${name}`],
    ['PUT', '/api/snapshots/state-20990101-000000.json.gz'],
  ]) {
    const r = await request(host, method, target, { body: '' });
    assert.equal(r.status, 405, `${method} ${target}`);
    assert.equal(r.body.length, 0);
    assert.equal(r.headers['cache-control'], 'no-store');
  }
  assert.ok(existsSync(path.join(folderOf(host), name)), 'nothing was deleted');
});

test('a cross-site request cannot take a snapshot', async () => {
  const before = await list(host);
  for (const headers of [{ Origin: 'http://evil.example' }, { 'Sec-Fetch-Site': 'cross-site' }, { Origin: 'null' }]) {
    const r = await post(host, '/api/snapshots', '', headers);
    assert.equal(r.status, 403, JSON.stringify(headers));
    assert.equal(r.body.toString(), '{"error":"forbidden"}\n');
  }
  assert.deepEqual(await list(host), before);
  // Reading is not a write: a GET with a foreign origin is answered like the documents.
  assert.equal((await request(host, 'GET', '/api/snapshots', { headers: { Origin: 'http://evil.example' } })).status, 200);
});

test('a damaged snapshot is listed, answers 500, and the service goes on', async () => {
  const folder = folderOf(host);
  const damaged = {
    'state-20200101-000000.json.gz': Buffer.from('not gzip'),
    'state-20200102-000000.json.gz': gzipSync('{"cut":'),
    'state-20200103-000000.json.gz': gzipSync('{"whole":true}').subarray(0, 20),
  };
  for (const [n, bytes] of Object.entries(damaged)) writeFileSync(path.join(folder, n), bytes);
  const listed = await list(host);
  for (const [n, bytes] of Object.entries(damaged)) {
    assert.equal(listed.find((e) => e.name === n)?.bytes, bytes.length, n);
    const r = await request(host, 'GET', `/api/snapshots/${n}`);
    assert.equal(r.status, 500, n);
    assert.equal(r.body.toString(), '{"error":"damaged snapshot"}\n');
    assert.equal(r.headers['cache-control'], 'no-store');
  }
  assert.equal((await request(host, 'GET', '/api/heartbeat')).status, 200);
  assert.equal((await request(host, 'GET', `/api/snapshots/${listed[0].name}`)).status, 200);
  for (const n of Object.keys(damaged)) rmSync(path.join(folder, n));
});

test('kill -9 during a burst of saves leaves only whole snapshots and the last document safe', async () => {
  // Documents of ~1.5 MB, so that compressing one takes a while.
  const docs = Array.from({ length: 12 }, (_, i) =>
    JSON.stringify({ v: i, rows: Array.from({ length: 12000 }, (_, k) => ({ id: `S-${i}-${k}`, name: 'প্লাস্টিক বালতি', qty: k })) }),
  );
  const known = new Set(docs);
  const first = await startHost();
  const root = first.root;
  let h = first;
  try {
    await save(h, docs[0]);
    for (let round = 0; round < 3; round++) {
      // Saves one after another with the snapshots back-dated between them, forced snapshots
      // alongside, and the process killed partway.
      let stop = false;
      const burst = (async () => {
        for (let i = 0; !stop; i++) {
          try {
            if (existsSync(folderOf(h))) backdate(h, 2);
            await Promise.all([post(h, '/api/state', docs[i % docs.length]), i % 3 === 0 ? post(h, '/api/snapshots', '') : null]);
          } catch {
            return; // the host is gone
          }
        }
      })();
      await sleep(300 + round * 250);
      h.child.kill('SIGKILL');
      await h.exited;
      stop = true;
      await burst;

      // What the crash left: every snapshot file whole, the document one of those posted.
      const folder = folderOf(h);
      for (const n of readdirSync(folder).filter((x) => NAME.test(x)))
        assert.ok(known.has(gunzipSync(readFileSync(path.join(folder, n))).toString()), `round ${round}: ${n}`);
      assert.ok(known.has(readFileSync(h.docPath('state.json'), 'utf8')), `round ${round}: state.json`);

      // A new start finishes what was kept but not yet compressed, and serves every snapshot.
      h = await startHost({ localAppData: h.data, port: h.port });
      const done = await waitFor(() => readdirSync(folder).every((n) => NAME.test(n)), 10000);
      assert.ok(done, `round ${round}: left over ${readdirSync(folder).filter((n) => !NAME.test(n))}`);
      const listed = await list(h);
      assert.ok(listed.length > 0);
      for (const { name } of listed) {
        const r = await request(h, 'GET', `/api/snapshots/${name}`);
        assert.equal(r.status, 200, `round ${round}: ${name}`);
        assert.ok(known.has(r.body.toString()), `round ${round}: ${name}`);
      }
    }
  } finally {
    await h.halt();
    rmSync(root, { recursive: true, force: true });
    if (h !== first) rmSync(h.root, { recursive: true, force: true });
  }
});
