import { describe, expect, it } from "vitest";
import { EMBEDDED_ATTRIBUTION, MAP_ATTRIBUTION, mapStyle, tileServerUrl } from "./mapStyle";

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

  it("keeps the basemap's own order and credit for a full tile server", () => {
    const style = mapStyle("https://tiles.example.org");
    expect(style.sources.basemap).toMatchObject({ url: "pmtiles://https://tiles.example.org/planet.pmtiles", attribution: MAP_ATTRIBUTION });
    const order = ids(style);
    expect(order.slice(0, 2)).toEqual(["background", "earth"]);
    expect(order.indexOf("earth")).toBeLessThan(order.indexOf("water"));
  });
});
