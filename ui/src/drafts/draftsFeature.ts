// The Drafts section of the main window; it reads the classification queue through the
// draftQueue port, which the queue feature fills.

import { draftsPage } from "../app/screens";
import { lazyScreen } from "../kit/lazyScreen";

export function installDrafts(): void {
  // The page (its reviews and their graph) is loaded when the section is first opened.
  draftsPage.fill(lazyScreen(() => import("./DraftsPage").then((m) => m.DraftsPage)));
}
