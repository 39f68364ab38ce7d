// The question asked before a backup file replaces all data. Pure: the parsed file comes in.
import { qty } from './formats.js';
import { tr } from './i18n.js';

const count = (doc, key) => (Array.isArray(doc?.[key]) ? doc[key].length : 0);

/**
 * Names the file and how many sales, purchases and production batches it holds (in the client's
 * Bengali number format), says that it replaces the data now kept, and asks.
 * @param {string} fileName
 * @param {object} doc  the parsed backup
 * @returns {string}
 */
export function restoreQuestion(fileName, doc) {
  const [sales, purchases, batches] = ['sales', 'purchases', 'production'].map((k) => qty(count(doc, k)));
  return tr(
    `"${fileName}" ফাইলে ${sales}টি বিক্রয়, ${purchases}টি ক্রয় ও ${batches}টি উৎপাদন ব্যাচ আছে।\nরিস্টোর করলে এখনকার সব ডেটা এই ফাইলের ডেটা দিয়ে বদলে যাবে। রিস্টোর করবেন?`,
    `"${fileName}" holds ${sales} sales, ${purchases} purchases and ${batches} production batches.\nRestoring replaces all data kept now with the file's. Restore?`,
  );
}
