// The batch number proposed for a new production batch.

/**
 * "BT-", the day as YYYYMMDD, "-", and the count of batches already recorded plus one, at least
 * two digits. It counts every batch, not those of the day, and has no upper limit; it is only a
 * proposal, so nothing checks it against the numbers in use.
 * @param {string} day  year-month-day, as `today()` gives it
 * @param {number} count  batches already in the collection
 * @returns {string}
 */
export function defaultBatchNo(day, count) {
  return `BT-${String(day).replace(/-/g, '')}-${String(count + 1).padStart(2, '0')}`;
}
