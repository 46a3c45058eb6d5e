// Attaching the document the user was looking at to the capture's draft, so the new memo keeps
// a way back to the file.

import { fileBookmarkCreate } from "../../host/files";
import type { CapturedContext } from "../../services/capturedContext";
import { FILE_REFERENCE_LOG } from "./texts";

/** The parts of a draft this step reads and writes; everything else is carried unchanged. */
export interface DraftWithMemos {
  proposedNodes: Array<{
    isPrimary?: boolean;
    matchedExistingNodeId?: string | null;
    fileReference?: { bookmark: string; path: string } | null;
  }>;
}

/** The local path of the captured document, or null when the context names none. */
export function capturedDocumentPath(context: CapturedContext): string | null {
  if (context.kind === "app") {
    const path = context.document?.path;
    return typeof path === "string" && path.startsWith("/") ? path : null;
  }
  if (context.kind !== "browser-tab" || typeof context.url !== "string" || !context.url.startsWith("file://")) return null;
  let rest = context.url.slice("file://".length);
  const slash = rest.indexOf("/");
  if (slash > 0) rest = rest.slice(slash); // a host name before the path
  rest = rest.split(/[?#]/, 1)[0];
  if (rest === "" || !rest.startsWith("/")) return null;
  try {
    return decodeURIComponent(rest);
  } catch {
    return rest;
  }
}

export async function captureFileReference<D extends DraftWithMemos>(draft: D, context: CapturedContext): Promise<D> {
  const path = capturedDocumentPath(context);
  if (path === null) return draft;
  const index = draft.proposedNodes.findIndex((m) => m.isPrimary === true && !m.matchedExistingNodeId);
  if (index < 0) return draft;
  try {
    const bookmark = await fileBookmarkCreate(path);
    const proposedNodes = draft.proposedNodes.map((m, i) => (i === index ? { ...m, fileReference: { bookmark, path } } : m));
    return { ...draft, proposedNodes };
  } catch (error) {
    // The path is captured content: the log says what failed, not which file.
    console.warn(FILE_REFERENCE_LOG, error instanceof Error ? error.message : String(error));
    return draft;
  }
}
