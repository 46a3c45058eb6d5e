import { countNodes, newestNode } from "../services/node.service";
import type { LastCapture } from "../app/frameState";

export interface SidebarFigures {
  memoCount: number;
  lastCapture: LastCapture | null;
}

/** The number of visible memos and the one created last. */
export async function readSidebarFigures(): Promise<SidebarFigures> {
  const [memoCount, last] = await Promise.all([countNodes({ includeHidden: false }), newestNode({ includeHidden: false })]);
  return { memoCount, lastCapture: last ? { name: last.name, createdAt: last.createdAt } : null };
}

/** The sidebar's short form of a name: at most 18 characters, the last one "…" when cut. */
export function shortMemoName(name: string, limit = 18): string {
  const chars = [...name];
  if (chars.length <= limit) return name;
  return chars.slice(0, limit - 1).join("") + "…";
}

/** Runs `task` now, or once more after the run in flight when asked meanwhile: a burst of
 *  memo writes (an import) costs two reads, and an older read never lands after a newer one. */
export function coalesced(task: () => Promise<void>): () => void {
  let running = false;
  let again = false;
  const run = (): void => {
    if (running) {
      again = true;
      return;
    }
    running = true;
    void task()
      .catch(() => {})
      .finally(() => {
        running = false;
        if (again) {
          again = false;
          run();
        }
      });
  };
  return run;
}
