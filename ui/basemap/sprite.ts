// The dark sprite: the icons the kept basemap layers ask for ("townspot" and "capital", the
// city markers), drawn here and packed into one PNG sheet with its index, at 1x and 2x.

import { deflateSync } from "node:zlib";
import { concat } from "./bytes.ts";

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(data: Uint8Array): number {
  let c = 0xffffffff;
  for (const b of data) c = CRC_TABLE[(c ^ b) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Uint8Array): Uint8Array {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  out.set(new TextEncoder().encode(type), 4);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

/** An 8-bit RGBA PNG of the pixels (rows top to bottom). */
export function encodePng(width: number, height: number, rgba: Uint8Array): Uint8Array {
  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  header.set([8, 6, 0, 0, 0], 8);
  const raw = new Uint8Array(height * (width * 4 + 1));
  for (let y = 0; y < height; y++) raw.set(rgba.subarray(y * width * 4, (y + 1) * width * 4), y * (width * 4 + 1) + 1);
  const parts = [
    Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", new Uint8Array(0)),
  ];
  return concat(parts);
}

type Rgb = [number, number, number];

interface Ring {
  /** Outer radius in icon pixels at 1x. */
  radius: number;
  color: Rgb;
}

interface Icon {
  name: string;
  size: number;
  /** Discs drawn from the outside in. */
  rings: Ring[];
}

const ICONS: Icon[] = [
  {
    name: "townspot",
    size: 10,
    rings: [
      { radius: 4, color: [0x21, 0x23, 0x26] },
      { radius: 2.6, color: [0xd0, 0xd3, 0xd6] },
    ],
  },
  {
    name: "capital",
    size: 14,
    rings: [
      { radius: 6, color: [0xd0, 0xd3, 0xd6] },
      { radius: 4.6, color: [0x21, 0x23, 0x26] },
      { radius: 2.6, color: [0xf5, 0xf7, 0xf9] },
    ],
  },
];

/** The sheet's PNG and index at a pixel ratio, the icons side by side. */
export function sprite(ratio: 1 | 2): { png: Uint8Array; index: Record<string, object> } {
  const width = ICONS.reduce((n, i) => n + i.size * ratio, 0);
  const height = Math.max(...ICONS.map((i) => i.size * ratio));
  const rgba = new Uint8Array(width * height * 4);
  const index: Record<string, object> = {};
  let x0 = 0;
  for (const icon of ICONS) {
    const size = icon.size * ratio;
    const c = size / 2;
    for (let y = 0; y < size; y++) {
      for (let x = 0; x < size; x++) {
        const r = Math.hypot(x + 0.5 - c, y + 0.5 - c);
        let color: Rgb = [0, 0, 0];
        let alpha = 0;
        for (const ring of icon.rings) {
          // Coverage of this disc at the pixel, antialiased over one pixel.
          const cover = Math.min(1, Math.max(0, ring.radius * ratio - r + 0.5));
          if (cover <= 0) continue;
          color = alpha === 0 ? ring.color : (color.map((v, k) => v * (1 - cover) + ring.color[k]! * cover) as Rgb);
          alpha = alpha + (1 - alpha) * cover;
        }
        const at = (y * width + x0 + x) * 4;
        rgba.set([Math.round(color[0]), Math.round(color[1]), Math.round(color[2]), Math.round(alpha * 255)], at);
      }
    }
    index[icon.name] = { x: x0, y: 0, width: size, height: size, pixelRatio: ratio };
    x0 += size;
  }
  return { png: encodePng(width, height, rgba), index };
}
