// @vitest-environment happy-dom
// The label layer's bookkeeping with the library's text drawing stood in for (no canvas fonts
// here): what it draws, where its pictures go and what it uploads.
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { BufferImageSource, CanvasTextGenerator, TextStyle, UniformGroup } from "pixi.js";
import { ATLAS_PAGE_WIDTH } from "./labelAtlas";
import { LABEL_FLOATS, LabelLayer, type LabelItem } from "./labels";

/**
 * Every text comes out 4 texels wide per character and 6 high at resolution 1, every texel
 * (200, 100, 50, 128), on a canvas 64 × 8 or just its size.
 */
let drawnTexts: string[] = [];
let tightCanvas = false;

beforeEach(() => {
  drawnTexts = [];
  tightCanvas = false;
  vi.spyOn(CanvasTextGenerator, "getCanvasAndContext").mockImplementation(({ text, resolution = 1 }) => {
    drawnTexts.push(`${text}@${resolution}`);
    const width = 4 * text.length * resolution;
    const height = 6 * resolution;
    const context = {
      getImageData: (_x: number, _y: number, w: number, h: number) => ({
        data: Uint8ClampedArray.from({ length: w * h * 4 }, (_, i) => [200, 100, 50, 128][i % 4]),
      }),
    };
    const canvas = tightCanvas ? { width, height } : { width: 64, height: 8 };
    return { canvasAndContext: { canvas, context }, frame: { width, height } } as never;
  });
  vi.spyOn(CanvasTextGenerator, "returnCanvasAndContext").mockImplementation(() => {});
});

afterEach(() => vi.restoreAllMocks());

interface PageView {
  pixels: Uint8Array;
  source: BufferImageSource;
  data: Float32Array;
  count: number;
  buffer: { update: (size?: number) => void };
}

function layer() {
  const positions = new BufferImageSource({ resource: new Float32Array(8), width: 4, height: 1, format: "rg32float" });
  const l = new LabelLayer(new TextStyle({ fontSize: 11.5 }), new UniformGroup({}), () => positions);
  const pages = () => (l as unknown as { pages: PageView[] }).pages;
  /** Record r of page 0 as [memo, start, x, y, width, height, resolution, opacity]. */
  const record = (r: number) => Array.from(pages()[0].data.subarray(r * LABEL_FLOATS, (r + 1) * LABEL_FLOATS));
  return { l, pages, record };
}

const item = (memo: number, text: string, opacity = 1): LabelItem => ({ memo, text, start: -10 - memo, opacity });

test("draws each distinct text once however many memos and frames show it, and again at another resolution", () => {
  const { l, record } = layer();
  const items = [item(0, "alpha"), item(1, "beta"), item(2, "alpha", 0.25)];
  expect(l.draw(items, 1)).toBe(3);
  expect(l.draw(items, 1)).toBe(3);
  expect(drawnTexts).toEqual(["alpha@1", "beta@1"]);
  expect(record(0)).toEqual([0, -10, expect.any(Number), expect.any(Number), 20, 6, 1, 1]);
  // The third memo shows the first one's picture.
  expect(record(2).slice(2, 6)).toEqual(record(0).slice(2, 6));
  expect(record(2)[7]).toBe(0.25);
  l.draw(items, 2);
  expect(drawnTexts).toEqual(["alpha@1", "beta@1", "alpha@2", "beta@2"]);
  expect(record(0).slice(4, 7)).toEqual([40, 12, 2]);
});

test.each([
  // case, canvas just the text's size, padding right and below: repeated or empty
  ["on a larger canvas", false, false],
  ["on a canvas its own size", true, true],
])("copies a text's texels premultiplied %s, edges as its own texture had them, and uploads only its rows", (_, tight, repeated) => {
  const { l, pages, record } = layer();
  l.draw([item(0, "ab")], 1);
  const page = pages()[0];
  const update = vi.spyOn(page.source, "update");
  tightCanvas = tight;
  l.draw([item(0, "ab"), item(1, "cd")], 1);
  const [, , x, y, w, h] = record(1);
  const at = (px: number, py: number) => Array.from(page.pixels.subarray((py * ATLAS_PAGE_WIDTH + px) * 4, (py * ATLAS_PAGE_WIDTH + px) * 4 + 4));
  const texel = [100, 50, 25, 128];
  const empty = [0, 0, 0, 0];
  expect(at(x, y)).toEqual(texel);
  expect(at(x + w - 1, y + h - 1)).toEqual(texel);
  // Left and above, a texture's edge is clamped; right and below, the canvas goes on empty unless it ends there.
  expect(at(x - 1, y - 1)).toEqual(texel);
  expect(at(x - 1, y + 2)).toEqual(texel);
  expect(at(x + w, y + 2)).toEqual(repeated ? texel : empty);
  expect(at(x + 2, y + h)).toEqual(repeated ? texel : empty);
  expect(at(x + w + 1, y + 2)).toEqual(empty);
  expect(update).toHaveBeenCalledTimes(1);
  const [from, to] = update.mock.calls[0] as [number, number];
  expect(from).toBeLessThanOrEqual((y - 1) * ATLAS_PAGE_WIDTH);
  expect(to).toBeGreaterThanOrEqual((y + h + 1) * ATLAS_PAGE_WIDTH);
  expect(to - from).toBeLessThanOrEqual((h + 2) * ATLAS_PAGE_WIDTH);
  // Nothing new: nothing goes up.
  l.draw([item(0, "ab"), item(1, "cd")], 1);
  expect(update).toHaveBeenCalledTimes(1);
});

test("uploads the labels' records only when they change", () => {
  const { l, pages } = layer();
  const items = [item(0, "alpha"), item(1, "beta")];
  l.draw(items, 1);
  const page = pages()[0];
  const upload = vi.spyOn(page.buffer, "update");
  l.draw(items, 1);
  expect(upload).not.toHaveBeenCalled();
  l.draw([item(0, "alpha"), item(1, "beta", 0.25)], 1);
  expect(upload).toHaveBeenCalledTimes(1);
  l.draw([item(1, "beta", 0.25)], 1);
  expect(upload).toHaveBeenCalledTimes(2);
  expect(page.count).toBe(1);
});
