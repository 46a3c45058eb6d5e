import { describe, expect, it } from "vitest";
import { ATLAS_PAD, AtlasPacker, type AtlasSlot } from "./labelAtlas";

/** Padded rectangles of two slots on one page overlap. */
const overlap = (a: AtlasSlot, b: AtlasSlot) =>
  a.page === b.page &&
  a.x - ATLAS_PAD < b.x + b.width + ATLAS_PAD &&
  b.x - ATLAS_PAD < a.x + a.width + ATLAS_PAD &&
  a.y - ATLAS_PAD < b.y + b.height + ATLAS_PAD &&
  b.y - ATLAS_PAD < a.y + a.height + ATLAS_PAD;

describe("label atlas places", () => {
  it("every picture apart from the others, inside its page, with one row of padding around it", () => {
    const packer = new AtlasPacker(256, 64, 3);
    const slots: AtlasSlot[] = [];
    // Two heights, as at two text resolutions: pictures of 40 to 90 texels, then taller ones.
    for (let i = 0; i < 20; i++) slots.push(packer.place(`a${i}`, 40 + (i % 3) * 25, 14, 1)!);
    for (let i = 0; i < 6; i++) slots.push(packer.place(`b${i}`, 60, 28, 1)!);
    expect(slots.every(Boolean)).toBe(true);
    for (const s of slots) {
      expect(s.x).toBeGreaterThanOrEqual(ATLAS_PAD);
      expect(s.y).toBeGreaterThanOrEqual(ATLAS_PAD);
      expect(s.x + s.width + ATLAS_PAD).toBeLessThanOrEqual(256);
      expect(s.y + s.height + ATLAS_PAD).toBeLessThanOrEqual(64);
    }
    for (let i = 0; i < slots.length; i++) for (let j = i + 1; j < slots.length; j++) expect(overlap(slots[i], slots[j])).toBe(false);
    expect(packer.pages).toBe(3);
  });

  it("a picture once, answering the same place each time it is used", () => {
    const packer = new AtlasPacker(256, 64, 1);
    const first = packer.place("x", 50, 14, 1)!;
    expect(packer.use("x", 2)).toEqual(first);
    expect(packer.use("y", 2)).toBeUndefined();
    expect(packer.size).toBe(1);
  });
});

describe("label atlas, full", () => {
  // One page of two shelves, each with room for two pictures of 60.
  const full = () => {
    const packer = new AtlasPacker(124, 32, 1);
    for (const [key, frame] of [["a", 1], ["b", 2], ["c", 3], ["d", 4]] as const) expect(packer.place(key, 60, 14, frame)).not.toBeNull();
    return packer;
  };

  it.each([
    // case, pictures used in the new frame before the new one comes, the one given up
    ["gives up the least recently used", [], "a"],
    ["keeps what was used lately, giving up the next oldest", ["a"], "b"],
    ["gives up only what this frame does not use", ["a", "b", "c"], "d"],
  ])("%s", (_, used, lost) => {
    const packer = full();
    for (const key of used) packer.use(key, 5);
    const slot = packer.place("new", 60, 14, 5);
    expect(slot).not.toBeNull();
    for (const key of ["a", "b", "c", "d"]) expect(packer.use(key, 5) === undefined).toBe(key === lost);
  });

  it("places nothing when every picture is in use this frame", () => {
    const packer = full();
    for (const key of ["a", "b", "c", "d"]) packer.use(key, 5);
    expect(packer.place("new", 10, 14, 5)).toBeNull();
    expect(packer.size).toBe(4);
  });

  it("joins the room of pictures given up, so a wider one fits where two were", () => {
    const packer = full();
    // 122 texels wide: only a whole emptied shelf holds it; a and b go, c and d stay.
    const wide = packer.place("wide", 120, 14, 5)!;
    expect(wide).toMatchObject({ x: ATLAS_PAD, y: ATLAS_PAD });
    expect(packer.use("c", 5)).toBeDefined();
    expect(packer.use("d", 5)).toBeDefined();
  });

  it("gives the rows of emptied shelves to pictures of another height", () => {
    // Two shelves of 16 rows fill the page; a picture of 30 rows needs both.
    const packer = full();
    for (const key of ["c", "d"]) packer.use(key, 5);
    expect(packer.place("tall", 60, 28, 5)).toBeNull();
    expect(packer.place("tall", 60, 28, 6)).toMatchObject({ page: 0, x: ATLAS_PAD, y: ATLAS_PAD });
    // A low picture does not take a tall shelf's rows, and none are left under it.
    expect(packer.place("low", 60, 14, 6)).toBeNull();
  });
});
