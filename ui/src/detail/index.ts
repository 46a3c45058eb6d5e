// The memo detail and the pieces other features reuse: the calendar and the map style.
export { MemoDetail } from "./MemoDetail";
export * from "./calendar";
export { mapStyle, tileServerUrl, loadMapLibrary, MAP_THEME, BASEMAP_SOURCE, MAP_ATTRIBUTION, EMBEDDED_ATTRIBUTION } from "./location/mapStyle";
