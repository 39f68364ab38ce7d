// Before the whole document is replaced (a restore, the demo reset), the stored one is kept as a
// snapshot, so that the step can be undone from the settings page.
import { app } from '../app-state.js';
import { takeSnapshot } from '../snapshots.js';

const GO_ON_WITHOUT = {
  bn: 'বর্তমান ডেটার স্বয়ংক্রিয় ব্যাকআপ নেওয়া যায়নি, তাই পরে তা ফিরিয়ে আনা যাবে না। তবুও এগিয়ে যাবেন?',
  en: 'The current data could not be backed up first, so it cannot be brought back later. Go on anyway?',
};

/** Takes the snapshot and waits for it; when it fails, the user decides. True to go on. */
export async function snapshotFirst() {
  try {
    await takeSnapshot();
    return true;
  } catch {
    return confirm(GO_ON_WITHOUT[app.lang] ?? GO_ON_WITHOUT.bn);
  }
}
