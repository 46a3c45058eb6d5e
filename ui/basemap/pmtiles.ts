// A writer of single-file tile archives (PMTiles version 3): tiles addressed by their place on
// a Hilbert curve, identical tiles stored once, the directory gzip-compressed and split into
// leaf directories when the root would not fit in the archive's first 16 KiB.

import { gzipSync } from "node:zlib";
import { concat } from "./bytes.ts";

export interface ArchiveHeader {
  minZoom: number;
  maxZoom: number;
  /** [west, south, east, north] in degrees. */
  bounds: [number, number, number, number];
  center: [number, number, number]; // longitude, latitude, zoom
  /** 1 none, 2 gzip: how each tile's bytes are stored. */
  tileCompression: 1 | 2;
  /** 1 vector tiles, 2 PNG, ... */
  tileType: number;
}

interface Entry {
  tileId: number;
  offset: number;
  length: number;
  runLength: number;
}

const HEADER_SIZE = 127;
const ROOT_LIMIT = 16384 - HEADER_SIZE;

/** The tile's number: all tiles of the lower zooms, then its distance along the zoom's Hilbert curve. */
export function tileId(z: number, x: number, y: number): number {
  let before = 0;
  for (let i = 0; i < z; i++) before += 4 ** i;
  const n = 2 ** z;
  let d = 0;
  let tx = x;
  let ty = y;
  for (let s = n / 2; s >= 1; s /= 2) {
    const rx = (tx & s) > 0 ? 1 : 0;
    const ry = (ty & s) > 0 ? 1 : 0;
    d += s * s * ((3 * rx) ^ ry);
    if (ry === 0) {
      if (rx === 1) {
        tx = s - 1 - tx;
        ty = s - 1 - ty;
      }
      [tx, ty] = [ty, tx];
    }
  }
  return before + d;
}

class Bytes {
  private parts: number[] = [];
  varint(value: number) {
    let v = value;
    while (v >= 0x80) {
      this.parts.push((v % 0x80) | 0x80);
      v = Math.floor(v / 0x80);
    }
    this.parts.push(v);
  }
  done(): Uint8Array {
    return Uint8Array.from(this.parts);
  }
}

function serializeDirectory(entries: Entry[]): Uint8Array {
  const out = new Bytes();
  out.varint(entries.length);
  let last = 0;
  for (const e of entries) {
    out.varint(e.tileId - last);
    last = e.tileId;
  }
  for (const e of entries) out.varint(e.runLength);
  for (const e of entries) out.varint(e.length);
  entries.forEach((e, i) => {
    const prev = entries[i - 1];
    // 0 says "right after the previous entry's bytes"; anything else is offset + 1.
    out.varint(i > 0 && prev && e.offset === prev.offset + prev.length ? 0 : e.offset + 1);
  });
  return gzipSync(out.done(), { level: 9 });
}

/** The root directory, and the leaf directories (one blob) when the root alone is too large. */
function buildDirectories(entries: Entry[]): { root: Uint8Array; leaves: Uint8Array } {
  const whole = serializeDirectory(entries);
  if (whole.length <= ROOT_LIMIT) return { root: whole, leaves: new Uint8Array(0) };
  for (let leafSize = 4096; ; leafSize *= 2) {
    const rootEntries: Entry[] = [];
    const blobs: Uint8Array[] = [];
    let offset = 0;
    for (let i = 0; i < entries.length; i += leafSize) {
      const leaf = serializeDirectory(entries.slice(i, i + leafSize));
      rootEntries.push({ tileId: entries[i]!.tileId, offset, length: leaf.length, runLength: 0 });
      blobs.push(leaf);
      offset += leaf.length;
    }
    const root = serializeDirectory(rootEntries);
    if (root.length <= ROOT_LIMIT) return { root, leaves: concat(blobs) };
  }
}

function writeHeader(h: ArchiveHeader, f: Record<string, number>): Uint8Array {
  const buf = new Uint8Array(HEADER_SIZE);
  const view = new DataView(buf.buffer);
  buf.set(new TextEncoder().encode("PMTiles"), 0);
  buf[7] = 3;
  const u64 = (at: number, v: number) => view.setBigUint64(at, BigInt(v), true);
  u64(8, f.rootOffset!);
  u64(16, f.rootLength!);
  u64(24, f.metadataOffset!);
  u64(32, f.metadataLength!);
  u64(40, f.leavesOffset!);
  u64(48, f.leavesLength!);
  u64(56, f.dataOffset!);
  u64(64, f.dataLength!);
  u64(72, f.addressed!);
  u64(80, f.entries!);
  u64(88, f.contents!);
  buf[96] = 1; // clustered: tile data in tile-number order
  buf[97] = 2; // directories and metadata gzip-compressed
  buf[98] = h.tileCompression;
  buf[99] = h.tileType;
  buf[100] = h.minZoom;
  buf[101] = h.maxZoom;
  const e7 = (at: number, deg: number) => view.setInt32(at, Math.round(deg * 1e7), true);
  e7(102, h.bounds[0]);
  e7(106, h.bounds[1]);
  e7(110, h.bounds[2]);
  e7(114, h.bounds[3]);
  buf[118] = h.center[2];
  e7(119, h.center[0]);
  e7(123, h.center[1]);
  return buf;
}

/**
 * The archive of the given tiles (keyed "z/x/y", bytes as they are to be stored) with the
 * metadata JSON. The same input always gives the same bytes.
 */
export function writeArchive(tiles: Map<string, Uint8Array>, header: ArchiveHeader, metadata: object): Uint8Array {
  const sorted = [...tiles.entries()]
    .map(([key, data]) => {
      const [z, x, y] = key.split("/").map(Number) as [number, number, number];
      return { id: tileId(z, x, y), data };
    })
    .sort((a, b) => a.id - b.id);

  const seen = new Map<string, { offset: number; length: number }>();
  const blobs: Uint8Array[] = [];
  const entries: Entry[] = [];
  let dataLength = 0;
  for (const { id, data } of sorted) {
    const key = Buffer.from(data).toString("base64");
    let place = seen.get(key);
    if (!place) {
      place = { offset: dataLength, length: data.length };
      seen.set(key, place);
      blobs.push(data);
      dataLength += data.length;
    }
    const last = entries[entries.length - 1];
    // A run: the next tile number with the very same bytes.
    if (last && last.offset === place.offset && last.tileId + last.runLength === id) last.runLength++;
    else entries.push({ tileId: id, offset: place.offset, length: place.length, runLength: 1 });
  }

  const { root, leaves } = buildDirectories(entries);
  const meta = gzipSync(new TextEncoder().encode(JSON.stringify(metadata)), { level: 9 });
  const rootOffset = HEADER_SIZE;
  const metadataOffset = rootOffset + root.length;
  const leavesOffset = metadataOffset + meta.length;
  const dataOffset = leavesOffset + leaves.length;
  const head = writeHeader(header, {
    rootOffset,
    rootLength: root.length,
    metadataOffset,
    metadataLength: meta.length,
    leavesOffset,
    leavesLength: leaves.length,
    dataOffset,
    dataLength,
    addressed: sorted.length,
    entries: entries.length,
    contents: blobs.length,
  });
  return concat([head, root, meta, leaves, ...blobs]);
}
