// The checks of the open record form at its save: a message on each field in error, or the user's
// confirmation of what looks wrong. Either way a refusal keeps the dialog open with what was typed.
import { TEXTS } from '../domain/entry-checks.js';

/** Thrown from a save step to stop the save; the dialog stays open and nothing is written. */
export class Refused extends Error {}

const body = () => document.getElementById('modalBody');

/** The field block (label and control) of the named control of the open dialog. */
export function fieldOf(name) {
  return body()?.querySelector(`[name="${CSS.escape(name)}"]`)?.closest('.field') ?? null;
}

/** Takes every field message of the open dialog away. */
export function clearMarks() {
  for (const el of body()?.querySelectorAll('.field-error') ?? []) el.remove();
  for (const el of body()?.querySelectorAll('.field.invalid') ?? []) el.classList.remove('invalid');
}

/** Shows `message` on the named field until the user changes it. */
export function markField(name, message) {
  const f = fieldOf(name);
  if (!f) return;
  f.classList.add('invalid');
  const line = document.createElement('div');
  line.className = 'field-error';
  line.textContent = message;
  f.appendChild(line);
  const control = f.querySelector('[name]');
  const clear = () => {
    f.classList.remove('invalid');
    line.remove();
  };
  control.addEventListener('input', clear, { once: true });
  control.addEventListener('change', clear, { once: true });
}

/**
 * Stops the save with a message on each field in `errors` ([name, message]); otherwise asks the
 * user to confirm the `concerns` together and stops when they decline.
 * @param {{errors?: [string, string][], concerns?: string[]}} problems
 */
export function guard({ errors = [], concerns = [] }) {
  clearMarks();
  if (errors.length) {
    for (const [name, message] of errors) markField(name, message);
    fieldOf(errors[0][0])?.querySelector('[name]')?.focus();
    throw new Refused(errors[0][1]);
  }
  if (concerns.length && !confirm(`${concerns.join('\n')}\n\n${TEXTS.saveAnyway()}`)) throw new Refused('declined');
}
