// The one map style of the interface (the memo detail's location map and the map view): the
// basemap's dark layers from the single-file tile archive on the tile server, in a fixed dark
// theme. The tile server is the application itself (a small world archive with its glyphs and
// sprite, made at build time), unless the build names another.

import { layers, namedFlavor, type Flavor } from "@protomaps/basemaps";
import type { LayerSpecification, StyleSpecification } from "maplibre-gl";
import { MAX_ZOOM as EMBEDDED_MAX_ZOOM } from "../../basemap/depth.ts";
import { accelerateWindow } from "../host/shell";

export const BASEMAP_SOURCE = "basemap";

export const MAP_ATTRIBUTION = '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors';

/** The credit of the embedded world archive: its shapes and its places. */
export const EMBEDDED_ATTRIBUTION =
  '&copy; <a href="https://www.naturalearthdata.com/">Natural Earth</a>, <a href="https://www.geonames.org/">GeoNames</a>';

const fill = (color: string, keys: readonly (keyof Flavor)[]) => Object.fromEntries(keys.map((k) => [k, color]));

/** The colours laid over the basemap's dark flavour. */
export const MAP_THEME: Partial<Flavor> = {
  ...fill("#212326", ["background", "earth"]),
  water: "#182230",
  ...fill("#202621", ["park_b", "wood_b", "scrub_b"]),
  buildings: "#282b2e",
  ...fill("#3a3d41", ["minor_service", "minor_a", "minor_b", "other", "railway"]),
  ...fill("#494c50", ["link", "major"]),
  highway: "#55585c",
  ...fill("#2a2d30", [
    "minor_service_casing",
    "minor_casing",
    "major_casing_early",
    "major_casing_late",
    "highway_casing_early",
    "highway_casing_late",
  ]),
  boundaries: "#52565a",
  country_label: "#f5f7f9",
  city_label: "#d0d3d6",
  ...fill("#9da0a4", ["state_label", "subplace_label", "roads_label_major", "roads_label_minor"]),
  ...fill("#212326", [
    "city_label_halo",
    "state_label_halo",
    "subplace_label_halo",
    "roads_label_major_halo",
    "roads_label_minor_halo",
  ]),
  ocean_label: "#777b7f",
};

/** The tile server a build names (VITE_TILE_SERVER_URL), without a trailing slash; null when none. */
export function configuredTileServer(): string | null {
  const configured = (import.meta.env?.VITE_TILE_SERVER_URL as string | undefined) ?? "";
  const url = configured.trim().replace(/\/+$/, "");
  return url ? url : null;
}

/** The application's own address, which serves the embedded world archive. */
export function embeddedTileServer(): string {
  return new URL("/", globalThis.location?.href ?? "http://localhost/").href.replace(/\/+$/, "");
}

/** The tile server the maps read from. */
export function tileServerUrl(): string {
  return configuredTileServer() ?? embeddedTileServer();
}

/** The shared style for a tile server. */
export function mapStyle(server: string = tileServerUrl()): StyleSpecification {
  const theme = { ...namedFlavor("dark"), ...MAP_THEME } as Flavor;
  const embedded = server === embeddedTileServer() && configuredTileServer() === null;
  const basemap = layers(BASEMAP_SOURCE, theme, { lang: "en" }).filter((layer) => layer.id !== "pois");
  return {
    version: 8,
    glyphs: `${server}/fonts/{fontstack}/{range}.pbf`,
    sprite: `${server}/sprites/v4/dark`,
    sources: {
      [BASEMAP_SOURCE]: {
        type: "vector",
        url: `pmtiles://${server}/planet.pmtiles`,
        attribution: embedded ? EMBEDDED_ATTRIBUTION : MAP_ATTRIBUTION,
        // The embedded archive ends at its depth; past it its deepest tiles are enlarged.
        ...(embedded ? { maxzoom: EMBEDDED_MAX_ZOOM } : {}),
      },
    },
    layers: embedded ? landOverSea(basemap) : basemap,
  };
}

/**
 * The embedded archive's sea is one polygon under the land (its land has the lakes as holes),
 * so there the land is drawn just above the sea's fills rather than below them.
 */
function landOverSea(list: LayerSpecification[]): LayerSpecification[] {
  const earth = list.find((l) => l.id === "earth");
  const lastWater = list.map((l) => l.id).lastIndexOf("water_river");
  if (!earth || lastWater < 0) return list;
  const rest = list.filter((l) => l !== earth);
  rest.splice(rest.findIndex((l) => l.id === "water_river") + 1, 0, earth);
  return rest;
}

let prepared: Promise<typeof import("maplibre-gl")> | null = null;

/**
 * The map library, made ready once per page: its worker script served from our own assets
 * (the library would look for it beside itself, which the bundle does not keep, and not at
 * all under the application's page scheme), the tile-archive reader registered under
 * "pmtiles", and the window switched to OpenGL compositing.
 */
export function loadMapLibrary(): Promise<typeof import("maplibre-gl")> {
  prepared ??= (async () => {
    const [lib, worker, { Protocol }] = await Promise.all([
      import("maplibre-gl"),
      import("maplibre-gl/dist/maplibre-gl-worker.mjs?url"),
      import("pmtiles"),
      import("maplibre-gl/dist/maplibre-gl.css"),
      // The maps draw with WebGL: the window composites with OpenGL before the first one.
      accelerateWindow(),
    ]);
    lib.setWorkerUrl(worker.default);
    lib.addProtocol("pmtiles", new Protocol().tile);
    return lib;
  })();
  prepared.catch(() => {
    prepared = null;
  });
  return prepared;
}
