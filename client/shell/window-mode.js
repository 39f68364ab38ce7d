// What this browser remembers of the frame: the language of the labels and whether the window box
// fills the whole viewport (the title bar's green dot switches it).
import { tr } from '../domain/i18n.js';

export const LANG_KEY = 'tovin_plastic_lang_v1';
export const WINDOW_KEY = 'tovin_plastic_window_v1';

const byId = (id) => document.getElementById(id);

// Local storage may be switched off: then nothing is remembered and the defaults hold.
function stored(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}
function store(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch {
    // not remembered; the page goes on as it is
  }
}

/** The remembered language: "en" once English was chosen, else "bn". */
export function storedLanguage() {
  return stored(LANG_KEY) === 'en' ? 'en' : 'bn';
}

export function rememberLanguage(lang) {
  store(LANG_KEY, lang);
}

const isFull = () => document.body.classList.contains('full-window');

/** The dot's tooltip, in the current language. */
export function refreshWindowToggle() {
  const dot = byId('windowToggle');
  if (dot) dot.title = isFull() ? tr('উইন্ডো ছোট করুন', 'Window box') : tr('পুরো পর্দা জুড়ে', 'Fill the screen');
}

function setFull(full) {
  document.body.classList.toggle('full-window', full);
  refreshWindowToggle();
}

/** Restores the remembered window size and binds the green dot (click, Enter or Space). */
export function bindWindowToggle() {
  setFull(stored(WINDOW_KEY) === 'full');
  const dot = byId('windowToggle');
  if (!dot) return;
  const toggle = () => {
    setFull(!isFull());
    store(WINDOW_KEY, isFull() ? 'full' : 'box');
  };
  dot.onclick = toggle;
  dot.onkeydown = (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      toggle();
    }
  };
}
