// The Drafts section of the main window (it reads the classification queue through the
// draftQueue port, which the queue feature fills) and the writer of drafts into the graph.

import { draftWriter } from "../app/ports";
import { draftsPage } from "../app/screens";
import { lazyScreen } from "../kit/lazyScreen";
import { persistDraft, persistEditDraft, reconcileProposedVocabulary } from "./persist";

export function fillDraftWriter(): void {
  draftWriter.fill({
    persistDraft: (draft) => persistDraft(draft),
    persistEditDraft: (editDraft) => persistEditDraft(editDraft),
    reconcileProposedVocabulary,
  });
}

export function installDrafts(): void {
  fillDraftWriter();
  // The page (its reviews and their graph) is loaded when the section is first opened.
  draftsPage.fill(lazyScreen(() => import("./DraftsPage").then((m) => m.DraftsPage)));
}
