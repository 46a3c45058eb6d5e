// Hidden memos: a memo's fields, tags, links and embedding sealed into one payload in its own
// row, with a placeholder row left in its place and its images moved into the vault pool.
// The vault's store, its views and its vocabulary reach them through this module.

export { parsePayload, type HiddenMemoPayload, type HiddenMemoPayloadV1, type HiddenMemoPayloadV2, type PayloadEdge } from "./hiddenPayload";
export { incomingHiddenLinks } from "./hiddenPayloadStore";
export { upgradeLegacyPayloads } from "./hiddenUpgrade";
export { hide, hideMany, unhide } from "./hiding";
export { readHidden, readHiddenForExport, readHiddenListing } from "./hiddenReads";
export {
  addLinkToHidden,
  addTagToHidden,
  connectionsOfHidden,
  editHidden,
  removeLinkOfHidden,
  removeTagFromHidden,
  retypeLinkOfHidden,
  reverseLinkOfHidden,
  tagsOfHidden,
} from "./hiddenEdits";
export { anyHiddenMemo, forgetLinkType, forgetMemo, forgetTag, hiddenLinkTypeCounts, hiddenTagCounts } from "./hiddenCounts";
