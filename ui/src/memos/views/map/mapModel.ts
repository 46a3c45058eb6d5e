// The map view's model: one point per located memo, the bounds to fit, and the clustered
// source's layers in their drawing order.

import type { FeatureCollection, Point } from "geojson";
import type { LayerSpecification } from "maplibre-gl";
import type { MemoRow } from "../../memoRow";

export const POINTS_SOURCE = "memo-points";
export const POINT_COLOR = "#6366f1";
/** The highlight's filter while nothing is chosen: an id no memo has. */
export const NO_CHOICE = "__none__";

export const MAP_VIEW = {
  center: [0, 20] as [number, number],
  zoom: 1.2,
  clusterRadius: 50,
  clusterMaxZoom: 14,
  fitPadding: 40,
  fitMaxZoom: 12,
} as const;

export interface PointProps {
  id: string;
  color: string;
}

const located = (v: number | null | undefined): v is number => typeof v === "number" && Number.isFinite(v);

/** One point per memo with both a latitude and a longitude, in its first tag's colour. */
export function memoPoints(rows: readonly MemoRow[]): FeatureCollection<Point, PointProps> {
  const features = [];
  for (const row of rows) {
    const { locationLat: lat, locationLng: lng, id } = row.node;
    if (!located(lat) || !located(lng)) continue;
    features.push({
      type: "Feature" as const,
      geometry: { type: "Point" as const, coordinates: [lng, lat] },
      properties: { id, color: row.tags[0]?.colorHex ?? POINT_COLOR },
    });
  }
  return { type: "FeatureCollection", features };
}

/** [[west, south], [east, north]] of the points, or null when there are none. */
export function boundsOf(points: FeatureCollection<Point, PointProps>): [[number, number], [number, number]] | null {
  if (points.features.length === 0) return null;
  let w = Infinity;
  let s = Infinity;
  let e = -Infinity;
  let n = -Infinity;
  for (const f of points.features) {
    const [lng, lat] = f.geometry.coordinates;
    w = Math.min(w, lng);
    e = Math.max(e, lng);
    s = Math.min(s, lat);
    n = Math.max(n, lat);
  }
  return [
    [w, s],
    [e, n],
  ];
}

const RING = "rgba(255, 255, 255, 0.6)";

/** The four layers over the basemap; the count layer needs the style's glyphs. */
export function pointLayers(chosenId: string | null, withGlyphs: boolean): LayerSpecification[] {
  const layers: LayerSpecification[] = [
    {
      id: "memo-clusters",
      type: "circle",
      source: POINTS_SOURCE,
      filter: ["has", "point_count"],
      paint: {
        "circle-color": POINT_COLOR,
        "circle-opacity": 0.85,
        "circle-radius": ["step", ["get", "point_count"], 16, 10, 22, 50, 28],
        "circle-stroke-width": 2,
        "circle-stroke-color": RING,
      },
    },
  ];
  if (withGlyphs)
    layers.push({
      id: "memo-cluster-count",
      type: "symbol",
      source: POINTS_SOURCE,
      filter: ["has", "point_count"],
      layout: { "text-field": ["get", "point_count_abbreviated"], "text-font": ["Noto Sans Regular"], "text-size": 13 },
      paint: { "text-color": "#ffffff" },
    });
  layers.push(
    {
      id: "memo-unclustered-highlight",
      type: "circle",
      source: POINTS_SOURCE,
      filter: highlightFilter(chosenId),
      paint: {
        "circle-radius": 12,
        "circle-color": "rgba(0, 0, 0, 0)",
        "circle-stroke-width": 4,
        "circle-stroke-color": "rgba(255, 255, 255, 0.55)",
      },
    },
    {
      id: "memo-unclustered",
      type: "circle",
      source: POINTS_SOURCE,
      filter: ["!", ["has", "point_count"]],
      paint: {
        "circle-radius": 8,
        "circle-color": ["get", "color"],
        "circle-stroke-width": 2,
        "circle-stroke-color": RING,
      },
    },
  );
  return layers;
}

export function highlightFilter(chosenId: string | null): ["all", ["!", ["has", "point_count"]], ["==", ["get", "id"], string]] {
  return ["all", ["!", ["has", "point_count"]], ["==", ["get", "id"], chosenId ?? NO_CHOICE]];
}
