// Machines whose next service falls today or has passed. Pure: the day comes in as an argument.

const ISO_DATE = /^\d{4}-\d{2}-\d{2}$/;

/**
 * Whether the machine's `nextService` is a date on or before `day` (both year-month-day, so the
 * texts compare as the dates do). An empty or unreadable date is never due.
 * @param {object} machine
 * @param {string} day
 * @returns {boolean}
 */
export function isServiceDue(machine, day) {
  const next = machine !== null && typeof machine === 'object' ? machine.nextService : undefined;
  return typeof next === 'string' && ISO_DATE.test(next) && next <= day;
}

/**
 * The machines due for service on `day`, in collection order.
 * @param {object} state
 * @param {string} day
 * @returns {object[]}
 */
export function machinesDueForService(state, day) {
  const machines = Array.isArray(state?.machines) ? state.machines : [];
  return machines.filter((m) => isServiceDue(m, day));
}
