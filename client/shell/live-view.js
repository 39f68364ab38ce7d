// What the page shows when others' changes come in: the page on show drawn again (never while a
// dialog is open: the follower waits for it to close) and a short notice naming the person and
// what they did.
import { app } from '../app-state.js';
import { tr } from '../domain/i18n.js';
import { setLive } from '../data/storage.js';
import { toast } from './ui.js';
import { applySettings, renderPage } from './navigation.js';
import { prepareWhenIdle } from './idle-work.js';

const ONE = {
  materials: ['কাঁচামাল', 'raw material'],
  suppliers: ['সাপ্লায়ার', 'supplier'],
  customers: ['ক্রেতা', 'customer'],
  purchases: ['ক্রয়', 'purchase'],
  products: ['পণ্য', 'product'],
  machines: ['মেশিন', 'machine'],
  workers: ['শ্রমিক', 'worker'],
  production: ['উৎপাদন ব্যাচ', 'production batch'],
  quality: ['QC এন্ট্রি', 'quality check'],
  waste: ['বর্জ্য এন্ট্রি', 'waste entry'],
  sales: ['বিক্রয়', 'sale'],
  payments: ['পেমেন্ট', 'payment'],
  expenses: ['খরচ', 'expense'],
};

/** "রহিম একটি বিক্রয় যোগ করেছেন": who did what, from a change list's summary. */
export function changeNotice(name, summary) {
  const who = name || tr('অন্য একজন', 'Someone');
  if (!summary) return tr(`${who} তথ্য বদলেছেন`, `${who} changed the data`);
  if (summary.kind === 'settings') return tr(`${who} সেটিংস বদলেছেন`, `${who} changed the settings`);
  const [bn, en] = ONE[summary.collection] ?? ['রেকর্ড', 'record'];
  if (summary.kind === 'add') return tr(`${who} একটি ${bn} যোগ করেছেন`, `${who} added a ${en}`);
  if (summary.kind === 'remove') return tr(`${who} একটি ${bn} মুছেছেন`, `${who} removed a ${en}`);
  return tr(`${who} একটি ${bn} বদলেছেন`, `${who} changed a ${en}`);
}

let waiting = null;

/** Shows a notice once the message on show (a save's "সংরক্ষণ হয়েছে") has had its time. */
function notice(text) {
  const box = document.getElementById('toast');
  if (!box || box.classList.contains('hidden')) return toast(text);
  clearTimeout(waiting);
  waiting = setTimeout(() => notice(text), 400);
}

setLive((messages, loaded) => {
  applySettings();
  // The settings page's form holds what the user typed: it is left as it stands.
  if (app.current !== 'settings') renderPage();
  const last = messages[messages.length - 1];
  if (last) notice(changeNotice(last.user?.name, last.summary));
  else if (loaded) notice(tr('নতুন তথ্য আনা হয়েছে', 'The newest data was loaded'));
  prepareWhenIdle();
});
