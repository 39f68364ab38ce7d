// The markup builders and invoice numbers of the forms framework.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { field, textareaField, selectField, stat, table, actionBtn } from '../../client/shell/builders.js';
import { nextInvoice } from '../../client/shell/ui.js';
import { esc } from '../../client/esc.js';

test('esc makes any value safe for markup', () => {
  const cases = [
    [null, ''],
    [undefined, ''],
    [0, '0'],
    [4.5, '4.5'],
    [`a&b<c>d'e"f`, 'a&amp;b&lt;c&gt;d&#39;e&quot;f'],
    ['বাংলা', 'বাংলা'],
  ];
  for (const [value, expected] of cases) assert.equal(esc(value), expected, String(value));
});

// The id a control's label names, with the label's own `for` read back alongside: equal, and
// unique per control.
function labelled(html) {
  const m = html.match(/<label for="(fld\d+)">[^<]*<\/label><(?:input|textarea|select) id="(fld\d+)"/);
  assert.ok(m, `a label names its control: ${html}`);
  assert.equal(m[1], m[2]);
  return { id: m[1], rest: html.replace(/ for="fld\d+"| id="fld\d+"/g, '') };
}

test('field: a labelled input whose value is escaped; numbers take fractions', () => {
  const named = labelled(field('নাম', 'name', '"><script>'));
  assert.equal(named.rest, '<div class="field "><label>নাম</label><input name="name" type="text" value="&quot;&gt;&lt;script&gt;"></div>');
  assert.match(field('পরিমাণ', 'qty', 0, 'number'), /<input id="fld\d+" name="qty" type="number" value="0" step="any">/);
  assert.match(field('তারিখ', 'date', '2026-09-24', 'date', 'full'), /^<div class="field full">/);
  const note = labelled(textareaField('নোট', 'note', '<b>'));
  assert.equal(note.rest, '<div class="field full"><label>নোট</label><textarea name="note">&lt;b&gt;</textarea></div>');
  const ids = [named.id, note.id, labelled(selectField('L', 'n', [])).id, labelled(field('নাম', 'name')).id];
  assert.equal(new Set(ids).size, ids.length, 'every control has an id of its own');
});

test('selectField marks the option equal as text, and takes plain values or pairs', () => {
  const cases = [
    // [options, value, selected value or null]
    [['4', '5'], 5, '5'],
    [[4, 5], '4', '4'],
    [[['C-1', 'রহিম'], ['C-2', 'করিম']], 'C-2', 'C-2'],
    [['a', 'b'], 'z', null],
    [['', 'x'], null, ''],
    [[], 'x', null],
  ];
  for (const [options, value, selected] of cases) {
    const html = selectField('L', 'n', options, value);
    const marked = [...html.matchAll(/<option value="([^"]*)" selected>/g)].map((m) => m[1]);
    assert.deepEqual(marked, selected === null ? [] : [selected], JSON.stringify([options, value]));
  }
  assert.equal(labelled(selectField('L', 'n', [])).rest, '<div class="field "><label>L</label><select name="n"></select></div>');
  assert.match(selectField('L', 'n', [['<x>', '"y"']]), /<option value="&lt;x&gt;">&quot;y&quot;<\/option>/);
});

test('stat, table and action buttons', () => {
  assert.equal(
    stat('বিক্রয়', '৳ ০', '2টি চালান', 'var(--gold)'),
    '<div class="card stat"><div class="label">বিক্রয়</div><div class="value" style="color:var(--gold)">৳ ০</div><div class="sub">2টি চালান</div></div>',
  );
  assert.match(stat('a', 'b'), /style="color:var\(--purple\)"/);
  assert.equal(table(['A', 'B']), '<div class="tablewrap"><table><thead><tr><th>A</th><th>B</th></tr></thead><tbody></tbody></table></div>');
  assert.equal(actionBtn('addSale', '+ নতুন বিক্রয়'), '<button class="primary" id="addSale">+ নতুন বিক্রয়</button>');
});

test('nextInvoice counts entries, padded to four digits and never cut', () => {
  const list = (n) => Array.from({ length: n });
  const cases = [
    ['RP', list(0), 'RP-0001'],
    ['PL', list(2), 'PL-0003'],
    ['PL', list(9998), 'PL-9999'],
    ['PL', list(9999), 'PL-10000'],
    ['RP', undefined, 'RP-0001'],
  ];
  for (const [prefix, entries, expected] of cases) assert.equal(nextInvoice(prefix, entries), expected);
});
