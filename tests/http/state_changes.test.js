// The state document's change journal against the running host: versions, change lists and their
// refusals, the compressed answer, compaction (state.json becomes exactly what JSON.stringify
// writes), and a host killed at random moments (the journal replayed: nothing answered is lost).
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, appendFileSync, rmSync, statSync } from 'node:fs';
import path from 'node:path';
import { gunzipSync } from 'node:zlib';
import { startHost, request, tempDir, waitFor, sleep } from './harness.js';
import { seed } from '../../client/domain/seed.js';
import { generateDataset } from '../../bench/generate-dataset.mjs';

const folders = [];
const running = new Set();
after(async () => {
  for (const h of running) await h.stop().catch(() => {});
  for (const f of folders) rmSync(f, { recursive: true, force: true });
});

// A host over a data folder of the test's own, so that another host can take it over.
async function hostOn(data, env = {}) {
  const h = await startHost({ localAppData: data, env });
  running.add(h);
  return h;
}
async function stopHost(h) {
  running.delete(h);
  await h.stop();
}
function dataFolder() {
  const d = tempDir('plastic-journal-');
  folders.push(d);
  return d;
}

const versionOf = (r) => Number(r.headers['x-state-version']);
const get = (h, headers = {}) => request(h, 'GET', '/api/state', { headers });
const post = (h, body, headers = {}) => request(h, 'POST', '/api/state', { body, headers });
const change = (h, base, changes, headers = {}) =>
  request(h, 'POST', '/api/state/changes', { body: JSON.stringify({ base, changes }), headers });

// The client's own rules (upsert, del, the settings save), for the document the host must hold.
function applyChanges(doc, changes) {
  for (const c of JSON.parse(JSON.stringify(changes))) {
    if (c.op === 'settings') {
      doc.settings = c.settings;
    } else if (c.op === 'put') {
      const list = doc[c.collection];
      const at = list.findIndex((r) => r && r.id === c.record.id);
      if (at >= 0) list[at] = c.record;
      else list.unshift(c.record);
    } else {
      const same = (r) => r && (typeof r.id === 'string' || typeof r.id === 'number') && String(r.id) === String(c.id);
      doc[c.collection] = doc[c.collection].filter((r) => !same(r));
    }
  }
  return doc;
}

test('versions, change lists and their refusals', async () => {
  const h = await hostOn(dataFolder());
  const fresh = await get(h);
  assert.equal(fresh.body.toString(), 'null');
  const v0 = versionOf(fresh);
  assert.ok(Number.isSafeInteger(v0));
  // No document yet: a list cannot be applied, the client saves whole instead.
  const none = await change(h, v0, [{ op: 'settings', settings: {} }]);
  assert.equal(none.status, 409);
  assert.equal(none.body.toString(), '{"error":"unsupported document"}\n');

  const doc = seed();
  const saved = await post(h, JSON.stringify(doc));
  assert.equal(saved.status, 200);
  assert.equal(saved.body.toString(), '{"ok":true}');
  const v1 = versionOf(saved);
  assert.ok(v1 > v0);
  assert.equal(versionOf(await get(h)), v1);

  const sale = { id: 'S-x1', invoice: 'PL-0009', qty: 2, rate: 0.1, total: 0.2, note: 'নতুন' };
  const ok = await change(h, v1, [{ op: 'put', collection: 'sales', record: sale }]);
  assert.equal(ok.status, 200);
  assert.equal(ok.body.toString(), `{"ok":true,"version":${v1 + 1}}`);
  assert.equal(ok.headers['x-state-version'], String(v1 + 1));
  applyChanges(doc, [{ op: 'put', collection: 'sales', record: sale }]);
  assert.equal((await get(h)).body.toString(), JSON.stringify(doc));

  const refusals = [
    // [what, base, changes, status, answer]
    ['a list on a version before the last whole save', v0, [{ op: 'remove', collection: 'sales', id: 'S-1' }], 409, 'stale'],
    ['a list on a newer version', v1 + 5, [{ op: 'remove', collection: 'sales', id: 'S-1' }], 409, 'stale'],
    ['a collection outside the document', v1 + 1, [{ op: 'put', collection: 'account', record: {} }], 409, 'unknown collection'],
    ['an op the host does not know', v1 + 1, [{ op: 'rename' }], 409, 'unsupported change'],
    ['a record that is no object', v1 + 1, [{ op: 'put', collection: 'sales', record: 'x' }], 400, 'invalid change'],
  ];
  for (const [what, base, changes, status, answer] of refusals) {
    const r = await change(h, base, changes);
    assert.equal(r.status, status, what);
    assert.equal(r.body.toString(), `{"error":"${answer}"}\n`, what);
    assert.equal(r.headers['cache-control'], 'no-store', what);
  }
  assert.equal((await request(h, 'POST', '/api/state/changes', { body: '{"base":1,' })).status, 400);
  assert.equal((await request(h, 'GET', '/api/state/changes')).status, 400, 'changes since no version');
  assert.equal((await request(h, 'PUT', '/api/state/changes')).status, 405);
  assert.equal((await change(h, v1 + 1, [], { Origin: 'http://evil.example' })).status, 403);
  assert.equal((await change(h, v1 + 1, [], { 'Sec-Fetch-Site': 'cross-site' })).status, 403);
  const huge = await request(h, 'POST', '/api/state/changes', { headers: { 'Content-Length': String(33 * 1024 * 1024) } });
  assert.equal(huge.status, 413);
  assert.equal((await get(h)).body.toString(), JSON.stringify(doc), 'no refusal changed anything');

  // A whole save in place of an older version is refused; one without a version is a restore.
  assert.equal((await post(h, '{"settings":{}}', { 'X-State-Version': String(v1) })).status, 409);
  const whole = await post(h, JSON.stringify(doc), { 'X-State-Version': String(v1 + 1) });
  assert.equal(whole.status, 200);
  assert.equal(versionOf(whole), v1 + 2);
  assert.equal((await change(h, v1 + 1, [])).status, 409, 'a list on the version before the whole save');
  await stopHost(h);
});

test('the document goes gzip-compressed to a request that takes it', async () => {
  const h = await hostOn(dataFolder());
  const doc = generateDataset({ scale: 0.01 });
  const text = JSON.stringify(doc);
  assert.equal((await post(h, text)).status, 200);
  // The compressed copy is made in the background after each new version.
  const packed = await waitFor(async () => {
    const r = await get(h, { 'Accept-Encoding': 'gzip, deflate' });
    return r.headers['content-encoding'] === 'gzip' ? r : null;
  }, 20000, 100);
  assert.ok(packed, 'a compressed answer');
  assert.equal(gunzipSync(packed.body).toString(), text);
  assert.equal(packed.headers['x-document-length'], String(Buffer.byteLength(text)));
  assert.equal(packed.headers.vary, 'Accept-Encoding');
  assert.ok(packed.body.length < Buffer.byteLength(text));
  for (const refusing of [undefined, 'gzip;q=0', 'identity', 'br']) {
    const r = await get(h, refusing ? { 'Accept-Encoding': refusing } : {});
    assert.equal(r.headers['content-encoding'], undefined, String(refusing));
    assert.equal(r.body.toString(), text, String(refusing));
  }
  assert.equal(readFileSync(h.docPath('state.json'), 'utf8'), text, 'the file stays plain JSON');
  await stopHost(h);
});

test('a GET after a change gets the text of that version or a newer one, never an older one', async () => {
  // Compactions run among the lists (after every third), so the text is also written out meanwhile.
  const h = await hostOn(dataFolder(), { PLASTIC_COMPACT_AFTER: '3' });
  const doc = generateDataset({ scale: 0.02 });
  const texts = new Map();  // version -> the document's text at that version
  const saved = await post(h, JSON.stringify(doc));
  let version = versionOf(saved);
  texts.set(version, JSON.stringify(doc));

  // The text an answer carries, decoded, against the text of the version it names.
  const check = (r, asked) => {
    assert.equal(r.status, 200);
    const named = versionOf(r);
    assert.ok(named >= asked, `asked at version ${asked}, got ${named}`);
    const body = r.headers['content-encoding'] === 'gzip' ? gunzipSync(r.body) : r.body;
    assert.equal(body.toString(), texts.get(named), `the bytes of version ${named}`);
    if (r.headers['content-encoding'] === 'gzip') assert.equal(r.headers['x-document-length'], String(body.length));
    return named;
  };

  const encodings = ['gzip', '', 'gzip'];
  for (let i = 0; i < 9; i++) {
    const changes = [{ op: 'put', collection: 'expenses', record: { id: `E-ready-${i}`, date: '2026-12-01', amount: 100 + i, note: 'বিদ্যুৎ' } }];
    const answer = await change(h, version, changes);
    assert.equal(answer.status, 200);
    version = versionOf(answer);
    texts.set(version, JSON.stringify(applyChanges(doc, changes)));
    // At once, from other connections, with and without gzip: the new version, or none newer.
    const seen = await Promise.all(encodings.map((e) => get(h, e ? { 'Accept-Encoding': e } : {})));
    for (const r of seen) assert.equal(check(r, version), version);
  }

  // GETs sent while lists keep coming: each names a version no older than the one standing when
  // it was sent, and carries exactly that version's bytes.
  const gets = [];
  for (let i = 0; i < 6; i++) {
    const asked = version;
    gets.push(get(h, { 'Accept-Encoding': 'gzip' }).then((r) => check(r, asked)));
    const changes = [{ op: 'remove', collection: 'expenses', id: `E-ready-${i}` }];
    const answer = await change(h, version, changes);
    assert.equal(answer.status, 200);
    version = versionOf(answer);
    texts.set(version, JSON.stringify(applyChanges(doc, changes)));
  }
  await Promise.all(gets);

  // Once the background is done, the compressed copy of the newest version.
  const packed = await waitFor(async () => {
    const r = await get(h, { 'Accept-Encoding': 'gzip' });
    return r.headers['content-encoding'] === 'gzip' ? r : null;
  }, 20000, 100);
  assert.ok(packed, 'a compressed answer');
  assert.equal(check(packed, version), version);
  await stopHost(h);
  assert.equal(readFileSync(h.docPath('state.json'), 'utf8'), texts.get(version), 'state.json is the newest version');
});

// Text the host must write exactly as JSON.stringify does: numbers in JavaScript's layout, key
// order with array-index keys first, escapes, Bengali as it is, a lone surrogate.
const tricky = {
  id: 'X-tricky',
  amount: 0.1 + 0.2,
  big: 1e21,
  small: 1.5e-7,
  whole: 12345678901234567890,
  negativeZero: -0,
  title: 'বিদ্যুৎ বিল "জুন"\n\t\\ ‘quoted’ \u2028 \u0001',
  lone: 'a\ud800b',
  pair: '😀',
  2: 'two',
  1: 'one',
  note: '',
};

test('compaction writes the document exactly as the client would send it', async () => {
  const cases = [
    ['the demo data', seed()],
    ['a generated data set', generateDataset({ scale: 0.02 })],
  ];
  for (const [what, start] of cases) {
    const data = dataFolder();
    const h = await hostOn(data, { PLASTIC_COMPACT_QUIET_MS: '300' });
    // Sent indented, with numbers as a person might write them: the host's text is its own.
    const sent = JSON.stringify(start, null, 1).replace('"lowRaw": 100', '"lowRaw": 100.0');
    assert.equal((await post(h, sent)).status, 200);
    const doc = JSON.parse(sent);
    let version = versionOf(await get(h));
    const lists = [
      [{ op: 'put', collection: 'expenses', record: tricky }],
      [{ op: 'put', collection: 'sales', record: { ...doc.sales[0], qty: 7, note: 'বদলানো' } }],
      [{ op: 'remove', collection: 'customers', id: doc.customers[1].id }],
      [{ op: 'settings', settings: { ...doc.settings, businessName: 'নতুন নাম', lowProduct: 2.5 } }],
      [
        { op: 'put', collection: 'materials', record: { id: 'RM-new', name: 'PP', openingStock: 1e-7 } },
        { op: 'remove', collection: 'materials', id: doc.materials[0].id },
      ],
    ];
    for (const list of lists) {
      const r = await change(h, version, list);
      assert.equal(r.status, 200, `${what}: ${r.body}`);
      version += 1;
      applyChanges(doc, list);
    }
    const expected = JSON.stringify(doc);
    assert.equal((await get(h)).body.toString(), expected, `${what}: the answer`);
    // The new state.json is renamed in before the journal is emptied: wait for both.
    const journalLines = () => readFileSync(h.docPath('state.journal'), 'utf8').split('\n').filter(Boolean).length;
    assert.ok(await waitFor(() => readFileSync(h.docPath('state.json'), 'utf8') === expected, 10000), `${what}: state.json after a quiet spell`);
    assert.ok(await waitFor(() => journalLines() === 1, 10000), `${what}: the journal holds one anchor (${journalLines()} lines)`);
    assert.deepEqual(JSON.parse(readFileSync(h.docPath('state.json'), 'utf8')), doc);

    // A change list, then the host asked to end: it writes the document out first.
    const last = [{ op: 'put', collection: 'waste', record: { id: 'WS-last', qty: 4.5 } }];
    assert.equal((await change(h, version, last)).status, 200);
    applyChanges(doc, last);
    await stopHost(h);
    assert.equal(readFileSync(path.join(data, 'Orvenix', 'PlasticFactory', 'data', 'state.json'), 'utf8'), JSON.stringify(doc), `${what}: at the end`);
  }
});

test('a host killed at random moments loses nothing it answered', async () => {
  const data = dataFolder();
  const docFile = path.join(data, 'Orvenix', 'PlasticFactory', 'data', 'state.json');
  const journalFile = path.join(data, 'Orvenix', 'PlasticFactory', 'data', 'state.journal');
  // Compaction often, so that kills fall into it as well as between appends.
  const env = { PLASTIC_COMPACT_AFTER: '7', PLASTIC_COMPACT_QUIET_MS: '40' };
  let h = await hostOn(data, env);
  let answered = generateDataset({ scale: 0.03 });
  assert.equal((await post(h, JSON.stringify(answered))).status, 200);
  let serial = 0;
  for (let round = 0; round < 8; round++) {
    let version = versionOf(await get(h));
    let inFlight = null;
    const killAt = Date.now() + 150 + Math.floor(Math.random() * 600);
    const killer = (async () => {
      await sleep(killAt - Date.now());
      h.child.kill('SIGKILL');
    })();
    for (;;) {
      serial += 1;
      const list =
        serial % 5 === 0
          ? [{ op: 'remove', collection: 'sales', id: answered.sales[serial % answered.sales.length]?.id ?? 'none' }]
          : [{ op: 'put', collection: 'expenses', record: { id: `X-${serial % 40}`, amount: serial / 3, title: `খরচ ${serial}` } }];
      inFlight = applyChanges(JSON.parse(JSON.stringify(answered)), list);
      let r;
      try {
        r = await change(h, version, list);
      } catch {
        break;  // the host is gone: this list may or may not have been kept
      }
      if (r.status !== 200) break;
      version += 1;
      answered = inFlight;
      inFlight = null;
    }
    await killer;
    await stopHost(h);
    if (round % 3 === 2 && existsSync(journalFile)) {
      // A power cut in the middle of a record: half a line at the journal's end.
      appendFileSync(journalFile, '0badc0de {"version":99999999,"changes":[{"op":"put","coll');
    }
    h = await hostOn(data, env);
    const now = await get(h);
    const text = now.body.toString();
    const matches = text === JSON.stringify(answered) || (inFlight && text === JSON.stringify(inFlight));
    assert.ok(matches, `round ${round}: the document is the last answered one (or the one in flight)`);
    if (inFlight && text === JSON.stringify(inFlight)) answered = inFlight;
    assert.equal(readFileSync(docFile, 'utf8'), text, `round ${round}: replayed onto state.json at start-up`);
    assert.ok(statSync(journalFile).size < 200, `round ${round}: the journal emptied`);
  }
  await stopHost(h);
});

test('compaction keeps the replaced state.json as a snapshot, by the same hour rule as a whole save', async () => {
  const data = dataFolder();
  const h = await hostOn(data, { PLASTIC_COMPACT_QUIET_MS: '200' });
  const snapshots = async () => JSON.parse((await request(h, 'GET', '/api/snapshots')).body.toString());
  const snapshotText = async (name) => (await request(h, 'GET', `/api/snapshots/${name}`)).body.toString();
  const compacted = (doc) => waitFor(() => readFileSync(h.docPath('state.json'), 'utf8') === JSON.stringify(doc), 10000);

  const doc = seed();
  const first = JSON.stringify(doc);
  assert.equal((await post(h, first)).status, 200);
  let version = versionOf(await get(h));
  const step = async (list) => {
    assert.equal((await change(h, version, list)).status, 200);
    version += 1;
    applyChanges(doc, list);
  };
  await step([{ op: 'put', collection: 'expenses', record: { id: 'X-1', amount: 5 } }]);
  assert.ok(await compacted(doc), 'written out after a quiet spell');
  const listed = await waitFor(async () => {
    const l = await snapshots();
    return l.length === 1 && l;
  }, 10000);
  assert.ok(listed, 'the first compaction keeps the document it replaced');
  const [kept] = listed;
  assert.equal(await snapshotText(kept.name), first, 'byte for byte the replaced state.json');

  // Within the hour: the next compaction keeps none.
  await step([{ op: 'remove', collection: 'expenses', id: 'X-1' }]);
  assert.ok(await compacted(doc));
  await sleep(300);
  assert.equal((await snapshots()).length, 1);

  // A snapshot asked for holds the changes still in the journal, not only state.json.
  await step([{ op: 'settings', settings: { ...doc.settings, businessName: 'নতুন নাম' } }]);
  const forced = JSON.parse((await request(h, 'POST', '/api/snapshots', { body: '' })).body.toString());
  assert.equal(await snapshotText(forced.name), JSON.stringify(doc));
  await stopHost(h);
});
