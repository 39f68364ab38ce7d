import { test } from 'node:test';
import assert from 'node:assert/strict';

import { numberInWords, takaInWords, amountInWordsLine } from '../../client/domain/amount-words.js';

test('takaInWords: the amount in Bengali words, poisha only when there are any', () => {
  const cases = [
    [0, 'শূন্য টাকা'],
    [1, 'এক টাকা'],
    [10, 'দশ টাকা'],
    [11, 'এগারো টাকা'],
    [99, 'নিরানব্বই টাকা'],
    [100, 'এক শত টাকা'],
    [101, 'এক শত এক টাকা'],
    [1000, 'এক হাজার টাকা'],
    [105000, 'এক লক্ষ পাঁচ হাজার টাকা'],
    [10000000, 'এক কোটি টাকা'],
    [999999999.99, 'নিরানব্বই কোটি নিরানব্বই লক্ষ নিরানব্বই হাজার নয় শত নিরানব্বই টাকা নিরানব্বই পয়সা'],
    [12.5, 'বারো টাকা পঞ্চাশ পয়সা'],
    // above ninety-nine crore the crores are counted in words again
    [1000000000, 'এক শত কোটি টাকা'],
    [123456789012, 'বারো হাজার তিন শত পঁয়তাল্লিশ কোটি সাতষট্টি লক্ষ উননব্বই হাজার বারো টাকা'],
    // rounded to the poisha, halves away from zero, on the amount as written
    [2.675, 'দুই টাকা আটষট্টি পয়সা'],
    [0.005, 'শূন্য টাকা এক পয়সা'],
    [0.004, 'শূন্য টাকা'],
    [0.999, 'এক টাকা'],
    // the sign is not read: a credit note writes what it credits
    [-1250.75, 'এক হাজার দুই শত পঞ্চাশ টাকা পঁচাত্তর পয়সা'],
    ['16.19', 'ষোলো টাকা উনিশ পয়সা'],
    ['no number', 'শূন্য টাকা'],
  ];
  for (const [amount, words] of cases) assert.equal(takaInWords(amount), words, String(amount));
});

test('numberInWords: the spellings the invoices use, and every number below a hundred its own word', () => {
  assert.equal(numberInWords(12), 'বারো');
  assert.equal(numberInWords(16), 'ষোলো');
  assert.equal(numberInWords(19), 'উনিশ');
  assert.equal(numberInWords(29), 'উনত্রিশ');
  const words = new Set();
  for (let n = 0; n < 100; n++) {
    const w = numberInWords(n);
    assert.match(w, /^[\u0980-\u09FF]+$/, `${n} is one Bengali word`);
    assert.doesNotMatch(w, /\u09BC/, `${n} is written in precomposed letters`);
    words.add(w);
  }
  assert.equal(words.size, 100, 'no two numbers share a word');
  // the scales join in order, empty places left out
  assert.equal(numberInWords(20000301), 'দুই কোটি তিন শত এক');
  assert.equal(numberInWords(7000000), 'সত্তর লক্ষ');
});

test('amountInWordsLine: the line under an invoice total', () => {
  assert.equal(amountInWordsLine(1520.5), 'কথায়: এক হাজার পাঁচ শত বিশ টাকা পঞ্চাশ পয়সা মাত্র');
  assert.equal(amountInWordsLine(300), 'কথায়: তিন শত টাকা মাত্র');
});
