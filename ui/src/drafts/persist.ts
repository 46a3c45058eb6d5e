// Writing an approved draft into the graph. Each approval is one transaction on the page's
// connection: a failure half-way writes nothing, so approving again can neither duplicate
// memos, tags, link types or links nor leave half a draft behind, and two approvals cannot
// interleave (the transaction holds the page's statement line). Work that talks to the host
// (the cover download) and the derived bookkeeping (note images, hidden-payload clean-up,
// re-embedding) runs after the commit and never fails the write.
//
// The writers: classification drafts (persistDraft.ts), edit drafts (persistEdits.ts), what
// they share (persistCommon.ts); and the reuse of vocabulary an agent proposed again
// (reconcileVocabulary.ts).

export { persistDraft, type PersistDraftOptions, type PersistDraftResult } from "./persistDraft";
export { persistEditDraft, type PersistEditDraftResult } from "./persistEdits";
export type { RunTransaction } from "./persistCommon";
export { reconcileProposedVocabulary, type ReusedEntry } from "./reconcileVocabulary";
