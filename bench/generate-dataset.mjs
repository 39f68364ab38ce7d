#!/usr/bin/env node
// A five-year state document of a small plastic-products factory (2021-12-16 .. 2026-12-15), for
// the page-timing benchmarks: about 100 k records in the client's own shape, with ids made by the
// client's `uid`, name copies that agree with the records they name, every collection newest
// first, and figures that hang together (stock is produced before it is sold and bought before it
// is used; payments settle what is owed). A seeded generator makes every run give the same bytes.
//
//   node bench/generate-dataset.mjs [--scale X] [out.json]      (default bench/out/dataset.json)
//
// `generateDataset({ seed, scale })` builds the document in memory; `scale` shrinks or grows the
// dated collections (1 = the full five years' worth: 24 MiB; 0.2 gives 5 MiB, 2 gives 48 MiB).

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { ARRAYS, PREFIX, defaultSettings, uid } from '../client/domain/document.js';

export const FIRST_DAY = '2021-12-16';
export const LAST_DAY = '2026-12-15';

/** Record counts of the full data set; master collections do not scale. */
export const COUNTS = Object.freeze({
  materials: 20,
  suppliers: 50,
  customers: 300,
  products: 60,
  machines: 8,
  workers: 40,
  production: 15000,
  sales: 30000,
  payments: 10000,
  expenses: 6000,
  purchases: 3000,
  quality: 7000,
  waste: 5000,
});

const PHOTO_PRODUCTS = 20;
const PHOTO_CHARS = 30000;
const DAY_MS = 86400000;
const KG = 'কেজি';
const PIECE = 'পিস';
const RUNNING = 'চালু';

// ---------------------------------------------------------------------------------------------
// Chance, seeded: sfc32 (a small, fast generator with good statistics).

export function rng(seed) {
  let a = 0x9e3779b9;
  let b = 0x243f6a88;
  let c = 0xb7e15162;
  let d = seed >>> 0;
  const next = () => {
    a >>>= 0;
    b >>>= 0;
    c >>>= 0;
    d >>>= 0;
    const t = (a + b + d) >>> 0;
    d = (d + 1) >>> 0;
    a = b ^ (b >>> 9);
    b = (c + (c << 3)) >>> 0;
    c = (c << 21) | (c >>> 11);
    c = (c + t) >>> 0;
    return t / 4294967296;
  };
  for (let i = 0; i < 16; i++) next();
  const r = {
    next,
    int: (lo, hi) => lo + Math.floor(next() * (hi - lo + 1)),
    range: (lo, hi) => lo + next() * (hi - lo),
    chance: (p) => next() < p,
    pick: (list) => list[Math.floor(next() * list.length)],
    // An index drawn by weight, from a prefix-sum table.
    weighted(cumulative) {
      const x = next() * cumulative[cumulative.length - 1];
      let lo = 0;
      let hi = cumulative.length - 1;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (cumulative[mid] > x) hi = mid;
        else lo = mid + 1;
      }
      return lo;
    },
    bytes(n) {
      const out = Buffer.alloc(n);
      for (let i = 0; i < n; i++) out[i] = Math.floor(next() * 256);
      return out;
    },
  };
  return r;
}

function cumulate(weights) {
  const out = [];
  let total = 0;
  for (const w of weights) out.push((total += w));
  return out;
}

const round = (x, places = 0) => {
  const f = 10 ** places;
  return Math.round(x * f) / f;
};
const roundTo = (x, step) => Math.max(step, Math.round(x / step) * step);

// ---------------------------------------------------------------------------------------------
// Days and times.

const DAY0 = Date.parse(`${FIRST_DAY}T00:00:00Z`);
const DAYS = (Date.parse(`${LAST_DAY}T00:00:00Z`) - DAY0) / DAY_MS + 1;
const isoDay = (day) => new Date(DAY0 + day * DAY_MS).toISOString().slice(0, 10);
// Working hours in Bangladesh (UTC+6): 08:00–21:00 local is 02:00–15:00 UTC, the same date.
const stamp = (r, day, fromHour = 2, toHour = 15) =>
  DAY0 + day * DAY_MS + Math.floor(r.range(fromHour, toHour) * 3600000);
const isFriday = (day) => new Date(DAY0 + day * DAY_MS).getUTCDay() === 5;
// Prices of the last day; earlier prices were lower by about 6 % a year.
const priceLevel = (day) => 0.75 + 0.25 * (day / (DAYS - 1));

// How busy a day is: the business grows over the years, slows on Fridays and in the two Eid
// weeks, and sells more before the winter and the Eids.
function activity(day, kind) {
  const date = new Date(DAY0 + day * DAY_MS);
  let w = 0.7 + 0.6 * (day / (DAYS - 1));
  if (isFriday(day)) w *= kind === 'production' ? 0.05 : 0.35;
  const month = date.getUTCMonth();
  if (kind === 'sales' && (month === 2 || month === 5 || month === 10)) w *= 1.2;
  // Eid holidays (approximate weeks): production and trade slow to a trickle.
  const md = date.toISOString().slice(5, 10);
  const year = date.getUTCFullYear();
  const eid = { 2022: ['05-01', '07-09'], 2023: ['04-20', '06-28'], 2024: ['04-09', '06-16'],
    2025: ['03-30', '06-06'], 2026: ['03-19', '05-26'] }[year] ?? [];
  for (const start of eid) if (md >= start && md <= shiftMd(start, 5)) w *= 0.1;
  return w;
}
function shiftMd(md, days) {
  const d = new Date(`2024-${md}T00:00:00Z`);
  return new Date(d.getTime() + days * DAY_MS).toISOString().slice(5, 10);
}

// `n` events spread over the days by weight; returns the day of each, in day order.
function spread(r, n, weightOf, from = 0) {
  const weights = [];
  for (let d = 0; d < DAYS; d++) weights.push(d < from ? 0 : weightOf(d));
  const cum = cumulate(weights);
  const days = [];
  for (let i = 0; i < n; i++) days.push(r.weighted(cum));
  return days.sort((x, y) => x - y);
}

// Bengali digits for names and sizes (the platform's own digits, no grouping).
const BN = new Intl.NumberFormat('bn-BD', { useGrouping: false, maximumFractionDigits: 2 });
const bn = (n) => BN.format(n);

// ---------------------------------------------------------------------------------------------
// Names.

const GIVEN = ['রহিম', 'করিম', 'জামাল', 'কামাল', 'সেলিম', 'হাবিব', 'নাসির', 'আনোয়ার', 'মোস্তফা',
  'শফিক', 'রফিক', 'মিজান', 'জসিম', 'আলমগীর', 'বেলাল', 'ফারুক', 'মাসুদ', 'শাহীন', 'সোহেল',
  'রুবেল', 'ইকবাল', 'হারুন', 'মনির', 'তারেক', 'জাহিদ', 'আরিফ', 'রাশেদ', 'কবির', 'দেলোয়ার',
  'শামীম', 'লিটন', 'বাবুল', 'সাইফুল', 'মাহবুব', 'নূর', 'আজিজ', 'খলিল', 'ওসমান', 'গণি', 'হানিফ'];
const FAMILY = ['ইসলাম', 'আহমেদ', 'হোসেন', 'উদ্দিন', 'মিয়া', 'রহমান', 'আলী', 'চৌধুরী', 'খান',
  'সরকার', 'তালুকদার', 'মোল্লা', 'শেখ', 'ভূঁইয়া'];
const WOMEN = ['রহিমা', 'ফাতেমা', 'নাসরিন', 'সালমা', 'রোকেয়া', 'শাহনাজ', 'মরিয়ম', 'শিরিন'];
const WOMEN_FAMILY = ['বেগম', 'খাতুন', 'আক্তার'];
const SHOP = ['স্টোর', 'এন্টারপ্রাইজ', 'ট্রেডার্স', 'হোমওয়্যার', 'প্লাস্টিক হাউস', 'বাণিজ্যালয়',
  'ভান্ডার', 'এন্ড সন্স', 'ডিপো', 'স্টোর্স', 'প্লাস্টিক সেন্টার', 'জেনারেল স্টোর'];
const PLACES = ['সিলেট', 'মৌলভীবাজার', 'হবিগঞ্জ', 'সুনামগঞ্জ', 'শ্রীমঙ্গল', 'কুলাউড়া', 'ছাতক',
  'বিয়ানীবাজার', 'গোলাপগঞ্জ', 'জকিগঞ্জ', 'বিশ্বনাথ', 'কোম্পানীগঞ্জ', 'ফেঞ্চুগঞ্জ', 'বালাগঞ্জ',
  'ব্রাহ্মণবাড়িয়া', 'কিশোরগঞ্জ', 'নারায়ণগঞ্জ', 'ঢাকা', 'কুমিল্লা', 'চট্টগ্রাম'];
const MARKETS = ['বন্দরবাজার', 'জিন্দাবাজার', 'আম্বরখানা', 'লালদিঘীরপাড়', 'চৌমুহনী', 'স্টেশন রোড',
  'কালীঘাট', 'পুরান বাজার', 'নতুন বাজার', 'কোর্ট রোড'];

const personName = (r) =>
  r.chance(0.15)
    ? `${r.pick(WOMEN)} ${r.pick(WOMEN_FAMILY)}`
    : `${r.chance(0.5) ? 'মোঃ ' : ''}${r.pick(GIVEN)} ${r.pick(FAMILY)}`;

// Draws names until one is new; after a few tries the place makes it new.
function uniqueName(r, used, draw, place) {
  for (let i = 0; i < 20; i++) {
    const name = draw();
    if (!used.has(name)) {
      used.add(name);
      return name;
    }
  }
  for (let i = 2; ; i++) {
    const name = `${draw()} (${place}${i > 2 ? ` ${bn(i)}` : ''})`;
    if (!used.has(name)) {
      used.add(name);
      return name;
    }
  }
}

const phone = (r, lead = r.pick(['013', '014', '015', '016', '017', '018', '019'])) =>
  lead + String(r.int(0, 99999999)).padStart(8, '0');
const maybeNote = (r, p, notes) => (r.chance(p) ? r.pick(notes) : '');

// ---------------------------------------------------------------------------------------------
// Pictures: a real 8×8 JPEG with a comment segment of random bytes after its JFIF header, so it
// decodes as a picture and its base64 text is as large and as incompressible as a photo's.

const TINY_JPEG = Buffer.from(
  '/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAA0JCgsKCA0LCgsODg0PEyAVExISEyccHhcgLikxMC4pLSwzOko+MzZGNywt' +
    'QFdBRkxOUlNSMj5aYVpQYEpRUk//2wBDAQ4ODhMREyYVFSZPNS01T09PT09PT09PT09PT09PT09PT09PT09PT09PT09P' +
    'T09PT09PT09PT09PT09PT09PT0//wAARCAAIAAgDASIAAhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAAAAb/xAAXEAEB' +
    'AQEAAAAAAAAAAAAAAAAABCEx/8QAFAEBAAAAAAAAAAAAAAAAAAAABP/EABkRAAMAAwAAAAAAAAAAAAAAAAACAwEREv/a' +
    'AAwDAQACEQMRAD8AoIIuYAfSjdA0XGj/2Q==',
  'base64',
);
const JFIF_END = 20; // SOI (2 bytes) + APP0 segment (18 bytes)

/** A decodable JPEG data URL whose text is about `chars` long. */
export function jpegDataUrl(r, chars) {
  const extra = Math.max(0, Math.floor((chars * 3) / 4) - TINY_JPEG.length);
  const segments = [];
  for (let left = extra; left > 0; ) {
    const n = Math.min(left, 65533) - 2 > 0 ? Math.min(left, 65533) - 2 : 0;
    const payload = r.bytes(n);
    // A comment segment ends at its stated length; 0xFF bytes inside it need no escaping.
    const head = Buffer.from([0xff, 0xfe, ((n + 2) >> 8) & 0xff, (n + 2) & 0xff]);
    segments.push(head, payload);
    left -= n + 4;
    if (n === 0) break;
  }
  const head = TINY_JPEG.subarray(0, JFIF_END);
  const bytes = Buffer.concat([head, ...segments, TINY_JPEG.subarray(JFIF_END)]);
  return `data:image/jpeg;base64,${bytes.toString('base64')}`;
}

// ---------------------------------------------------------------------------------------------
// Master data.

// name, category, unit, base price per unit (last day), opening stock kg, min stock kg, colour,
// whether batches use it (masterbatch and additives are bought but no batch names them).
const MATERIALS = [
  ['PP Granules', 'Polypropylene', 150, 'Natural', true],
  ['PP Injection Grade (Copolymer)', 'Polypropylene', 158, 'Natural', true],
  ['PP Raffia Grade', 'Polypropylene', 152, 'Natural', true],
  ['HDPE Granules', 'HDPE', 162, 'Natural', true],
  ['HDPE Blow Molding Grade', 'HDPE', 168, 'Natural', true],
  ['HDPE Pipe Grade PE100', 'HDPE', 172, 'Black', true],
  ['LDPE Film Grade', 'LDPE', 165, 'Natural', true],
  ['LLDPE Rotomolding Grade', 'LLDPE', 175, 'Natural', true],
  ['PVC Resin K-67', 'PVC', 140, 'White', true],
  ['PET Chips (Bottle Grade)', 'PET', 155, 'Clear', true],
  ['PP Regrind (নিজস্ব)', 'Regrind', 70, 'Mixed', true],
  ['HDPE Regrind (নিজস্ব)', 'Regrind', 75, 'Mixed', true],
  ['Color Masterbatch', 'Masterbatch', 320, 'Blue', false],
  ['Red Masterbatch', 'Masterbatch', 330, 'Red', false],
  ['White Masterbatch (TiO2)', 'Masterbatch', 290, 'White', false],
  ['Black Masterbatch', 'Masterbatch', 210, 'Black', false],
  ['Green Masterbatch', 'Masterbatch', 335, 'Green', false],
  ['Yellow Masterbatch', 'Masterbatch', 340, 'Yellow', false],
  ['CaCO3 Filler Masterbatch', 'Additive', 65, 'White', false],
  ['UV Stabilizer', 'Additive', 900, 'Natural', false],
];

// Product families: Bengali item name, category, code stem, machine kind, sizes as
// [size label, code suffix, grams per piece, price per piece on the last day].
const FAMILIES = [
  ['প্লাস্টিক বালতি', 'বালতি', 'BKT', 'Injection', 'PP',
    [['৫ লিটার', '05', 260, 85], ['১০ লিটার', '10', 480, 150], ['১৫ লিটার', '15', 650, 210],
      ['২০ লিটার', '20', 900, 260], ['২৫ লিটার', '25', 1150, 330]]],
  ['প্লাস্টিক বোতল', 'বোতল', 'BTL', 'Blow', 'HDPE',
    [['৫০০ মিলি', '500', 22, 15], ['১ লিটার', '1L', 40, 35], ['২ লিটার', '2L', 70, 55],
      ['৫ লিটার', '5L', 180, 110]]],
  ['প্লাস্টিক পাইপ', 'পাইপ', 'PIPE', 'Extrusion', 'PIPE',
    [['½ ইঞ্চি', '05', 320, 95], ['১ ইঞ্চি', '1', 620, 190], ['১.৫ ইঞ্চি', '15', 950, 280],
      ['২ ইঞ্চি', '2', 1400, 410]]],
  ['প্লাস্টিক চেয়ার', 'চেয়ার', 'CHR', 'Injection', 'PP',
    [['হাতলসহ', 'A', 2600, 850], ['হাতল ছাড়া', 'N', 2100, 650], ['শিশুদের', 'K', 900, 320]]],
  ['প্লাস্টিক টুল', 'টুল', 'STL', 'Injection', 'PP',
    [['ছোট', 'S', 450, 120], ['বড়', 'L', 800, 210]]],
  ['প্লাস্টিক গামলা', 'গামলা', 'GML', 'Injection', 'PP',
    [['১০ লিটার', '10', 420, 130], ['২০ লিটার', '20', 700, 220], ['৩৫ লিটার', '35', 1100, 340]]],
  ['প্লাস্টিক মগ', 'মগ', 'MUG', 'Injection', 'PP', [['১ লিটার', '1', 90, 35], ['২ লিটার', '2', 150, 55]]],
  ['প্লাস্টিক জগ', 'জগ', 'JUG', 'Injection', 'PP', [['১.৫ লিটার', '15', 160, 75], ['২.৫ লিটার', '25', 230, 110]]],
  ['প্লাস্টিক ঝুড়ি', 'ঝুড়ি', 'BSK', 'Injection', 'PP', [['ছোট', 'S', 180, 60], ['মাঝারি', 'M', 320, 110], ['বড়', 'L', 520, 170]]],
  ['প্লাস্টিক ট্রে', 'ট্রে', 'TRY', 'Injection', 'PP', [['গোল', 'R', 140, 45], ['চারকোনা', 'Q', 210, 70]]],
  ['পানির ড্রাম', 'ড্রাম', 'DRM', 'Blow', 'HDPE', [['৬০ লিটার', '60', 2600, 750], ['১২০ লিটার', '120', 4800, 1350]]],
  ['প্লাস্টিক ক্রেট', 'ক্রেট', 'CRT', 'Injection', 'HDPE', [['ফল/সবজি', 'V', 1600, 420], ['ডিমের', 'E', 900, 260]]],
  ['ফুড কন্টেইনার', 'কন্টেইনার', 'CNT', 'Injection', 'PP', [['৫০০ মিলি', '05', 35, 22], ['১ লিটার', '1', 55, 32], ['২ লিটার', '2', 90, 50]]],
  ['ডাস্টবিন', 'ডাস্টবিন', 'DBN', 'Injection', 'PP', [['১০ লিটার', '10', 520, 180], ['৪০ লিটার প্যাডেল', '40', 1900, 620]]],
  ['কাপড়ের হ্যাঙ্গার', 'হ্যাঙ্গার', 'HNG', 'Injection', 'PP', [['১২ পিস সেট', '12', 360, 120]]],
  ['প্লাস্টিক প্লেট', 'প্লেট', 'PLT', 'Injection', 'PP', [['৬ পিস সেট', '6', 420, 150]]],
  ['প্লাস্টিক বাটি', 'বাটি', 'BWL', 'Injection', 'PP', [['ছোট', 'S', 60, 25], ['বড়', 'L', 140, 45]]],
  ['টিফিন বক্স', 'টিফিন বক্স', 'TFN', 'Injection', 'PP', [['২ বাটি', '2', 260, 140], ['৩ বাটি', '3', 380, 190]]],
  ['পানির ট্যাংক', 'ট্যাংক', 'TNK', 'Blow', 'LLDPE', [['৫০০ লিটার', '500', 14000, 4800], ['১০০০ লিটার', '1000', 24000, 8200]]],
  ['পলিথিন ব্যাগ রোল', 'পলিব্যাগ', 'BAG', 'Extrusion', 'LDPE', [['ছোট', 'S', 500, 160], ['বড়', 'L', 1000, 300]]],
  ['পিভিসি পাইপ', 'পাইপ', 'PVC', 'Extrusion', 'PVC', [['¾ ইঞ্চি', '075', 700, 230], ['৩ ইঞ্চি', '3', 2600, 780]]],
  ['পেট বোতল প্রিফর্ম', 'বোতল', 'PET', 'Injection', 'PET', [['২৫০ মিলি', '250', 14, 4], ['১ লিটার', '1L', 28, 7]]],
];

const MATERIAL_OF = {
  PP: [0, 1, 10],
  HDPE: [3, 4, 11],
  PIPE: [5, 11],
  LDPE: [6],
  LLDPE: [7],
  PVC: [8],
  PET: [9],
};

const MACHINES = [
  ['IM-01', 'Injection Molding Machine-1', 'Injection', 'HXF-180', '180 Ton'],
  ['IM-02', 'Injection Molding Machine-2', 'Injection', 'HXF-250', '250 Ton'],
  ['IM-03', 'Injection Molding Machine-3', 'Injection', 'HXM-320', '320 Ton'],
  ['IM-04', 'Injection Molding Machine-4', 'Injection', 'HXF-120', '120 Ton'],
  ['EX-01', 'Extrusion Line-1', 'Extrusion', 'EX-75', '75 kg/hr'],
  ['EX-02', 'Extrusion Line-2', 'Extrusion', 'EX-90', '120 kg/hr'],
  ['BM-01', 'Blow Molding Machine-1', 'Blow Molding', 'BM-5L', '5 লিটার'],
  ['BM-02', 'Blow Molding Machine-2', 'Blow Molding', 'BM-1000L', '১০০০ লিটার'],
];
const MACHINE_KIND = { Injection: [0, 1, 2, 3], Extrusion: [4, 5], Blow: [6, 7] };

const ROLES = [
  ['মেশিন অপারেটর', 14, 16000, 22000],
  ['হেলপার', 10, 11000, 14000],
  ['কোয়ালিটি ইন্সপেক্টর', 3, 18000, 24000],
  ['মোল্ড টেকনিশিয়ান', 3, 22000, 30000],
  ['স্টোর কিপার', 2, 16000, 20000],
  ['সুপারভাইজার', 3, 28000, 38000],
  ['হিসাবরক্ষক', 2, 25000, 32000],
  ['ড্রাইভার', 2, 15000, 18000],
  ['নিরাপত্তা প্রহরী', 1, 12000, 14000],
];

const SUPPLIER_KIND = [
  ['PP/HDPE', ['পলিমার ট্রেডার্স', 'পলিমার হাউস', 'রেজিন সাপ্লাই', 'প্লাস্টিক র-ম্যাটেরিয়াল']],
  ['PVC', ['পিভিসি কর্নার', 'কেমিক্যাল ট্রেডার্স']],
  ['PET', ['পেট রেজিন হাউস']],
  ['Masterbatch', ['কালার কেম সাপ্লাই', 'মাস্টারব্যাচ সেন্টার', 'কালার হাউস']],
  ['Additives', ['কেমিক্যাল এন্টারপ্রাইজ', 'এডিটিভ সাপ্লাই']],
  ['Regrind', ['রিসাইক্লিং সেন্টার', 'স্ক্র্যাপ ট্রেডার্স']],
];
const SUPPLIER_PLACES = ['ঢাকা', 'নারায়ণগঞ্জ', 'চট্টগ্রাম', 'গাজীপুর', 'সিলেট', 'ইসলামবাগ', 'মিটফোর্ড'];
const SUPPLIER_WORDS = ['মেসার্স', 'বেঙ্গল', 'নিউ', 'ঢাকা', 'ন্যাশনাল', 'মডার্ন', 'আল-আমিন', 'মদিনা',
  'রূপসী', 'সোনার বাংলা', 'ইউনাইটেড', 'গ্রীন'];
const typeOfMaterial = (category) =>
  ({ Polypropylene: 'PP/HDPE', HDPE: 'PP/HDPE', LDPE: 'PP/HDPE', LLDPE: 'PP/HDPE', PVC: 'PVC', PET: 'PET',
    Masterbatch: 'Masterbatch', Additive: 'Additives', Regrind: 'Regrind' })[category];
const SHORT_PLASTIC = { Polypropylene: 'PP', HDPE: 'HDPE', LDPE: 'LDPE', LLDPE: 'LLDPE', PVC: 'PVC',
  PET: 'PET', Regrind: 'Regrind' };

const COLOR_VARIANTS = [['নীল', 'BL'], ['লাল', 'RD'], ['সবুজ', 'GR'], ['সাদা', 'WH'], ['হলুদ', 'YL'],
  ['গোলাপি', 'PK'], ['কালো', 'BK']];
const COLORS = ['Blue', 'Red', 'Green', 'White', 'Black', 'Natural', 'Yellow', 'Sky Blue', 'Pink'];
const SHIFTS = ['দিন', 'রাত'];
const QC_RESULTS = [['পাস', 0.92], ['রিওয়ার্ক', 0.05], ['ফেল', 0.03]];
const WASTE_TYPES = ['Runner/Scrap', 'Reject', 'Purging', 'Short Shot', 'Flash/Trim'];
const METHODS = [['ক্যাশ', 0.45], ['বিকাশ', 0.2], ['ব্যাংক', 0.2], ['নগদ', 0.07], ['চেক', 0.08]];

const pickWeighted = (r, table) => {
  let x = r.next();
  for (const [value, p] of table) if ((x -= p) < 0) return value;
  return table[table.length - 1][0];
};

// ---------------------------------------------------------------------------------------------

/**
 * The data set: a state document with version 1, all settings and thirteen collections.
 * @param {{seed?: number, scale?: number}} [options]  `scale` multiplies the dated collections
 * @returns {object}
 */
export function generateDataset({ seed = 20211216, scale = 1 } = {}) {
  const r = rng(seed);
  const count = (key) => Math.max(1, Math.round(COUNTS[key] * scale));
  const id = (key, time) => uid(PREFIX[key], time, r.next);
  const startTime = (spreadDays = 10) => stamp(r, 0) - r.int(1, spreadDays) * DAY_MS;

  // Materials: created before the first day, in table order.
  const materials = MATERIALS.map(([name, category, price, color, used], i) => {
    const kind = name.split(' ')[0].toUpperCase().replace(/[^A-Z0-9]/g, '');
    const time = DAY0 - (30 - i) * 3600000;
    return {
      time,
      price,
      used,
      record: {
        id: id('materials', time),
        code: `RM-${kind}-${String(i + 1).padStart(2, '0')}`,
        name,
        category,
        unit: KG,
        openingStock: used ? roundTo(r.range(400, 1500), 50) : roundTo(r.range(50, 200), 10),
        minStock: used ? roundTo(r.range(150, 400), 50) : roundTo(r.range(20, 60), 10),
        color,
        note: maybeNote(r, 0.2, ['গুদাম-১', 'আমদানি করা', 'স্থানীয় বাজার থেকে', 'ভালো মান']),
      },
    };
  });

  // Suppliers: a handful at the start, the rest found over the years.
  const supplierNames = new Set();
  const suppliers = [];
  for (let i = 0; i < COUNTS.suppliers; i++) {
    // Every kind has a supplier from the start; polymer dealers are half of them.
    const [type, words] =
      i < SUPPLIER_KIND.length ? SUPPLIER_KIND[i] : i % 2 === 0 ? SUPPLIER_KIND[0] : r.pick(SUPPLIER_KIND);
    const place = r.pick(SUPPLIER_PLACES);
    const name = uniqueName(r, supplierNames, () => `${r.pick(SUPPLIER_WORDS)} ${r.pick(words)}`, place);
    const from = i < 12 ? 0 : r.int(0, DAYS - 200);
    const time = from === 0 ? startTime() : stamp(r, from);
    suppliers.push({
      from,
      time,
      record: { id: id('suppliers', time), name, phone: phone(r), address: place, type,
        note: maybeNote(r, 0.15, ['নিয়মিত সাপ্লায়ার', 'বাকিতে দেয়', 'অগ্রিম লাগে']) },
    });
  }

  // Customers: dealers and shops; some large, most small; new ones keep arriving.
  const customerNames = new Set();
  const customers = [];
  for (let i = 0; i < COUNTS.customers; i++) {
    const place = r.pick(PLACES);
    const name = uniqueName(
      r,
      customerNames,
      () => (r.chance(0.2) ? 'মেসার্স ' : '') + `${r.chance(0.5) ? place : r.pick(GIVEN)} ${r.pick(SHOP)}`,
      r.pick(MARKETS),
    );
    const from = i < 60 ? 0 : r.int(0, DAYS - 30);
    const time = from === 0 ? startTime() : stamp(r, from);
    customers.push({
      from,
      time,
      weight: Math.pow(r.next(), 3) * 20 + 0.3,
      record: { id: id('customers', time), name, phone: phone(r), address: `${r.pick(MARKETS)}, ${place}`,
        note: maybeNote(r, 0.1, ['ডিলার', 'পাইকারি ক্রেতা', 'মাসিক হিসাব', 'নগদে কেনে']) },
    });
  }

  // Products: every size of every family until sixty; a quarter arrive during the years.
  const productList = [];
  for (const [item, category, stem, machineKind, plastic, sizes] of FAMILIES) {
    for (const [size, suffix, grams, price] of sizes) {
      productList.push({ item, category, stem, machineKind, plastic, size, suffix, grams, price });
    }
  }
  while (productList.length < COUNTS.products) {
    // Colour variants of the best sellers fill the list up.
    const base = productList[productList.length % 8];
    const [color, code] = COLOR_VARIANTS[productList.length % COLOR_VARIANTS.length];
    productList.push({ ...base, item: `${base.item} (${color})`, suffix: `${base.suffix}-${code}` });
  }
  productList.length = COUNTS.products;
  const products = productList.map((p, i) => {
    const from = i < 45 ? 0 : r.int(90, DAYS - 120);
    // Batch size: how many pieces one shift makes, fewer for heavy items.
    const batch = Math.max(20, Math.round(Math.min(1500, 180000 / (p.grams + 60)) * r.range(0.7, 1.3)));
    const weight = r.range(0.4, 2.5);
    const time = from === 0 ? startTime() : stamp(r, from);
    return {
      ...p,
      from,
      batch,
      weight,
      materials: MATERIAL_OF[p.plastic],
      machines: MACHINE_KIND[p.machineKind],
      stock: 0,
      time,
      record: {
        id: id('products', time),
        code: `P-${p.stem}-${p.suffix}`,
        name: `${p.size} ${p.item}`,
        category: p.category,
        unit: PIECE,
        openingStock: from === 0 ? roundTo(batch * r.range(0.3, 1.2), 10) : 0,
        minStock: roundTo(batch * r.range(0.2, 0.5), 10),
        salePrice: p.price,
        photo: '',
        note: maybeNote(r, 0.15, ['জনপ্রিয় পণ্য', 'অর্ডারে তৈরি', 'রপ্তানিযোগ্য মান', 'নতুন ডিজাইন']),
      },
    };
  });
  for (const p of products) p.stock = p.record.openingStock;
  const photoEvery = Math.floor(products.length / PHOTO_PRODUCTS);
  for (let i = 0; i < PHOTO_PRODUCTS; i++) {
    products[i * photoEvery].record.photo = jpegDataUrl(r, Math.round(PHOTO_CHARS * r.range(0.8, 1.2)));
  }

  const machines = MACHINES.map(([code, name, type, model, capacity], i) => {
    const last = r.int(DAYS - 190, DAYS - 100);
    const time = DAY0 - (10 - i) * 3600000;
    return {
      time,
      record: {
        id: id('machines', time), code, name, type, model, capacity,
        status: i === 3 ? 'মেরামত' : RUNNING,
        lastService: isoDay(last),
        nextService: i === 7 ? '' : isoDay(last + 90),
        note: maybeNote(r, 0.3, ['মোল্ড পরিবর্তন সহজ', 'হাইড্রলিক তেল বদলানো হয়েছে', 'পুরনো মেশিন']),
      },
    };
  });

  const workerNames = new Set();
  const workers = [];
  for (const [role, n, low, high] of ROLES) {
    for (let k = 0; k < n; k++) {
      // Some joined before the records begin; the others on their join day.
      const joinedBefore = r.chance(0.45);
      const joinTime = joinedBefore
        ? DAY0 - r.int(30, 2500) * DAY_MS
        : stamp(r, r.int(0, DAYS - 10));
      const time = Math.max(joinTime, DAY0 - 5 * DAY_MS);
      workers.push({
        time,
        record: {
          id: id('workers', time),
          code: '',
          name: uniqueName(r, workerNames, () => personName(r), r.pick(PLACES)),
          role,
          phone: phone(r),
          salary: roundTo(r.range(low, high), 500),
          joinDate: new Date(joinTime).toISOString().slice(0, 10),
          shift: r.pick(SHIFTS),
          status: r.chance(0.85) ? RUNNING : r.pick(['ছুটিতে', 'বন্ধ']),
          note: maybeNote(r, 0.1, ['অভিজ্ঞ', 'প্রশিক্ষণরত', 'রাতের শিফটে পছন্দ']),
        },
      });
    }
  }
  workers.sort((a, b) => a.time - b.time);
  workers.forEach((w, i) => (w.record.code = `EMP-${String(i + 1).padStart(3, '0')}`));
  const operators = workers.filter((w) => w.record.role === 'মেশিন অপারেটর').map((w) => w.record.name);
  const inspectors = ['QC-01', 'QC-02', 'QC-03'];
  for (const w of workers) if (w.record.role === 'কোয়ালিটি ইন্সপেক্টর') inspectors.push(w.record.name);


  // ---- Production and sales, day by day: a sale takes only what is in stock. ----
  const productionDays = spread(r, count('production'), (d) => activity(d, 'production'));
  const salesDays = spread(r, count('sales'), (d) => activity(d, 'sales'));
  const production = [];
  const sales = [];
  const consumption = materials.map(() => new Float64Array(DAYS));
  const byDay = (days) => {
    const out = Array.from({ length: DAYS }, () => 0);
    for (const d of days) out[d]++;
    return out;
  };
  const batchesOn = byDay(productionDays);
  const salesOn = byDay(salesDays);
  let invoice = 0;
  const active = (list, day) => list.filter((x) => x.from <= day);
  for (let day = 0; day < DAYS; day++) {
    const date = isoDay(day);
    const level = priceLevel(day);
    const live = active(products, day);
    const liveWeights = cumulate(live.map((p) => p.weight));
    for (let k = 0; k < batchesOn[day]; k++) {
      const p = live[r.weighted(liveWeights)];
      const machine = machines[r.pick(p.machines)];
      const mi = r.pick(p.materials);
      const material = materials[mi];
      const produced = roundTo(p.batch * r.range(0.8, 1.2), p.batch > 200 ? 10 : 1);
      const reject = Math.round(produced * r.range(0, 0.04));
      const wasteQty = round(((produced + reject) * p.grams) / 1000 * r.range(0.005, 0.03), 1);
      const rawUsed = round(((produced + reject) * p.grams) / 1000 + wasteQty, 1);
      consumption[mi][day] += rawUsed;
      p.stock += produced;
      production.push({
        time: stamp(r, day, 2, 15),
        record: {
          id: null,
          batchNo: '',
          date,
          productId: p.record.id,
          product: p.record.name,
          machineId: machine.record.id,
          machine: machine.record.name,
          materialId: material.record.id,
          material: material.record.name,
          rawUsed,
          producedQty: produced,
          rejectQty: reject,
          wasteQty,
          shift: r.chance(0.65) ? SHIFTS[0] : SHIFTS[1],
          operator: r.pick(operators),
          note: maybeNote(r, 0.08, ['মোল্ড পরিবর্তন', 'বিদ্যুৎ বিভ্রাটে দেরি', 'নতুন রঙ', 'অর্ডারের জন্য']),
        },
      });
    }
    const buyers = active(customers, day);
    const buyerWeights = cumulate(buyers.map((c) => c.weight));
    for (let k = 0; k < salesOn[day]; k++) {
      // A wanted product and amount; when the shelf is short, what is there, or another product.
      let p = live[r.weighted(liveWeights)];
      // A full shelf sells faster (the factory discounts it), so stock stays at a few batches.
      const wanted = (x) =>
        roundTo(x.batch * r.range(0.1, 0.85) * (x.stock > 6 * x.batch ? 1.6 : 1), x.batch > 200 ? 10 : 1);
      let want = wanted(p);
      for (let tries = 0; p.stock < Math.min(want, 10) && tries < 6; tries++) {
        p = live[r.weighted(liveWeights)];
        want = wanted(p);
      }
      if (p.stock < Math.min(want, 10)) p = live.reduce((a, b) => (b.stock > a.stock ? b : a));
      const qty = Math.max(1, Math.min(want, Math.floor(p.stock)));
      p.stock -= qty;
      const ci = customers.indexOf(buyers[r.weighted(buyerWeights)]);
      const c = customers[ci];
      const rate = round(p.record.salePrice * level * r.range(0.93, 1.03) * 2) / 2;
      const total = round(qty * rate, 2);
      const paid = r.chance(0.6) ? total : r.chance(0.75) ? roundTo(total * r.range(0.3, 0.9), 100) : 0;
      sales.push({
        time: stamp(r, day, 3, 14),
        customer: ci,
        record: {
          id: null,
          invoice: '',
          date,
          productId: p.record.id,
          product: p.record.name,
          customerId: c.record.id,
          customer: c.record.name,
          qty,
          unit: p.record.unit,
          rate,
          total,
          paid: Math.min(paid, total),
          note: maybeNote(r, 0.07, ['ট্রাকে ডেলিভারি', 'দোকানে পৌঁছে দেওয়া', 'অগ্রিম অর্ডার', 'ডিসকাউন্ট দেওয়া']),
        },
      });
    }
  }
  production.sort((a, b) => a.time - b.time);
  // Batch numbers count the day's batches in the order they were made.
  for (let i = 0, k = 0; i < production.length; i++) {
    const date = production[i].record.date;
    k = i > 0 && production[i - 1].record.date === date ? k + 1 : 1;
    const day = date.slice(2).replaceAll('-', '');
    production[i].record.batchNo = `BT-${day}-${String(k).padStart(2, '0')}`;
  }
  sales.sort((a, b) => a.time - b.time);
  for (const s of sales) s.record.invoice = `PL-${String(++invoice).padStart(4, '0')}`;

  // ---- Purchases: each material is bought again before its stock runs out. ----
  const purchases = [];
  const consumed = materials.map((m, i) => consumption[i].reduce((a, b) => a + b, 0));
  const totalConsumed = consumed.reduce((a, b) => a + b, 0);
  const purchaseCount = count('purchases');
  const sideCount = Math.round(purchaseCount * 0.06);
  const supplierOf = (m, day) => {
    const type = typeOfMaterial(m.record.category);
    const fit = suppliers.filter((s) => s.from <= day && s.record.type === type);
    return fit.length ? r.pick(fit) : r.pick(suppliers.filter((s) => s.from <= day));
  };
  const buy = (mi, day, qty) => {
    const m = materials[mi];
    const s = supplierOf(m, day);
    const rate = round(m.price * priceLevel(day) * r.range(0.92, 1.08), 1);
    const total = round(qty * rate, 2);
    const paid = r.chance(0.5) ? total : r.chance(0.8) ? roundTo(total * r.range(0.2, 0.8), 1000) : 0;
    purchases.push({
      time: stamp(r, day, 2, 9),
      record: {
        id: null,
        invoice: '',
        date: isoDay(day),
        materialId: m.record.id,
        material: m.record.name,
        supplierId: s.record.id,
        supplier: s.record.name,
        qty,
        unit: m.record.unit,
        rate,
        total,
        paid: Math.min(paid, total),
        note: maybeNote(r, 0.08, ['ট্রাক ভাড়া আলাদা', 'আমদানি চালান', 'বাকিতে কেনা', 'জরুরি ক্রয়']),
      },
    });
  };
  materials.forEach((m, mi) => {
    if (!m.used || consumed[mi] === 0) return;
    const n = Math.max(1, Math.round(((purchaseCount - sideCount) * consumed[mi]) / totalConsumed));
    const lot = (consumed[mi] * 1.04) / n;
    let stock = m.record.openingStock;
    for (let day = 0; day < DAYS; day++) {
      const need = consumption[mi][day];
      while (stock - need < lot * 0.2) {
        const qty = roundTo(lot * r.range(0.85, 1.15), 25);
        buy(mi, Math.max(0, day - r.int(0, 1)), qty);
        stock += qty;
      }
      stock -= need;
    }
  });
  const side = materials.map((m, i) => i).filter((i) => !materials[i].used);
  for (const day of spread(r, sideCount, (d) => activity(d, 'production'))) {
    buy(r.pick(side), day, roundTo(r.range(25, 300), 25));
  }
  purchases.sort((a, b) => a.time - b.time);
  purchases.forEach((p, i) => (p.record.invoice = `RP-${1001 + i}`));

  // ---- Payments: customers settle part of what they owe; the factory pays its suppliers. ----
  const payments = [];
  const paymentCount = count('payments');
  const supplierPayments = Math.round(paymentCount * 0.2);
  const salesOwed = sales.map((s) => ({
    day: dayOf(s.record.date),
    party: s.customer,
    owed: s.record.total - s.record.paid,
  }));
  const purchaseOwed = purchases.map((p) => ({
    day: dayOf(p.record.date),
    party: suppliers.findIndex((s) => s.record.id === p.record.supplierId),
    owed: p.record.total - p.record.paid,
  }));
  // Each payment sees only the debts made up to its day (`owedList` is in day order).
  const settle = (kind, n, owedList, parties) => {
    const days = spread(r, n, (d) => activity(d, 'sales'), 7);
    const paidSoFar = new Float64Array(parties.length);
    const owing = new Float64Array(parties.length);
    let cursor = 0;
    for (const day of days) {
      while (cursor < owedList.length && owedList[cursor].day <= day) {
        const o = owedList[cursor++];
        if (o.party >= 0) owing[o.party] += o.owed;
      }
      const open = [];
      const weights = [];
      for (let i = 0; i < parties.length; i++) {
        const left = owing[i] - paidSoFar[i];
        if (left >= 500) {
          open.push(i);
          weights.push(Math.sqrt(left));
        }
      }
      if (open.length === 0) continue;
      const i = open[r.weighted(cumulate(weights))];
      const left = owing[i] - paidSoFar[i];
      const amount = Math.min(roundTo(left * r.range(0.3, 1), 500), Math.floor(left / 500) * 500);
      paidSoFar[i] += amount;
      payments.push({
        time: stamp(r, day, 4, 14),
        record: {
          id: null,
          date: isoDay(day),
          type: kind,
          partyId: parties[i].record.id,
          party: parties[i].record.name,
          amount,
          method: pickWeighted(r, METHODS),
          note: kind === 'customer'
            ? maybeNote(r, 0.3, ['বাকি আদায়', 'আংশিক পরিশোধ', 'চালানের টাকা'])
            : maybeNote(r, 0.3, ['সাপ্লায়ার পেমেন্ট', 'বাকি পরিশোধ', 'অগ্রিম']),
        },
      });
    }
  };
  settle('customer', paymentCount - supplierPayments, salesOwed, customers);
  settle('supplier', supplierPayments, purchaseOwed.sort((a, b) => a.day - b.day), suppliers);
  payments.sort((a, b) => a.time - b.time);

  // ---- Expenses: monthly bills and salaries, and the day-to-day costs in between. ----
  const expenses = [];
  const expense = (day, category, title, amount, note = '') =>
    expenses.push({
      time: stamp(r, day, 4, 15),
      record: { id: null, date: isoDay(day), category, title, amount, note },
    });
  const monthly = [];
  for (let day = 0; day < DAYS; day++) {
    const date = new Date(DAY0 + day * DAY_MS);
    if (date.getUTCDate() === 5) monthly.push(day);
  }
  const wages = workers.reduce((a, w) => a + w.record.salary, 0);
  for (const day of monthly) {
    const level = priceLevel(day);
    expense(day, 'বিদ্যুৎ', 'মেশিন বিদ্যুৎ বিল', roundTo(r.range(350000, 650000) * level, 10));
    expense(day, 'শ্রমিক', 'মাসিক বেতন', roundTo(wages * level * r.range(0.95, 1.02), 100));
    expense(day, 'ভাড়া', 'কারখানা ভাড়া', roundTo(60000 * level, 1000));
    expense(day, 'গ্যাস/পানি', 'গ্যাস ও পানির বিল', roundTo(r.range(6000, 12000) * level, 10));
  }
  const DAILY = [
    ['শ্রমিক', ['ওভারটাইম', 'রাতের শিফট ভাতা', 'অস্থায়ী শ্রমিক মজুরি'], 800, 6000],
    ['পরিবহন', ['ট্রাক ভাড়া', 'ডেলিভারি ভ্যান', 'কাঁচামাল আনার খরচ', 'কুরিয়ার'], 500, 9000],
    ['রক্ষণাবেক্ষণ', ['মোল্ড মেরামত', 'মেশিন সার্ভিসিং', 'হাইড্রলিক তেল', 'হিটার ব্যান্ড বদল'], 1500, 25000],
    ['প্যাকেজিং', ['কার্টন', 'পলিব্যাগ', 'স্টিকার ও লেবেল', 'স্ট্র্যাপিং টেপ'], 1000, 15000],
    ['অফিস', ['স্টেশনারি', 'ইন্টারনেট বিল', 'মোবাইল রিচার্জ', 'প্রিন্টার কালি'], 200, 3000],
    ['আপ্যায়ন', ['চা-নাস্তা', 'অতিথি আপ্যায়ন'], 150, 2500],
    ['বিদ্যুৎ', ['জেনারেটর ডিজেল'], 2000, 12000],
    ['অন্যান্য', ['পৌরসভা কর', 'ব্যাংক চার্জ', 'পরিষ্কার-পরিচ্ছন্নতা', 'নিরাপত্তা সরঞ্জাম'], 300, 8000],
  ];
  const dailyWeights = cumulate([22, 18, 14, 12, 10, 12, 6, 6]);
  const dayToDay = Math.max(0, count('expenses') - expenses.length);
  for (const day of spread(r, dayToDay, (d) => activity(d, 'production') + 0.2)) {
    const [category, titles, low, high] = DAILY[r.weighted(dailyWeights)];
    expense(day, category, r.pick(titles), roundTo(r.range(low, high) * priceLevel(day), 10),
      maybeNote(r, 0.1, ['রসিদ আছে', 'নগদে', 'বিকাশে পরিশোধ']));
  }
  expenses.sort((a, b) => a.time - b.time);

  // ---- Quality checks and waste entries, each for a batch made that day or the day before. ----
  const sample = (n, from) => {
    const chosen = new Set();
    const want = Math.min(n, from.length);
    while (chosen.size < want) chosen.add(r.int(0, from.length - 1));
    return [...chosen].map((i) => from[i]);
  };
  const quality = sample(count('quality'), production).map((b) => {
    const p = products.find((x) => x.record.id === b.record.productId);
    const passed = pickWeighted(r, QC_RESULTS);
    return {
      time: b.time + r.int(1, 4) * 3600000,
      record: {
        id: null,
        date: b.record.date,
        batchNo: b.record.batchNo,
        productId: b.record.productId,
        product: b.record.product,
        weight: round(p.grams * r.range(0.97, 1.04), p.grams < 100 ? 1 : 0),
        thickness: `${round(Math.max(0.4, Math.cbrt(p.grams) / 4) * r.range(0.9, 1.1), 1)} mm`,
        color: r.pick(COLORS),
        result: passed,
        inspector: r.pick(inspectors),
        note: passed === 'পাস'
          ? maybeNote(r, 0.05, ['ঠিক আছে'])
          : r.pick(['ওজন কম', 'রঙ অসমান', 'ফাটল পাওয়া গেছে', 'ফ্ল্যাশ বেশি']),
      },
    };
  });
  quality.sort((a, b) => a.time - b.time);
  const wasteBatches = sample(count('waste'), production.filter((b) => b.record.wasteQty > 0));
  const waste = wasteBatches.map((b) => {
    const m = materials.find((x) => x.record.id === b.record.materialId);
    const qty = b.record.wasteQty;
    return {
      time: b.time + r.int(2, 6) * 3600000,
      record: {
        id: null,
        date: b.record.date,
        batchNo: b.record.batchNo,
        type: r.pick(WASTE_TYPES),
        material: SHORT_PLASTIC[m.record.category] ?? m.record.category,
        qty,
        recycledQty: round(qty * r.range(0.5, 0.95), 1),
        unit: KG,
        note: maybeNote(r, 0.15, ['গ্রাইন্ডিংয়ে পাঠানো', 'স্ক্র্যাপ বিক্রি', 'পুনরায় ব্যবহার']),
      },
    };
  });
  waste.sort((a, b) => a.time - b.time);

  // Ids last, from each record's own time; then every collection newest first.
  const finish = (key, list) => {
    for (const x of list) if (x.record.id === null) x.record.id = id(key, x.time);
    return list
      .slice()
      .sort((a, b) => b.time - a.time)
      .map((x) => x.record);
  };
  const settings = {
    ...defaultSettings(),
    email: 'info@tovin-plastic.example',
    tradeLicense: 'TRAD/SCC/004512/2021',
    logo: jpegDataUrl(r, 12000),
  };
  const doc = { version: 1, settings };
  const lists = { materials, suppliers, customers, purchases, products, machines, workers };
  Object.assign(lists, { production, quality, waste, sales, payments, expenses });
  for (const key of ARRAYS) doc[key] = finish(key, lists[key]);
  return doc;
}

function dayOf(date) {
  return (Date.parse(`${date}T00:00:00Z`) - DAY0) / DAY_MS;
}

/** Record counts per collection. */
export function recordCounts(doc) {
  const out = {};
  let total = 0;
  for (const key of ARRAYS) total += out[key] = doc[key].length;
  out.total = total;
  return out;
}

// ---------------------------------------------------------------------------------------------

const isMain = process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url);
if (isMain) {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const { values, positionals } = parseArgs({ options: { scale: { type: 'string', default: '1' } }, allowPositionals: true });
  const scale = Number(values.scale);
  if (!(scale > 0)) throw new Error(`--scale must be a positive number, not ${values.scale}`);
  const out = positionals[0] ?? path.join(path.relative(process.cwd(), here) || '.', 'out', 'dataset.json');
  const started = performance.now();
  const doc = generateDataset({ scale });
  const text = JSON.stringify(doc);
  fs.mkdirSync(path.dirname(out), { recursive: true });
  fs.writeFileSync(out, text);
  const counts = recordCounts(doc);
  const bytes = Buffer.byteLength(text);
  for (const [key, n] of Object.entries(counts)) console.log(`${key.padEnd(12)} ${String(n).padStart(7)}`);
  console.log(`JSON size    ${(bytes / 1048576).toFixed(2)} MiB (${bytes} bytes)`);
  const took = Math.round(performance.now() - started);
  console.log(`written to   ${out} in ${took} ms`);
}
