// The system's Bengali texts use the precomposed letters য় ড় ঢ় (U+09DF, U+09DC, U+09DD); a
// decomposed form (য + nukta) looks the same but compares unequal, so a label typed that way
// would not match the texts the pages, tests and documents expect.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const DECOMPOSED = /\u09AF\u09BC|\u09A1\u09BC|\u09A2\u09BC/;

function* textFiles(dir) {
  for (const name of readdirSync(dir)) {
    const full = path.join(dir, name);
    if (statSync(full).isDirectory()) {
      if (full !== path.join(root, 'tests', 'data')) yield* textFiles(full);
    } else if (/\.(js|mjs|html|webmanifest|cpp|hpp)$/.test(name)) {
      yield full;
    }
  }
}

test('no Bengali letter is written in its decomposed form', () => {
  const offenders = [];
  let seen = 0;
  for (const dir of ['client', 'assets', 'tests', 'web', 'host']) {
    for (const file of textFiles(path.join(root, dir))) {
      seen++;
      readFileSync(file, 'utf8').split('\n').forEach((line, i) => {
        if (DECOMPOSED.test(line)) offenders.push(`${path.relative(root, file)}:${i + 1}`);
      });
    }
  }
  assert.ok(seen > 20, 'the source files were found');
  assert.deepEqual(offenders, []);
});
