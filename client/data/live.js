// Desktop mode's event socket: the host tells every open page of every change list and whole
// save, in order. Messages go to the follower, which applies the others' changes; a socket that
// drops is opened again after 1 s, 2 s, 4 s … at most 30 s, and the follower then asks the host
// for what it missed.
import { IS_DESKTOP } from '../app-state.js';
import { api, follower } from './storage.js';

const FIRST_WAIT_MS = 1000;
const LONGEST_WAIT_MS = 30000;

let wait = FIRST_WAIT_MS;
let started = false;

/** The socket's address on the page's own host. */
const eventsUrl = (loc) => `${loc.protocol === 'https:' ? 'wss' : 'ws'}://${loc.host}/api/events`;

/** Opens the socket once the document is loaded; keeps it open for the life of the page. */
export function startLive() {
  if (!IS_DESKTOP || started || typeof WebSocket === 'undefined') return;
  started = true;
  open();
}

function open() {
  let socket;
  try {
    socket = new WebSocket(eventsUrl(location));
  } catch {
    later();
    return;
  }
  socket.onopen = () => {
    wait = FIRST_WAIT_MS;
    // Whatever changed between the load (or the last socket) and now.
    follower.catchUp();
  };
  socket.onmessage = (event) => {
    let message;
    try {
      message = JSON.parse(event.data);
    } catch {
      return;
    }
    follower.receive(message);
  };
  socket.onclose = (event) => {
    // The host closes the socket of a session that ended: asking shows the sign-in again.
    if (event.code >= 4000 && event.code < 5000) api('/api/session').catch(() => {});
    later();
  };
}

function later() {
  setTimeout(open, wait);
  wait = Math.min(wait * 2, LONGEST_WAIT_MS);
}
