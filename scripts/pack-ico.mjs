// Packs PNG files into one Windows .ico, each image stored as PNG unchanged.
// Usage: node scripts/pack-ico.mjs out.ico 16.png 24.png ... 256.png
// Layout: ICONDIR (reserved 0, type 1, count), one 16-byte ICONDIRENTRY per
// image (width and height as one byte each, 0 standing for 256), then the PNGs.
import { readFileSync, writeFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

export function packIco(pngs) {
  if (pngs.length === 0 || pngs.length > 0xffff) throw new Error('an icon holds 1 to 65535 images');
  const header = Buffer.alloc(6);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2);
  header.writeUInt16LE(pngs.length, 4);
  const entries = Buffer.alloc(16 * pngs.length);
  let offset = header.length + entries.length;
  pngs.forEach((png, i) => {
    if (!png.subarray(0, 8).equals(PNG_SIGNATURE)) throw new Error(`image ${i} is not a PNG`);
    const width = png.readUInt32BE(16);
    const height = png.readUInt32BE(20);
    if (width < 1 || width > 256 || height < 1 || height > 256) {
      throw new Error(`image ${i} is ${width}x${height}; icon images are 1 to 256 px`);
    }
    const e = i * 16;
    entries[e] = width & 0xff; // 256 wraps to 0
    entries[e + 1] = height & 0xff;
    entries[e + 2] = 0; // colour count: not paletted
    entries[e + 3] = 0; // reserved
    entries.writeUInt16LE(1, e + 4); // planes
    entries.writeUInt16LE(32, e + 6); // bits per pixel
    entries.writeUInt32LE(png.length, e + 8);
    entries.writeUInt32LE(offset, e + 12);
    offset += png.length;
  });
  return Buffer.concat([header, entries, ...pngs]);
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [output, ...inputs] = process.argv.slice(2);
  if (!output || inputs.length === 0) {
    console.error('usage: node scripts/pack-ico.mjs out.ico image.png...');
    process.exit(2);
  }
  writeFileSync(output, packIco(inputs.map((f) => readFileSync(f))));
}
