// Texts that follow the language switch: the Bengali text, or its English label while the page
// labels are English. Views call it at draw time, so a switch shows on the next draw.
import { app } from './app-state.js';

/** The text for the current language: `en` while the labels are English, else `bn`. */
export function tr(bn, en) {
  return app.lang === 'en' ? en : bn;
}
