// CSV text for spreadsheet programs: UTF-8 with the byte-order mark, numbers as plain numbers,
// every other field quoted with its quotes doubled, so commas and line breaks stay inside it.
// Pure: the caller hands the text to the browser as a download.

/** Spreadsheet programs read the file as UTF-8 only with the byte-order mark in front. */
export const BOM = '\uFEFF';

/** One field: a finite number as its own text, missing as empty, anything else quoted. */
export function csvCell(value) {
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  if (value === undefined || value === null) return '';
  return `"${String(value).replaceAll('"', '""')}"`;
}

/** The file's text: the byte-order mark, the header row, then one line per row, joined by line
 *  feeds (none after the last). */
export function csvText(header, rows) {
  const lines = [header, ...rows].map((row) => row.map(csvCell).join(','));
  return BOM + lines.join('\n');
}
