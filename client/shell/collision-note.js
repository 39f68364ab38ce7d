// The note a dialog shows when another person's change refused its save: what happened, who did
// it, and the newer record as the host now holds it.
import { esc } from '../esc.js';
import { tr } from '../domain/i18n.js';
import { qty } from '../domain/formats.js';

const LABELS = {
  name: ['নাম', 'Name'],
  date: ['তারিখ', 'Date'],
  invoice: ['চালান নং', 'Invoice no.'],
  qty: ['পরিমাণ', 'Quantity'],
  price: ['দর', 'Rate'],
  rate: ['দর', 'Rate'],
  total: ['মোট', 'Total'],
  paid: ['পরিশোধ', 'Paid'],
  amount: ['টাকা', 'Amount'],
  note: ['নোট', 'Note'],
  phone: ['ফোন', 'Phone'],
  address: ['ঠিকানা', 'Address'],
  stock: ['মজুদ', 'Stock'],
  status: ['অবস্থা', 'Status'],
  category: ['ধরন', 'Category'],
};
// Fields that say nothing to a reader: ids, pictures, links to other records.
const hidden = (key, value) => key === 'id' || /Id$/.test(key) || (typeof value === 'string' && value.length > 120);

/** The note's markup; `record` may be missing (removed, or a settings change). */
export function collisionMarkup(message, user, record) {
  const rows = record
    ? Object.entries(record)
        .filter(([key, value]) => (typeof value === 'string' || typeof value === 'number') && value !== '' && !hidden(key, value))
        .slice(0, 10)
        .map(([key, value]) => {
          const label = LABELS[key] ? tr(...LABELS[key]) : key;
          return `<dt>${esc(label)}</dt><dd>${esc(typeof value === 'number' ? qty(value) : value)}</dd>`;
        })
        .join('')
    : '';
  return (
    `<div id="collisionNote" class="collision-note" role="alert"><p>${esc(message)}</p>` +
    (user ? `<p>${esc(tr('বদলেছেন', 'Changed by'))}: <b>${esc(user)}</b></p>` : '') +
    (rows ? `<p>${esc(tr('নতুন তথ্য', 'The newer data'))}:</p><dl>${rows}</dl>` : '') +
    '</div>'
  );
}
