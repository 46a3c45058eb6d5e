// Fills the view shown when the active workspace cannot be opened, and the sidebar's switcher.

import { workspaceSwitcher, workspaceUnavailable } from "../../app/screens";
import { WorkspaceSwitcher } from "./WorkspaceSwitcher";
import { WorkspaceUnavailable } from "./WorkspaceUnavailable";

export function installWorkspace(): void {
  workspaceUnavailable.fill(WorkspaceUnavailable);
  workspaceSwitcher.fill(WorkspaceSwitcher);
}
