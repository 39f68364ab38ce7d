// Work done ahead in the browser's idle time once the document has settled (after start-up, a
// save or others' changes), so that a page visited later draws from what is ready: a quiet moment
// after the last change, then when the browser has nothing else to do.
const SETTLE_MS = 1500;
const IDLE_TIMEOUT_MS = 10000;

let work = [];
let timer = null;

/** The tasks to run; each is a function without arguments that may throw. */
export function setIdleWork(tasks) {
  work = tasks;
}

/** Runs the tasks once the document has been left alone for a moment and the browser is idle. */
export function prepareWhenIdle() {
  if (typeof window === 'undefined') return;
  clearTimeout(timer);
  timer = setTimeout(() => {
    const run = () => {
      for (const task of work) {
        try {
          task();
        } catch (error) {
          console.warn(error);
        }
      }
    };
    if (typeof requestIdleCallback === 'undefined') run();
    else requestIdleCallback(run, { timeout: IDLE_TIMEOUT_MS });
  }, SETTLE_MS);
}
