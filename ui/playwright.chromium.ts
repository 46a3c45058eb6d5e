// The Chromium every Playwright run here starts: Debian's, headless, nothing reaching out on
// its own. A plain module with no imports, so the benchmarks' configs outside this folder
// (which has the node_modules) can import it too.
const FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

// WebGL (the graph, the map) through the software renderer.
const WEBGL_FLAGS = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader"];

export function chromiumLaunch({ webgl = false }: { webgl?: boolean } = {}) {
  return {
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: webgl ? [...FLAGS, ...WEBGL_FLAGS] : FLAGS,
  };
}
