// The notes target's setting of what it wrote where; the host's commands are in host/export.ts.

import { getSetting, setSetting } from "../db/settings";
import { exportToNotesApp } from "../host/export";
import type { NotesPorts } from "./exportAppleNotes";

export { exportDisk } from "../host/export";

export const notesPorts: NotesPorts = {
  exportNotes: exportToNotesApp,
  readMap: () => getSetting("appleNotesExportMap"),
  writeMap: (text) => setSetting("appleNotesExportMap", text),
};
