// The map view (block `node-map`): every shown memo with a place as a point on the dark map,
// nearby points clustered, and the preview card of the chosen memo.

import { useEffect, useMemo, useRef, useState } from "react";
import type { GeoJSONSource, Map as MapLibreMap, MapMouseEvent } from "maplibre-gl";
import { BASEMAP_SOURCE, loadMapLibrary, mapStyle } from "../../../kit/mapStyle";
import { PreviewCard } from "../preview/PreviewCard";
import type { MemoViewProps } from "../viewProps";
import { VIEW_TEXTS } from "../viewTexts";
import { MAP_VIEW, POINTS_SOURCE, boundsOf, highlightFilter, memoPoints, pointLayers } from "./mapModel";
import "./map-view.css";

const PICKABLE = ["memo-clusters", "memo-unclustered"];

type MapElement = HTMLDivElement & { quenlowMap?: MapLibreMap };

export function MapView(props: MemoViewProps) {
  const { rows, edges, onHighlightChange } = props;
  const container = useRef<HTMLDivElement>(null);
  const mapRef = useRef<MapLibreMap | null>(null);
  const [layersReady, setLayersReady] = useState(false);
  const [offline, setOffline] = useState(false);
  const [chosenId, setChosenId] = useState<string | null>(null);
  const shown = useMemo(() => new Map(rows.map((r) => [r.node.id, r])), [rows]);
  const points = useMemo(() => memoPoints(rows), [rows]);
  const openRef = useRef(props.onOpen);
  openRef.current = props.onOpen;

  useEffect(() => {
    let disposed = false;
    (async () => {
      try {
        const lib = await loadMapLibrary();
        if (disposed || !container.current) return;
        const style = mapStyle();
        const map = new lib.Map({
          container: container.current,
          style,
          center: MAP_VIEW.center,
          zoom: MAP_VIEW.zoom,
          attributionControl: { compact: true },
          doubleClickZoom: false,
        });
        mapRef.current = map;
        // The live map on its element, for checks of what it draws (read-only use).
        (container.current as MapElement).quenlowMap = map;
        map.addControl(new lib.NavigationControl({ showCompass: false }), "top-left");
        map.on("error", () => setOffline(true));
        map.on("sourcedata", (e) => {
          if (e.sourceId === BASEMAP_SOURCE && e.isSourceLoaded) setOffline(false);
        });
        map.on("load", () => {
          map.addSource(POINTS_SOURCE, {
            type: "geojson",
            data: { type: "FeatureCollection", features: [] },
            cluster: true,
            clusterRadius: MAP_VIEW.clusterRadius,
            clusterMaxZoom: MAP_VIEW.clusterMaxZoom,
          });
          for (const layer of pointLayers(null, style.glyphs !== undefined)) map.addLayer(layer);
          for (const id of PICKABLE) {
            map.on("mouseenter", id, () => (map.getCanvas().style.cursor = "pointer"));
            map.on("mouseleave", id, () => (map.getCanvas().style.cursor = ""));
          }
          setLayersReady(true);
        });
        map.on("click", (e: MapMouseEvent) => {
          const hit = map.queryRenderedFeatures(e.point, { layers: PICKABLE })[0];
          if (!hit) return setChosenId(null);
          const p = hit.properties as Record<string, unknown>;
          if (hit.layer.id === "memo-clusters") {
            const source = map.getSource(POINTS_SOURCE) as GeoJSONSource;
            const center = (hit.geometry as GeoJSON.Point).coordinates as [number, number];
            source.getClusterExpansionZoom(Number(p.cluster_id)).then(
              (zoom) => map.easeTo({ center, zoom }),
              () => undefined,
            );
          } else setChosenId(String(p.id));
        });
        map.on("dblclick", (e: MapMouseEvent) => {
          const hit = map.queryRenderedFeatures(e.point, { layers: ["memo-unclustered"] })[0];
          if (hit) openRef.current(String((hit.properties as Record<string, unknown>).id));
        });
      } catch (error) {
        // No map renderer here (no WebGL): the view says the map is off.
        console.error("[map-view] map failed", error);
        if (!disposed) setOffline(true);
      }
    })();
    return () => {
      disposed = true;
      mapRef.current?.remove();
      mapRef.current = null;
    };
  }, []);

  // New points replace the source's data and refit the map to them.
  useEffect(() => {
    const map = mapRef.current;
    if (!map || !layersReady) return;
    (map.getSource(POINTS_SOURCE) as GeoJSONSource | undefined)?.setData(points);
    const bounds = boundsOf(points);
    if (bounds) map.fitBounds(bounds, { padding: MAP_VIEW.fitPadding, maxZoom: MAP_VIEW.fitMaxZoom, animate: false });
  }, [points, layersReady]);

  useEffect(() => {
    const map = mapRef.current;
    if (map && layersReady) map.setFilter("memo-unclustered-highlight", highlightFilter(chosenId));
  }, [chosenId, layersReady]);

  useEffect(() => {
    if (chosenId && !shown.has(chosenId)) setChosenId(null);
  }, [shown, chosenId]);
  const report = useRef(onHighlightChange);
  report.current = onHighlightChange;
  useEffect(() => report.current(chosenId), [chosenId]);
  useEffect(() => () => report.current(null), []);

  const chosen = chosenId ? (shown.get(chosenId) ?? null) : null;
  const count = points.features.length;
  const clear = () => setChosenId(null);

  return (
    <div className="node-map" data-testid="map-view" data-layers={layersReady ? "ready" : "pending"}>
      <div ref={container} className="node-map__canvas" />
      {offline ? (
        <div className="node-map__overlay node-map__overlay--offline" data-testid="map-offline" role="status">
          {VIEW_TEXTS.mapOffline}
        </div>
      ) : count === 0 ? (
        <div className="node-map__overlay" data-testid="map-empty">
          {VIEW_TEXTS.mapEmpty}
        </div>
      ) : (
        <div className="node-map__badge" data-testid="map-count">
          {VIEW_TEXTS.placesMapped(count)}
        </div>
      )}
      {chosen && (
        <PreviewCard
          row={chosen}
          shown={shown}
          edges={edges}
          focusNodeId={props.focusNodeId}
          onOpen={props.onOpen}
          onClose={clear}
          onFocus={props.onFocus && ((id) => props.onFocus!(id))}
          onExpand={null}
          onHide={props.onHide && ((id) => (clear(), props.onHide!(id)))}
          onDelete={(id) => (clear(), props.onDelete(id))}
        />
      )}
    </div>
  );
}
