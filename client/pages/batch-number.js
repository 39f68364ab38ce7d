// The batch number proposed for a new production batch.
import { proposeNumber } from '../domain/numbering.js';

/**
 * "BT-", the day as YYYYMMDD, "-", and the count of batches already recorded plus one, at least
 * two digits; when a batch already carries that number, the next higher one that none carries. It
 * counts every batch, not those of the day, and has no upper limit.
 * @param {string} day  year-month-day, as `today()` gives it
 * @param {object[]} batches  the production collection
 * @returns {string}
 */
export function defaultBatchNo(day, batches) {
  const list = batches || [];
  const used = list.map((b) => (b !== null && typeof b === 'object' ? b.batchNo : undefined));
  return proposeNumber(`BT-${String(day).replace(/-/g, '')}`, 2, list.length, used);
}
