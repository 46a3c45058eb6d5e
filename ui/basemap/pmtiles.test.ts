import { gunzipSync } from "node:zlib";
import { PMTiles, zxyToTileId, type Source } from "pmtiles";
import { describe, expect, it } from "vitest";
import { tileId, writeArchive } from "./pmtiles.ts";

/** The archive as the map reads it: byte ranges of one buffer. */
class BufferSource implements Source {
  constructor(private readonly bytes: Uint8Array) {}
  getKey() {
    return "memory";
  }
  async getBytes(offset: number, length: number) {
    const slice = this.bytes.slice(offset, offset + length);
    return { data: slice.buffer };
  }
}

const header = {
  minZoom: 0,
  maxZoom: 6,
  bounds: [-180, -85, 180, 85] as [number, number, number, number],
  center: [0, 20, 1] as [number, number, number],
  tileCompression: 1 as const,
  tileType: 1,
};

function allTiles(maxZoom: number, bytesFor: (z: number, x: number, y: number) => Uint8Array | null) {
  const tiles = new Map<string, Uint8Array>();
  for (let z = 0; z <= maxZoom; z++)
    for (let x = 0; x < 2 ** z; x++)
      for (let y = 0; y < 2 ** z; y++) {
        const data = bytesFor(z, x, y);
        if (data) tiles.set(`${z}/${x}/${y}`, data);
      }
  return tiles;
}

const text = (s: string) => new TextEncoder().encode(s);

describe("tile archive writer", () => {
  it("numbers tiles as the reader does", () => {
    for (const [z, x, y] of [[0, 0, 0], [1, 1, 0], [3, 5, 2], [6, 63, 0], [6, 17, 40], [12, 4000, 123]] as const)
      expect(tileId(z, x, y)).toBe(zxyToTileId(z, x, y));
  });

  it("reads back every tile, the header and the metadata", async () => {
    const tiles = allTiles(3, (z, x, y) => ((x + y) % 3 === 0 ? null : text(`tile ${z}/${x}/${y}`)));
    const archive = writeArchive(tiles, header, { name: "test", vector_layers: [{ id: "earth" }] });
    const reader = new PMTiles(new BufferSource(archive));
    const h = await reader.getHeader();
    expect([h.minZoom, h.maxZoom, h.tileType, h.numAddressedTiles, h.clustered]).toEqual([0, 6, 1, tiles.size, true]);
    expect([h.minLon, h.maxLat, h.centerZoom]).toEqual([-180, 85, 1]);
    expect(await reader.getMetadata()).toEqual({ name: "test", vector_layers: [{ id: "earth" }] });
    for (let z = 0; z <= 3; z++)
      for (let x = 0; x < 2 ** z; x++)
        for (let y = 0; y < 2 ** z; y++) {
          const got = await reader.getZxy(z, x, y);
          const want = tiles.get(`${z}/${x}/${y}`);
          expect(got ? new TextDecoder().decode(got.data) : null, `${z}/${x}/${y}`).toBe(want ? `tile ${z}/${x}/${y}` : null);
        }
    // Beyond the archive's zooms there is nothing: the map overzooms the deepest tiles.
    expect(await reader.getZxy(7, 0, 0)).toBeUndefined();
  });

  it("stores identical tiles once and splits a large directory into leaves", async () => {
    // Eight zooms of tiles, most of them the same sea tile, with enough distinct ones scattered
    // about that the directory outgrows the archive's first 16 KiB.
    const sea = text("sea");
    const scattered = (z: number, x: number, y: number) => (((x * 73856093) ^ (y * 19349663) ^ (z * 83492791)) >>> 0) % 5 < 2;
    const tiles = allTiles(7, (z, x, y) => (z >= 6 && scattered(z, x, y) ? text(`land ${z}/${x}/${y}`) : sea));
    const archive = writeArchive(tiles, { ...header, maxZoom: 7 }, {});
    const reader = new PMTiles(new BufferSource(archive));
    const h = await reader.getHeader();
    expect(h.leafDirectoryLength).toBeGreaterThan(0);
    expect(h.numTileContents).toBe(1 + [...tiles.values()].filter((t) => t !== sea).length);
    const view = new DataView(archive.buffer, archive.byteOffset);
    expect(Number(view.getBigUint64(8, true)) + Number(view.getBigUint64(16, true))).toBeLessThanOrEqual(16384);
    for (const key of [...tiles.keys()].filter((_, i) => i % 997 === 0)) {
      const [z, x, y] = key.split("/").map(Number) as [number, number, number];
      const got = await reader.getZxy(z, x, y);
      expect(new TextDecoder().decode(got!.data), key).toBe(new TextDecoder().decode(tiles.get(key)!));
    }
  });

  it("gives the same bytes for the same tiles", () => {
    const tiles = allTiles(2, (z, x, y) => text(`${z}${x}${y}`));
    const a = writeArchive(tiles, header, { name: "a" });
    const b = writeArchive(new Map([...tiles].reverse()), header, { name: "a" });
    expect(Buffer.from(a).equals(Buffer.from(b))).toBe(true);
    // The metadata is gzip-compressed JSON, as the header says.
    const view = new DataView(a.buffer, a.byteOffset);
    const at = Number(view.getBigUint64(24, true));
    const meta = a.slice(at, at + Number(view.getBigUint64(32, true)));
    expect(JSON.parse(gunzipSync(meta).toString())).toEqual({ name: "a" });
  });
});
