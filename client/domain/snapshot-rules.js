// When a save keeps the document it replaces, and which kept copies stay: pure functions of the
// snapshots' times (ms since the epoch, UTC) and `now`. The desktop host applies the same rules
// to its snapshot files with a larger policy.

export const HOUR_MS = 3600000;
const DAY_MS = 86400000;

/** Browser mode keeps the newest 10 and the newest of each of the last 7 days. */
export const BROWSER_RETENTION = Object.freeze({ newest: 10, days: 7, months: 0 });

/**
 * Whether a save at `now` first keeps the document it replaces: when there is no snapshot, or the
 * newest is more than an hour old. One dated after `now` (a clock set back) holds nothing up.
 * @param {number[]} times
 * @param {number} now
 * @returns {boolean}
 */
export function snapshotDue(times, now) {
  let newest = -Infinity;
  for (const t of times) if (t <= now && t > newest) newest = t;
  return now - newest > HOUR_MS;
}

const monthIndex = (ms) => {
  const d = new Date(ms);
  return d.getUTCFullYear() * 12 + d.getUTCMonth();
};

/**
 * Which snapshots stay, for times given in any order: the newest `newest`, the newest of each of
 * the last `days` UTC days (today's included) and of the last `months` UTC months (this one
 * included).
 * @param {number[]} times
 * @param {number} now
 * @param {{newest: number, days: number, months: number}} policy
 * @returns {boolean[]} keep[i] for times[i]
 */
export function snapshotsToKeep(times, now, { newest, days, months }) {
  const order = times.map((_, i) => i).sort((a, b) => times[b] - times[a]);
  const today = Math.floor(now / DAY_MS);
  const thisMonth = monthIndex(now);
  const daysSeen = new Set();
  const monthsSeen = new Set();
  const keep = times.map(() => false);
  order.forEach((i, rank) => {
    const day = Math.floor(times[i] / DAY_MS);
    const month = monthIndex(times[i]);
    if (rank < newest) keep[i] = true;
    // Newest first: the first met of a day or a month is its newest.
    if (day <= today && today - day < days && !daysSeen.has(day)) {
      daysSeen.add(day);
      keep[i] = true;
    }
    if (month <= thisMonth && thisMonth - month < months && !monthsSeen.has(month)) {
      monthsSeen.add(month);
      keep[i] = true;
    }
  });
  return keep;
}
