// The image files in assets/ are read back byte by byte: the sizes and formats
// the page, the manifest and the program's shortcuts rely on, and the PNG
// re-encoding that makes the page icons opaque.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { deflateSync, inflateSync } from 'node:zlib';
import { decodePng, encodeRgbPng, flattenToRgb } from '../../scripts/png-rgb.mjs';

const assets = new URL('../../assets/', import.meta.url);
const readAsset = (name) => readFileSync(new URL(name, assets));

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const KB = 1024;

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (bytes) => {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};

// Walks the chunks, checking each CRC, and returns the header fields and the
// inflated image data.
function readPng(bytes) {
  assert.ok(bytes.subarray(0, 8).equals(PNG_SIGNATURE), 'PNG signature');
  const chunks = [];
  for (let at = 8; at < bytes.length; ) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 4, at + 8 + length);
    assert.equal(bytes.readUInt32BE(at + 8 + length), crc32(body), `CRC of ${type} chunk`);
    chunks.push({ type, data: body.subarray(4) });
    at += 12 + length;
  }
  assert.equal(chunks[0].type, 'IHDR', 'IHDR comes first');
  assert.equal(chunks.at(-1).type, 'IEND', 'IEND comes last');
  const ihdr = chunks[0].data;
  const idat = Buffer.concat(chunks.filter((c) => c.type === 'IDAT').map((c) => c.data));
  return {
    width: ihdr.readUInt32BE(0),
    height: ihdr.readUInt32BE(4),
    depth: ihdr[8],
    colourType: ihdr[9],
    interlace: ihdr[12],
    raw: inflateSync(idat),
  };
}

// Canvas size from the first chunk of a WebP file, whichever coding it uses.
function readWebp(bytes) {
  assert.equal(bytes.toString('latin1', 0, 4), 'RIFF');
  assert.equal(bytes.toString('latin1', 8, 12), 'WEBP');
  assert.equal(bytes.readUInt32LE(4), bytes.length - 8, 'RIFF size covers the file');
  const chunk = bytes.toString('latin1', 12, 16);
  const d = 20; // chunk payload
  switch (chunk) {
    case 'VP8 ':
      assert.deepEqual([...bytes.subarray(d + 3, d + 6)], [0x9d, 0x01, 0x2a], 'VP8 start code');
      return { chunk, width: bytes.readUInt16LE(d + 6) & 0x3fff, height: bytes.readUInt16LE(d + 8) & 0x3fff };
    case 'VP8L': {
      assert.equal(bytes[d], 0x2f, 'VP8L signature');
      const bits = bytes.readUInt32LE(d + 1);
      return { chunk, width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1 };
    }
    case 'VP8X':
      return { chunk, width: bytes.readUIntLE(d + 4, 3) + 1, height: bytes.readUIntLE(d + 7, 3) + 1 };
    default:
      assert.fail(`unknown WebP chunk ${JSON.stringify(chunk)}`);
  }
}

const RASTERS = [
  { file: 'brand-icon-192.png', kind: 'png', size: [192, 192] },
  { file: 'brand-icon-512.png', kind: 'png', size: [512, 512] },
  { file: 'brand-logo.webp', kind: 'webp', size: [512, 512], maxBytes: 60 * KB },
  { file: 'login-plastic.webp', kind: 'webp', size: [650, 330], maxBytes: 60 * KB },
];

test('raster images have their size and format', async (t) => {
  for (const { file, kind, size, maxBytes } of RASTERS) {
    await t.test(file, () => {
      const bytes = readAsset(file);
      if (maxBytes) assert.ok(bytes.length < maxBytes, `${bytes.length} bytes, budget ${maxBytes}`);
      if (kind === 'webp') {
        const { width, height } = readWebp(bytes);
        assert.deepEqual([width, height], size);
        return;
      }
      const png = readPng(bytes);
      assert.deepEqual([png.width, png.height], size);
      // Colour type 2 is RGB with no alpha channel; 8 bits, not interlaced.
      assert.deepEqual([png.colourType, png.depth, png.interlace], [2, 8, 0]);
      const stride = png.width * 3 + 1;
      assert.equal(png.raw.length, stride * png.height, 'image data fills every row');
      for (let y = 0; y < png.height; y++) assert.ok(png.raw[y * stride] <= 4, `row ${y} filter type`);
    });
  }
});

test('program icon holds seven PNG images from 16 to 256 px', () => {
  const ico = readAsset('plastic-app.ico');
  assert.ok(ico.length < 120 * KB, `${ico.length} bytes`);
  assert.deepEqual([ico.readUInt16LE(0), ico.readUInt16LE(2), ico.readUInt16LE(4)], [0, 1, 7]);

  const images = [];
  for (let i = 0; i < 7; i++) {
    const e = 6 + 16 * i;
    const entry = {
      width: ico[e] || 256,
      height: ico[e + 1] || 256,
      colours: ico[e + 2],
      reserved: ico[e + 3],
      planes: ico.readUInt16LE(e + 4),
      bits: ico.readUInt16LE(e + 6),
      length: ico.readUInt32LE(e + 8),
      offset: ico.readUInt32LE(e + 12),
    };
    assert.deepEqual([entry.colours, entry.reserved, entry.planes, entry.bits], [0, 0, 1, 32], `entry ${i}`);
    assert.ok(entry.offset >= 6 + 16 * 7 && entry.offset + entry.length <= ico.length, `entry ${i} lies inside the file`);
    const png = readPng(ico.subarray(entry.offset, entry.offset + entry.length));
    assert.deepEqual([png.width, png.height], [entry.width, entry.height], `entry ${i} matches its PNG`);
    images.push(entry);
  }
  assert.deepEqual(
    images.map((e) => e.width),
    [16, 24, 32, 48, 64, 128, 256],
  );
  const byOffset = [...images].sort((a, b) => a.offset - b.offset);
  for (let i = 1; i < byOffset.length; i++) {
    assert.ok(byOffset[i - 1].offset + byOffset[i - 1].length <= byOffset[i].offset, 'images do not overlap');
  }
});

test('factory mark is a 64-unit square with rounded corners', () => {
  const svg = readAsset('plastic-icon.svg').toString('utf8');
  const root = /<svg\b[^>]*>/.exec(svg)?.[0] ?? '';
  assert.match(root, /viewBox="0 0 64 64"/);
  assert.match(root, /xmlns="http:\/\/www\.w3\.org\/2000\/svg"/);
  assert.match(svg, /<rect width="64" height="64" rx="14" ry="14"/);
});

test('re-encoding as RGB lays see-through pixels over the background', () => {
  // A 3 x 1 RGBA image: opaque red, half-covered white, fully clear green.
  const rgba = [255, 0, 0, 255, 255, 255, 255, 128, 0, 255, 0, 0];
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(3, 0);
  ihdr.writeUInt32BE(1, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), body.length + 4);
    return out;
  };
  const source = Buffer.concat([
    PNG_SIGNATURE,
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(Buffer.from([0, ...rgba]))),
    chunk('IEND', Buffer.alloc(0)),
  ]);

  const navy = [0x07, 0x12, 0x23];
  const result = encodeRgbPng(3, 1, flattenToRgb(decodePng(source), navy));
  const png = readPng(result);
  assert.equal(png.colourType, 2);
  assert.deepEqual([...decodePng(result).pixels], [255, 0, 0, 131, 137, 145, ...navy]);
});
