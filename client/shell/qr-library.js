// The QR code maker, bundled into a script of its own (plastic-qr.js) that the page loads only
// when it first shows a code (the network card's new device): the script parsed at start-up
// stays small.
import qrcode from 'qrcode-generator';

/** An SVG picture of `text` as a QR code (error correction M), dark squares on white, with the
 *  quiet zone of four modules around it. */
function qrSvg(text, { label = '' } = {}) {
  const qr = qrcode(0, 'M');
  qr.addData(text, 'Byte');
  qr.make();
  const n = qr.getModuleCount();
  const quiet = 4;
  const size = n + 2 * quiet;
  let path = '';
  for (let r = 0; r < n; r++) {
    for (let c = 0; c < n; c++) if (qr.isDark(r, c)) path += `M${c + quiet} ${r + quiet}h1v1h-1z`;
  }
  const name = String(label).replace(/[<>&"]/g, '');
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${size} ${size}" shape-rendering="crispEdges" role="img" aria-label="${name}">` +
    `<rect width="${size}" height="${size}" fill="#fff"/><path d="${path}" fill="#000"/></svg>`
  );
}

globalThis.plasticQr = { qrSvg };
