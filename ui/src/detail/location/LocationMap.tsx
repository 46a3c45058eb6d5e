import { useEffect, useRef, useState } from "react";
import type { Map as MapLibreMap, Marker } from "maplibre-gl";
import { DETAIL } from "../texts";
import { BASEMAP_SOURCE, loadMapLibrary, mapStyle } from "../../kit/mapStyle";

/** Where the map should look; a new `token` makes it jump there (without `zoom`, it keeps its zoom). */
export interface MapView {
  lat: number;
  lng: number;
  zoom?: number;
  token: number;
}

export interface LocationMapProps {
  view: MapView;
  pin: { lat: number; lng: number } | null;
  /** A click on the map while editing. */
  onPick?: (lat: number, lng: number) => void;
}

const PIN_SVG =
  '<svg width="28" height="28" viewBox="0 0 24 24" fill="#3b82f6" stroke="#1e3a5f" stroke-width="1.5" stroke-linejoin="round" aria-hidden="true">' +
  '<path d="M12 22s-7.5-6.4-7.5-12.2a7.5 7.5 0 0 1 15 0C19.5 15.6 12 22 12 22z"/><circle cx="12" cy="9.8" r="2.6" fill="#1e3a5f" stroke="none"/></svg>';

function pinElement(): HTMLElement {
  const el = document.createElement("div");
  el.className = "node-detail__map-pin";
  el.innerHTML = PIN_SVG;
  return el;
}

/** The location's vector map (no attribution control), 280 px high. */
export function LocationMap({ view, pin, onPick }: LocationMapProps) {
  const container = useRef<HTMLDivElement>(null);
  const mapRef = useRef<MapLibreMap | null>(null);
  const markerRef = useRef<Marker | null>(null);
  const libRef = useRef<typeof import("maplibre-gl") | null>(null);
  const pickRef = useRef(onPick);
  pickRef.current = onPick;
  const [offline, setOffline] = useState(false);
  const [ready, setReady] = useState(false);
  const initial = useRef(view);

  useEffect(() => {
    let disposed = false;
    (async () => {
      try {
        const lib = await loadMapLibrary();
        if (disposed || !container.current) return;
        const map = new lib.Map({
          container: container.current,
          style: mapStyle(),
          center: [initial.current.lng, initial.current.lat],
          zoom: initial.current.zoom ?? 3,
          attributionControl: false,
          doubleClickZoom: true,
        });
        map.on("error", () => setOffline(true));
        map.on("sourcedata", (e) => {
          if (e.sourceId === BASEMAP_SOURCE && e.isSourceLoaded) setOffline(false);
        });
        map.on("click", (e) => pickRef.current?.(e.lngLat.lat, e.lngLat.lng));
        libRef.current = lib;
        mapRef.current = map;
        setReady(true);
      } catch {
        // No map renderer here (no WebGL): the section keeps its fields and says the map is off.
        if (!disposed) setOffline(true);
      }
    })();
    return () => {
      disposed = true;
      markerRef.current?.remove();
      markerRef.current = null;
      mapRef.current?.remove();
      mapRef.current = null;
    };
  }, []);

  useEffect(() => {
    const map = mapRef.current;
    if (!map || view.token === initial.current.token) return;
    map.jumpTo(view.zoom === undefined ? { center: [view.lng, view.lat] } : { center: [view.lng, view.lat], zoom: view.zoom });
  }, [view, ready]);

  // The marker follows the pin's coordinates, not each new object that carries them.
  const pinLat = pin?.lat;
  const pinLng = pin?.lng;
  useEffect(() => {
    const map = mapRef.current;
    const lib = libRef.current;
    if (!map || !lib) return;
    if (pinLat === undefined || pinLng === undefined) {
      markerRef.current?.remove();
      markerRef.current = null;
      return;
    }
    if (!markerRef.current) markerRef.current = new lib.Marker({ element: pinElement(), anchor: "bottom" }).setLngLat([pinLng, pinLat]).addTo(map);
    else markerRef.current.setLngLat([pinLng, pinLat]);
  }, [pinLat, pinLng, ready]);

  return (
    <div className={`node-detail__map${onPick ? " node-detail__map--editing" : ""}`} data-testid="location-map">
      <div ref={container} className="node-detail__map-canvas" />
      {offline && <div className="node-detail__map-offline">{DETAIL.mapOffline}</div>}
    </div>
  );
}
