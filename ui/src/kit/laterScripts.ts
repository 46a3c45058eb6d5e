// Scripts the page preloads once its start-up is over. The build names them in a meta element
// (vite.config.ts) rather than as preload links: the engine reads and compiles linked scripts
// before the main script runs, on the way to the first frame.

export const LATER_SCRIPTS_META = "quenlow-later-scripts";

let preloaded = false;

/** Adds a module preload link for each script the page's meta element names; once per page. */
export function preloadLaterScripts(): void {
  if (preloaded) return;
  preloaded = true;
  const meta = document.querySelector(`meta[name="${LATER_SCRIPTS_META}"]`);
  for (const href of meta?.getAttribute("content")?.split(" ") ?? []) {
    if (!href) continue;
    const link = document.createElement("link");
    link.rel = "modulepreload";
    link.crossOrigin = "";
    link.href = href;
    document.head.append(link);
  }
}
