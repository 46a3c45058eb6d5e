import { invoke } from "../ipc";

/** Shows and focuses the main window; failures are ignored (the window may already be up). */
export async function showMainWindow(): Promise<void> {
  try {
    await invoke("plugin:window|show", { label: "main" });
  } catch {
    // Nothing to tell the user: the page is running either way.
  }
  try {
    await invoke("plugin:window|set_focus", { label: "main" });
  } catch {
    // As above.
  }
}

/** Lets the window system move the window while the pointer drags the title bar. */
export function startWindowDrag(label: string): void {
  invoke("plugin:window|start_dragging", { label }).catch(() => {});
}
