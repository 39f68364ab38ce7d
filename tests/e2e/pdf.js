// Reading printouts that the browser tests make with `page.pdf()`, through poppler-utils.
import { execFileSync } from 'node:child_process';

/** Whether every named program runs here (they answer `-v`). */
export function havePrograms(...names) {
  try {
    for (const name of names) execFileSync(name, ['-v'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

/** Text without white space: extraction may break spaces around Bengali signs. */
export const squeeze = (s) => s.replace(/\s+/g, '');

/** The text of the whole file, or of one page of it, without white space. */
export const pdfText = (pdf, pageNo) =>
  squeeze(execFileSync('pdftotext', [...(pageNo ? ['-f', pageNo, '-l', pageNo] : []), pdf, '-'].map(String), { encoding: 'utf8' }));

/** What `pdfinfo` says of the file. */
export const pdfInfo = (pdf) => execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });

/** The number of pages. */
export const pdfPages = (pdf) => Number(pdfInfo(pdf).match(/Pages:\s+(\d+)/)[1]);

/** Width and height of the first page, in points. */
export const pdfPageSize = (pdf) => pdfInfo(pdf).match(/Page size:\s+([\d.]+) x ([\d.]+)/).slice(1).map(Number);

/** The text in the order the file draws it, without white space: the cells of a table one after
 *  another, however their words wrap inside them. */
export const pdfDrawnText = (pdf, pageNo) =>
  squeeze(execFileSync('pdftotext', ['-raw', ...(pageNo ? ['-f', pageNo, '-l', pageNo] : []), pdf, '-'].map(String), { encoding: 'utf8' }));
