// The loading line over the whole page while a large document or a backup file is read and drawn.
import { tr } from '../domain/i18n.js';

const byId = (id) => document.getElementById(id);

// Holders of the line: it goes away when the last of them is done.
let holders = 0;

/** Resolves once the browser has painted what was shown before the call; a tab in the background
 *  paints nothing, so a timer ends the wait there. */
export function nextPaint() {
  return new Promise((resolve) => {
    requestAnimationFrame(() => setTimeout(resolve, 0));
    setTimeout(resolve, 100);
  });
}

/** Shows the line and waits until it is on the screen, so that the work after it cannot hide it. */
export async function showBusy() {
  holders++;
  const el = byId('busy');
  if (!el) return;
  el.firstElementChild.textContent = tr('লোড হচ্ছে…', 'Loading…');
  el.classList.remove('hidden');
  await nextPaint();
}

/** Ends one holder's need of the line. */
export function hideBusy() {
  holders = Math.max(0, holders - 1);
  if (holders === 0) byId('busy')?.classList.add('hidden');
}
