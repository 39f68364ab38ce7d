// Before the whole document is replaced (a restore, the demo reset), the stored one is kept as a
// snapshot, so that the step can be undone from the settings page.
import { tr } from '../domain/i18n.js';
import { takeSnapshot } from '../data/snapshots.js';

/** Takes the snapshot and waits for it; when it fails, the user decides. True to go on. */
export async function snapshotFirst() {
  try {
    await takeSnapshot();
    return true;
  } catch {
    return confirm(
      tr(
        'বর্তমান ডেটার স্বয়ংক্রিয় ব্যাকআপ নেওয়া যায়নি, তাই পরে তা ফিরিয়ে আনা যাবে না। তবুও এগিয়ে যাবেন?',
        'The current data could not be backed up first, so it cannot be brought back later. Go on anyway?',
      ),
    );
  }
}
