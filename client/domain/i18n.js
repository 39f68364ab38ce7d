// Texts that follow the language switch: the Bengali text, or its English label while the page
// labels are English. Views call it at draw time, so a switch shows on the next draw. The
// language lives here, so that pure modules choose their texts without the page's globals;
// `app.lang` reads and sets it.

let language = 'bn';

/** Language of the page labels: "bn" or "en". */
export function currentLanguage() {
  return language;
}

export function useLanguage(lang) {
  language = lang;
}

/** The text for the current language: `en` while the labels are English, else `bn`. */
export function tr(bn, en) {
  return language === 'en' ? en : bn;
}
