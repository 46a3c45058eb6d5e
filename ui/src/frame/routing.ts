import type { DatabaseState } from "../db/database";
import { TEXTS } from "./texts";

/** What a window shows, decided by its label and the state of the workspace database. */
export type Route =
  | { kind: "capture" }
  | { kind: "capture-notice"; message: string }
  | { kind: "unavailable"; openError: string }
  | { kind: "frame" }
  | { kind: "gate" };

export function chooseRoute(label: string, state: DatabaseState): Route {
  if (label === "capture") {
    if (state.available) return { kind: "capture" };
    return {
      kind: "capture-notice",
      message: state.openError !== null ? TEXTS.captureUnavailable : TEXTS.captureNoWorkspace,
    };
  }
  if (state.openError !== null) return { kind: "unavailable", openError: state.openError };
  if (state.available) return { kind: "frame" };
  return { kind: "gate" };
}
