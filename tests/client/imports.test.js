// The code's rooms point one way. In the client (pages → shell → data → domain): no import circle
// anywhere, the pure modules under domain/ import nothing from outside domain/, and data/
// nothing from the frame or the pages. In the host: no include circle, and store/ includes
// nothing from http/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const client = path.join(root, 'client');
const hostDir = path.join(root, 'host');
const IMPORT = /(?:^|[;\s])(?:import|export)\s[^'"]*?from\s*['"]([^'"]+)['"]|(?:^|[;\s])import\s*(?:\(\s*)?['"]([^'"]+)['"]/g;

function* modules(dir, pattern = /\.js$/) {
  for (const name of readdirSync(dir)) {
    const full = path.join(dir, name);
    if (statSync(full).isDirectory()) yield* modules(full, pattern);
    else if (pattern.test(name)) yield full;
  }
}

/** Each module (relative to client/) with the client modules it imports. */
function importGraph() {
  const graph = new Map();
  for (const file of modules(client)) {
    const text = readFileSync(file, 'utf8').replace(/\/\*[\s\S]*?\*\/|^\s*\/\/.*$/gm, '');
    const targets = [];
    for (const m of text.matchAll(IMPORT)) {
      const spec = m[1] ?? m[2];
      if (spec.startsWith('.')) targets.push(path.relative(client, path.resolve(path.dirname(file), spec)));
    }
    graph.set(path.relative(client, file), targets);
  }
  return graph;
}

/** Every import circle, each as the modules along it, first module again at the end. */
function circles(graph) {
  const found = [];
  const state = new Map(); // 1: on the current path, 2: done
  const trail = [];
  const visit = (node) => {
    state.set(node, 1);
    trail.push(node);
    for (const next of graph.get(node) ?? []) {
      if (state.get(next) === 1) found.push([...trail.slice(trail.indexOf(next)), next]);
      else if (!state.has(next)) visit(next);
    }
    trail.pop();
    state.set(node, 2);
  };
  for (const node of graph.keys()) if (!state.has(node)) visit(node);
  return found;
}

test('the circle finder sees a circle and a clean chain', () => {
  const ring = new Map([['a.js', ['b.js']], ['b.js', ['c.js']], ['c.js', ['a.js']], ['d.js', ['a.js']]]);
  assert.deepEqual(circles(ring), [['a.js', 'b.js', 'c.js', 'a.js']]);
  assert.deepEqual(circles(new Map([['a.js', ['b.js']], ['b.js', []]])), []);
});

test('no import circle in the client', () => {
  const graph = importGraph();
  assert.ok(graph.size > 40, 'the client modules were found');
  assert.ok(graph.get('main.js').includes(path.join('shell', 'navigation.js')), 'imports are read');
  assert.deepEqual(circles(graph).map((c) => c.join(' → ')), []);
});

test('domain/ imports only from domain/, data/ not from shell/ or pages/, and every import names a module that exists', () => {
  const graph = importGraph();
  const room = (file) => file.split(path.sep)[0];
  const outside = [];
  const upward = [];
  const missing = [];
  for (const [file, targets] of graph) {
    for (const target of targets) {
      if (!graph.has(target)) missing.push(`${file} → ${target}`);
      if (room(file) === 'domain' && room(target) !== 'domain') outside.push(`${file} → ${target}`);
      if (room(file) === 'data' && ['shell', 'pages'].includes(room(target))) upward.push(`${file} → ${target}`);
    }
  }
  assert.deepEqual(outside, []);
  assert.deepEqual(upward, []);
  assert.deepEqual(missing, []);
});

/** Each host source (relative to host/) with the host headers it includes. */
function includeGraph() {
  const graph = new Map();
  for (const file of modules(hostDir, /\.(cpp|hpp)$/)) {
    const text = readFileSync(file, 'utf8');
    const targets = [...text.matchAll(/^#include "([^"]+)"/gm)].map((m) => path.normalize(m[1]));
    graph.set(path.relative(hostDir, file), targets);
  }
  return graph;
}

test('host: no include circle, and store/ includes nothing from http/', () => {
  const graph = includeGraph();
  assert.ok(graph.get('main.cpp')?.length > 3, 'the host sources and their includes were found');
  assert.deepEqual(circles(graph).map((c) => c.join(' → ')), []);
  const intoHttp = [];
  for (const [file, targets] of graph) {
    if (!file.startsWith(`store${path.sep}`)) continue;
    for (const target of targets) if (target.startsWith(`http${path.sep}`)) intoHttp.push(`${file} → ${target}`);
  }
  assert.deepEqual(intoHttp, []);
});
