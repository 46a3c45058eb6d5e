// The Drafts section of the main window.

import { draftsPage } from "../app/screens";
import { DraftsPage } from "./DraftsPage";

export function installDrafts(): void {
  draftsPage.fill(DraftsPage);
}
