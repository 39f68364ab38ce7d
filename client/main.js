// Start of the client script: bind the frame, then load the document and draw.
import { IS_DESKTOP, detectHost } from './app-state.js';
import { loadState, startHeartbeat, registerServiceWorker } from './data/storage.js';
import { bindFrame, applySettings, renderNav, openPage, renderPage, setPages, pageLabel } from './shell/navigation.js';
import { setCollectionLabel } from './pages/activity.js';
import { closeModal, modal, toast, del, upsert } from './shell/ui.js';
import { bindAuth, checkSession, desktopSignIn, markInstalled } from './data/auth.js';
import { PAGES, QUICK_FORMS, renderDashboard } from './pages/registry.js';
import { setDashboardNavigation } from './pages/dashboard.js';
import { showBusy, hideBusy } from './shell/busy.js';
import { startLive } from './data/live.js';
import './shell/live-view.js';
import { setIdleWork, prepareWhenIdle } from './shell/idle-work.js';
import { prepareReports } from './pages/reports.js';
import { openLedger, openAgeing } from './pages/ledger-views.js';

const byId = (id) => document.getElementById(id);

async function init() {
  // Desktop mode (the page came from the host, here or over the network): the host gives the
  // records to a signed-in user only, drawn for that user's role.
  const session = await detectHost();
  bindAuth();
  startHeartbeat();
  if (IS_DESKTOP) {
    markInstalled();
    await desktopSignIn(session);
  }
  // A large document shows the loading line from its read until the dashboard is drawn.
  let busy = false;
  try {
    await loadState({
      onLarge: () => {
        busy = true;
        return showBusy();
      },
    });
    applySettings();
    renderNav();
    openPage('dashboard');
    if (IS_DESKTOP) byId('authGate').classList.add('hidden');
  } finally {
    if (busy) hideBusy();
  }
  if (IS_DESKTOP) startLive();
  prepareWhenIdle();
  if (!IS_DESKTOP) await checkSession();
  registerServiceWorker();
}

// The page switch, the dialog framework and the ledger views, reachable by name as page markup
// (and the page benchmark) expects.
Object.assign(window, { openPage, renderPage, modal, toast, del, upsert, openLedger, openAgeing });

setPages(PAGES, renderDashboard);
setIdleWork([prepareReports]);
setDashboardNavigation(openPage);
setCollectionLabel((key) => pageLabel(key));
bindFrame({ quickForms: QUICK_FORMS });
byId('modalClose').onclick = closeModal;
byId('modalCancel').onclick = closeModal;
init().catch((error) => {
  console.error(error);
  alert('App load error: ' + (error?.message ?? error));
});
