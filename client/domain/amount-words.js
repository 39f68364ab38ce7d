// An amount of taka in Bengali words, as an invoice writes it below its grand total: the Indian
// scales শত, হাজার, লক্ষ and কোটি, and above ninety-nine crore the crores counted again in words
// ("এক শত কোটি"). Pure: the amount comes in, the words go out.
import { toPoisha } from './invoice-lines.js';

/** The words of 0 to 99. */
const UNDER_100 = Object.freeze([
  'শূন্য', 'এক', 'দুই', 'তিন', 'চার', 'পাঁচ', 'ছয়', 'সাত', 'আট', 'নয়',
  'দশ', 'এগারো', 'বারো', 'তেরো', 'চৌদ্দ', 'পনেরো', 'ষোলো', 'সতেরো', 'আঠারো', 'উনিশ',
  'বিশ', 'একুশ', 'বাইশ', 'তেইশ', 'চব্বিশ', 'পঁচিশ', 'ছাব্বিশ', 'সাতাশ', 'আটাশ', 'উনত্রিশ',
  'ত্রিশ', 'একত্রিশ', 'বত্রিশ', 'তেত্রিশ', 'চৌত্রিশ', 'পঁয়ত্রিশ', 'ছত্রিশ', 'সাঁইত্রিশ', 'আটত্রিশ', 'উনচল্লিশ',
  'চল্লিশ', 'একচল্লিশ', 'বিয়াল্লিশ', 'তেতাল্লিশ', 'চুয়াল্লিশ', 'পঁয়তাল্লিশ', 'ছেচল্লিশ', 'সাতচল্লিশ', 'আটচল্লিশ', 'উনপঞ্চাশ',
  'পঞ্চাশ', 'একান্ন', 'বায়ান্ন', 'তিপ্পান্ন', 'চুয়ান্ন', 'পঞ্চান্ন', 'ছাপ্পান্ন', 'সাতান্ন', 'আটান্ন', 'উনষাট',
  'ষাট', 'একষট্টি', 'বাষট্টি', 'তেষট্টি', 'চৌষট্টি', 'পঁয়ষট্টি', 'ছেষট্টি', 'সাতষট্টি', 'আটষট্টি', 'উনসত্তর',
  'সত্তর', 'একাত্তর', 'বাহাত্তর', 'তিয়াত্তর', 'চুয়াত্তর', 'পঁচাত্তর', 'ছিয়াত্তর', 'সাতাত্তর', 'আটাত্তর', 'উনআশি',
  'আশি', 'একাশি', 'বিরাশি', 'তিরাশি', 'চুরাশি', 'পঁচাশি', 'ছিয়াশি', 'সাতাশি', 'অষ্টাশি', 'উননব্বই',
  'নব্বই', 'একানব্বই', 'বিরানব্বই', 'তিরানব্বই', 'চুরানব্বই', 'পঁচানব্বই', 'ছিয়ানব্বই', 'সাতানব্বই', 'আটানব্বই', 'নিরানব্বই',
]);

const CRORE = 10000000;
const LAKH = 100000;
const THOUSAND = 1000;
const HUNDRED = 100;

/** The words of a whole number from 1 below one crore, scales largest first. */
function belowCrore(n) {
  const parts = [];
  const lakhs = Math.floor(n / LAKH);
  const thousands = Math.floor((n % LAKH) / THOUSAND);
  const hundreds = Math.floor((n % THOUSAND) / HUNDRED);
  const rest = n % HUNDRED;
  if (lakhs) parts.push(`${UNDER_100[lakhs]} লক্ষ`);
  if (thousands) parts.push(`${UNDER_100[thousands]} হাজার`);
  if (hundreds) parts.push(`${UNDER_100[hundreds]} শত`);
  if (rest) parts.push(UNDER_100[rest]);
  return parts.join(' ');
}

/**
 * A whole number of zero or more in Bengali words: "শূন্য" for 0; the crores in words of their
 * own, so that the scale repeats above ninety-nine crore. The sign is not read.
 * @param {number} whole
 * @returns {string}
 */
export function numberInWords(whole) {
  const n = Math.floor(Math.abs(Number(whole) || 0));
  if (n === 0) return UNDER_100[0];
  const crores = Math.floor(n / CRORE);
  const rest = n % CRORE;
  const parts = [];
  if (crores) parts.push(`${numberInWords(crores)} কোটি`);
  if (rest) parts.push(belowCrore(rest));
  return parts.join(' ');
}

/**
 * An amount as "… টাকা … পয়সা": the amount rounded to the poisha (halves away from zero), the
 * poisha part only when it is not zero. The sign is not read: a credit note writes what it
 * credits. Text that is no number counts as zero.
 * @param {*} amount  taka
 * @returns {string}
 */
export function takaInWords(amount) {
  const poisha = Math.abs(toPoisha(amount));
  const taka = Math.floor(poisha / 100);
  const rest = poisha % 100;
  const words = `${numberInWords(taka)} টাকা`;
  return rest ? `${words} ${numberInWords(rest)} পয়সা` : words;
}

/**
 * The line an invoice prints under its total: "কথায়: … টাকা … পয়সা মাত্র".
 * @param {*} amount
 * @returns {string}
 */
export function amountInWordsLine(amount) {
  return `কথায়: ${takaInWords(amount)} মাত্র`;
}
