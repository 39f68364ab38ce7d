// A save that the host answers with a server error, or does not answer at all, is sent once more
// after a short wait before the failure is shown; a refusal is not sent again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { seed } from '../../client/domain/seed.js';
import { SAVE_FAILED } from '../../client/shell/ui.js';
import { hostAndBrowserPerFile, openApp, pageOn, ready, storedState, submitRegistration, button, text, STATE_WRITES, startHost } from './app.js';

const env = hostAndBrowserPerFile();

// Answers the POSTs to `route` in turn: a status number is answered by the test, 'abort' gets no
// answer at all, 'pass' reaches the host. Gives the list of times the POSTs came.
async function scriptPosts(page, route, answers) {
  const seen = [];
  await page.route(route, (r) => {
    if (r.request().method() !== 'POST') return r.continue();
    seen.push(Date.now());
    const answer = answers[seen.length - 1] ?? 'pass';
    if (answer === 'pass') return r.continue();
    if (answer === 'abort') return r.abort('failed');
    return r.fulfill({ status: answer, body: '{"error":"save failed"}\n' });
  });
  return seen;
}

test('a save is sent once more after a server error or no answer, not after a refusal', async () => {
  const cases = [
    // [what, answers of the host in turn, toast, POSTs sent, the delete stored]
    ['a server error, then the host', [503], 'ডিলিট হয়েছে', 2, true],
    ['no answer, then the host', ['abort'], 'ডিলিট হয়েছে', 2, true],
    ['a server error twice', [500, 500], SAVE_FAILED, 2, false],
    ['no answer, then a server error', ['abort', 502], SAVE_FAILED, 2, false],
    ['a refusal', [400], SAVE_FAILED, 1, false],
  ];
  for (const [what, answers, shown, posts, stored] of cases) {
    const page = await pageOn(env, 'materials', { doc: seed() });
    const seen = await scriptPosts(page, STATE_WRITES, answers);
    page.confirmAnswer = true;
    await page.click(button('del', 'RM-1'));
    await page.waitForFunction(() => document.getElementById('toast').textContent !== '');
    assert.equal(await text(page, '#toast'), shown, what);
    assert.equal(seen.length, posts, `${what}: POSTs sent`);
    if (posts === 2) assert.ok(seen[1] - seen[0] >= 500, `${what}: sent again after ${seen[1] - seen[0]} ms`);
    const ids = (await storedState(env)).materials.map((m) => m.id);
    assert.equal(ids.includes('RM-1'), !stored, `${what}: stored`);
    await page.context().close();
  }
});

test('registering the first owner is sent once more after a server error', async () => {
  const host = await startHost({ owner: false });
  try {
    const page = await openApp(env.browser, `http://127.0.0.1:${host.port}/`);
    await page.waitForSelector('#authGate:not(.hidden) #registerForm:not(.hidden)');
    const seen = await scriptPosts(page, '**/api/users', [500]);
    await submitRegistration(page, { mobile: '01712345678', password: 'pass12345' });
    await ready(page);
    assert.equal(seen.length, 2);
    const users = JSON.parse(readFileSync(host.docPath('users.json'), 'utf8')).users;
    assert.deepEqual(users.map((u) => [u.mobile, u.role]), [['01712345678', 'owner']]);
    await page.context().close();
  } finally {
    await host.stop();
  }
});

test('a new record whose first save failed, saved again from its dialog, counts once in the figures', async () => {
  const page = await pageOn(env, 'expenses', { doc: seed() });
  const expensesShown = () => page.$eval('#rightSummary .row:last-child b', (b) => b.textContent);
  const before = await expensesShown();
  await scriptPosts(page, STATE_WRITES, [400]);
  await page.click('#addExpense');
  await page.fill('#modalBody [name="title"]', 'ছাঁচ মেরামত');
  await page.fill('#modalBody [name="amount"]', '1234.5');
  await page.click('#modalForm .modalfoot .primary');
  await page.waitForFunction((m) => document.getElementById('toast').textContent === m, SAVE_FAILED);
  assert.equal(await page.isVisible('#modal'), true, 'the dialog stays open after the refusal');
  await page.click('#modalForm .modalfoot .primary');
  await page.waitForFunction(() => document.getElementById('modal').classList.contains('hidden'));
  const stored = await storedState(env);
  assert.equal(stored.expenses.filter((x) => x.title === 'ছাঁচ মেরামত').length, 1, 'stored once');
  const sum = stored.expenses.reduce((s, x) => s + Number(x.amount), 0);
  const seedSum = seed().expenses.reduce((s, x) => s + Number(x.amount), 0);
  assert.equal(sum, seedSum + 1234.5);
  assert.notEqual(await expensesShown(), before);
  // The panel shows the stored total, as a page drawn afresh from the stored document does.
  const after = await expensesShown();
  const fresh = await pageOn(env, 'expenses');
  assert.equal(await fresh.$eval('#rightSummary .row:last-child b', (b) => b.textContent), after);
  await fresh.context().close();
  await page.context().close();
});
