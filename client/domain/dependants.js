// What depends on a customer, supplier, material, product or machine, and the question asked
// before it is deleted. Pure: the document comes in as an argument.
import { matches, customerDue, supplierDue, rawStock, productStock, isRecord } from './figures.js';
import { qty, money, unitQty, fmtDate } from './formats.js';
import { tr } from './i18n.js';

const rows = (state, key) => (Array.isArray(state?.[key]) ? state[key] : []);

function countOf(state, key, refField, id, type) {
  let n = 0;
  for (const r of rows(state, key)) {
    if (isRecord(r) && matches(r[refField], id) && (type === undefined || r.type === type)) n++;
  }
  return n;
}

/**
 * The records that refer to the record `id` of collection `key`, counted by kind, with the figure
 * that deleting it takes out of the totals: a party's due, an item's stock. Null for a collection
 * that nothing refers to.
 * @param {object} state
 * @param {string} key
 * @param {string} id
 * @returns {null | {counts: Record<string, number>, due?: number, stock?: number, unit?: string}}
 */
export function dependantsOf(state, key, id) {
  const own = rows(state, key).find((r) => isRecord(r) && matches(r.id, id));
  switch (key) {
    case 'customers':
      return {
        counts: { sales: countOf(state, 'sales', 'customerId', id), payments: countOf(state, 'payments', 'partyId', id, 'customer') },
        due: customerDue(state, id),
      };
    case 'suppliers':
      return {
        counts: { purchases: countOf(state, 'purchases', 'supplierId', id), payments: countOf(state, 'payments', 'partyId', id, 'supplier') },
        due: supplierDue(state, id),
      };
    case 'materials':
      return {
        counts: { purchases: countOf(state, 'purchases', 'materialId', id), batches: countOf(state, 'production', 'materialId', id) },
        stock: rawStock(state, id),
        unit: own?.unit,
      };
    case 'products':
      return {
        counts: {
          batches: countOf(state, 'production', 'productId', id),
          sales: countOf(state, 'sales', 'productId', id),
          quality: countOf(state, 'quality', 'productId', id),
        },
        stock: productStock(state, id),
        unit: own?.unit,
      };
    case 'machines':
      return { counts: { batches: countOf(state, 'production', 'machineId', id) } };
    default:
      return null;
  }
}

/** The question of a record nothing depends on. */
export const PLAIN_QUESTION = 'তথ্যটি ডিলিট করবেন?';

// Labels of this file, in both languages.
const L = {
  owner: {
    customers: () => tr('এই ক্রেতার', 'This customer has'),
    suppliers: () => tr('এই সাপ্লায়ারের', 'This supplier has'),
    materials: () => tr('এই কাঁচামালের', 'This raw material has'),
    products: () => tr('এই পণ্যের', 'This product has'),
    machines: () => tr('এই মেশিনের', 'This machine has'),
  },
  kind: {
    sales: () => tr('টি বিক্রয়', ' sales'),
    purchases: () => tr('টি ক্রয়', ' purchases'),
    payments: () => tr('টি পেমেন্ট', ' payments'),
    batches: () => tr('টি উৎপাদন ব্যাচ', ' production batches'),
    quality: () => tr('টি QC এন্ট্রি', ' QC entries'),
  },
  and: () => tr(' ও ', ' and '),
  due: (amount) => tr(`${amount} বাকি`, `${amount} due`),
  have: () => tr(' আছে; ', '; '),
  dueGone: () => tr('ডিলিট করলে এই বাকি আর হিসাবে আসবে না।', 'deleting it takes this due out of every total.'),
  stockGone: (stock) => tr(`ডিলিট করলে এর স্টক (${stock}) আর হিসাবে আসবে না।`, `deleting it takes its stock (${stock}) out of every total.`),
  recordsStay: () =>
    tr('ডিলিট করলে রেকর্ডগুলো থেকে যাবে, কিন্তু এটির হিসাব আর কোথাও দেখা যাবে না।', 'deleting it keeps those records, but its own figures are shown nowhere any more.'),
  ask: () => tr('তবুও ডিলিট করবেন?', 'Delete anyway?'),
};

/** "a, b ও c" */
function listOf(parts) {
  if (parts.length < 2) return parts.join('');
  return `${parts.slice(0, -1).join(', ')}${L.and()}${parts.at(-1)}`;
}

/**
 * The confirmation asked before deleting the record `id` of `key`: the bare question when nothing
 * refers to it; otherwise what refers to it (counts and amounts in the client's Bengali formats)
 * and which figure the delete takes out of the totals, then the question.
 * @param {object} state
 * @param {string} key
 * @param {string} id
 * @returns {string}
 */
export function deleteQuestion(state, key, id) {
  const deps = dependantsOf(state, key, id);
  const plain = tr(PLAIN_QUESTION, 'Delete this record?');
  if (!deps) return plain;
  const parts = Object.entries(deps.counts)
    .filter(([, n]) => n > 0)
    .map(([kind, n]) => `${qty(n)}${L.kind[kind]()}`);
  if (parts.length === 0) return plain;
  let consequence = L.recordsStay();
  if (deps.due !== undefined && deps.due !== 0) {
    parts.push(L.due(money(deps.due)));
    consequence = L.dueGone();
  } else if (deps.stock !== undefined && deps.stock !== 0) {
    consequence = L.stockGone(unitQty(deps.stock, deps.unit));
  }
  return `${L.owner[key]()} ${listOf(parts)}${L.have()}${consequence}\n${L.ask()}`;
}

/**
 * The question asked before a whole invoice (a sale invoice, a return, a supplier bill) is
 * deleted: its number, date and party, then each of its lines with the item, quantity and total.
 * @param {object[]} lines  the invoice's lines, in line order
 * @param {{party?: string, item?: string}} [fields]  the fields that name the party and the item
 * @returns {string}
 */
export function invoiceDeleteQuestion(lines, { party = 'customer', item = 'product' } = {}) {
  const first = lines[0] || {};
  const number = first.invoice ?? '';
  const who = [fmtDate(first.date), first[party]].filter((t) => t !== undefined && t !== null && t !== '').join(', ');
  const count = qty(lines.length);
  const head = tr(`চালান ${number} (${who})-এর ${count}টি লাইন ডিলিট হবে:`, `Invoice ${number} (${who}): its ${count} lines will be deleted:`);
  const rows = lines.map((l, i) => `${qty(i + 1)}. ${l[item] ?? ''} — ${unitQty(l.qty, l.unit)} — ${money(l.total)}`);
  return [head, ...rows, tr('ডিলিট করবেন?', 'Delete?')].join('\n');
}
