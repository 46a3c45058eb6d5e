// Fills the view shown when the active workspace cannot be opened.

import { workspaceUnavailable } from "../../app/screens";
import { WorkspaceUnavailable } from "./WorkspaceUnavailable";

export function installWorkspace(): void {
  workspaceUnavailable.fill(WorkspaceUnavailable);
}
