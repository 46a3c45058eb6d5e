import { describe, expect, it, vi } from "vitest";
import { MAX_ZOOM } from "../../basemap/depth.ts";
import { EMBEDDED_ATTRIBUTION, MAP_ATTRIBUTION, loadMapLibrary, mapStyle, tileServerUrl } from "./mapStyle";

// The window's switch to OpenGL compositing, answered when the test says; the library's
// modules as stand-ins.
const gpu = vi.hoisted(() => ({ answer: () => {}, asked: 0 }));
vi.mock("../host/shell", () => ({
  accelerateWindow: () => {
    gpu.asked += 1;
    return new Promise<void>((resolve) => (gpu.answer = resolve));
  },
}));
vi.mock("maplibre-gl", () => ({ setWorkerUrl: () => {}, addProtocol: () => {} }));
vi.mock("maplibre-gl/dist/maplibre-gl-worker.mjs?url", () => ({ default: "/assets/map-worker.js" }));
vi.mock("maplibre-gl/dist/maplibre-gl.css", () => ({}));
vi.mock("pmtiles", () => ({ Protocol: class { tile = () => {}; } }));

const ids = (style: ReturnType<typeof mapStyle>) => style.layers.map((l) => l.id);

describe("map style", () => {
  it("reads the application's own tile server when the build names none", () => {
    const server = tileServerUrl();
    const style = mapStyle();
    expect(style.glyphs).toBe(`${server}/fonts/{fontstack}/{range}.pbf`);
    expect(style.sprite).toBe(`${server}/sprites/v4/dark`);
    expect(style.sources.basemap).toMatchObject({ url: `pmtiles://${server}/planet.pmtiles`, attribution: EMBEDDED_ATTRIBUTION });
    // Its sea is one polygon under the land: the land comes right after the sea's fills.
    const order = ids(style);
    expect(order.indexOf("earth")).toBe(order.indexOf("water_river") + 1);
    expect(order).not.toContain("pois");
  });

  it("overzooms the embedded archive's deepest tiles, and its land, sea, borders and names draw at city zooms", () => {
    const style = mapStyle();
    expect(style.sources.basemap).toMatchObject({ maxzoom: MAX_ZOOM });
    // The layers the embedded archive's features feed.
    const held = ["earth", "water", "boundaries_country", "water_label_ocean", "places_country", "places_locality"];
    const layers = style.layers.filter((l) => held.includes(l.id));
    expect(layers.map((l) => l.id).sort()).toEqual([...held].sort());
    for (const layer of layers) {
      expect(layer.minzoom ?? 0, layer.id).toBeLessThanOrEqual(7);
      expect(layer.maxzoom ?? 24, layer.id).toBeGreaterThan(15);
    }
  });

  it("keeps the basemap's own order and credit for a full tile server", () => {
    const style = mapStyle("https://tiles.example.org");
    expect(style.sources.basemap).toMatchObject({ url: "pmtiles://https://tiles.example.org/planet.pmtiles", attribution: MAP_ATTRIBUTION });
    const order = ids(style);
    expect(order.slice(0, 2)).toEqual(["background", "earth"]);
    expect(order.indexOf("earth")).toBeLessThan(order.indexOf("water"));
    // Its own archive says how deep it goes.
    expect(style.sources.basemap).not.toHaveProperty("maxzoom");
  });
});

it("hands the maps their library only once the window composites with OpenGL", async () => {
  let loaded = false;
  const lib = loadMapLibrary().then((l) => ((loaded = true), l));
  await new Promise((r) => setTimeout(r, 50));
  expect(gpu.asked).toBe(1);
  expect(loaded).toBe(false);
  gpu.answer();
  expect(await lib).toHaveProperty("setWorkerUrl");
});
