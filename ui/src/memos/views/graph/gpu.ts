// The GPU pieces of the graph view, loaded only when the graph is first shown. The page
// forbids eval; this module of the library lets it run without.

import "pixi.js/unsafe-eval";
export { Application } from "pixi.js";
export { GraphRenderer } from "../../../graph/renderer";
