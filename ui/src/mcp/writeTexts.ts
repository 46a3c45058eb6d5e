// Every text the vocabulary and draft tools give an outside assistant: their failures, the
// reasons a file reference is refused and the closing sentence of each answer.

export const GUARD = {
  reviewMode: (tool: string, list: string) =>
    `${tool}: creating vocabulary is only allowed when direct write is enabled for this workspace. This workspace runs in review mode, so reuse an existing item from ${list} instead.`,
  colour: (tool: string) => `${tool}: "colorHex" must be a hex colour like #1a2b3c, or omitted.`,
  nameEmpty: (tool: string) => `${tool}: "name" must be a non-empty string`,
  nameTooLong: (tool: string) => `${tool}: "name" must be 256 characters or fewer`,
  agentObject: (tool: string) => `${tool}: "agent" must be an object with at least { name }`,
  agentName: (tool: string) => `${tool}: "agent.name" must be a non-empty string`,
  draftShape: (tool: string) => `${tool}: draft did not match the expected shape`,
  draftVocabulary: (tool: string) => `${tool}: draft contained values outside the user's vocabulary`,
  editsVocabulary: (tool: string) =>
    `${tool}: edits contained values outside the user's vocabulary or violated structural rules`,
  draftIdEmpty: (tool: string) => `${tool}: "draftId" must be a non-empty string`,
  notReviewable: (draftId: string) =>
    `revise_draft: no reviewable draft with id "${draftId}" - call list_drafts for the current draft ids`,
  noLongerReviewable: (draftId: string) => `revise_draft: draft "${draftId}" is no longer reviewable`,
  editsOnlyEditDraft: 'revise_draft: this draft is an "edits" draft; pass only "editDraft", not "draft".',
  editsNeedsEditDraft: 'revise_draft: this draft is an "edits" draft; pass the replacement in "editDraft" (propose_memo_edits shape).',
  classificationOnlyDraft: 'revise_draft: this draft is a "classification" draft; pass only "draft", not "editDraft".',
  classificationNeedsDraft:
    'revise_draft: this draft is a "classification" draft; pass the replacement in "draft" (submit_draft shape).',
  notQueued: (tool: string, reason: string) => `${tool}: the draft could not be saved, so it was not queued: ${reason}`,
  notRevised: (reason: string) => `revise_draft: the revision could not be saved, so the draft is unchanged: ${reason}`,
  notDiscarded: (reason: string) => `discard_draft: the discard could not be saved, so the draft is still queued: ${reason}`,
  noDraft: (draftId: string) =>
    `discard_draft: no draft with id "${draftId}" - it may have already been reviewed or discarded`,
};

export const FILE_REASONS = {
  matchedMemo: "file references can only be set on a new memo, not one matched to an existing memo",
  notAbsolute: "filePath must be an absolute path",
  notText: "filePath must be an absolute path string, or null to clear",
};

export const UNKNOWN_MEMO = "(unknown memo)";

export const ANSWERS = {
  tagCreated:
    "Tag created in this workspace. Use its id verbatim in proposedTagIds. Reusing existing tags keeps the pool clean - only create when nothing fits.",
  linkTypeCreated:
    "Link type created in this workspace. Use its id verbatim in edgeTypeId. It must stay evergreen - its truth between two memos must never change with time.",
  editsApplied: "Edits applied directly to the graph (direct-write is enabled for this workspace). No review step.",
  editsQueued:
    "Edit draft submitted. The user will review it in Quenlow's Drafts page; nothing is written to the graph until they accept it.",
  draftWritten: "Written directly to the graph (direct-write is enabled for this workspace). No review step.",
  draftQueued:
    "Draft submitted. The user will review it in Quenlow's Drafts page; nothing is written to the graph until they accept it.",
  revised:
    "Draft revised in place. The user will review the updated version in the Drafts page; nothing is written to the graph until they accept it.",
};

export const SUBMITTERS = {
  classifier: "Quenlow (capture)",
  folderImport: "Quenlow (folder import)",
  reclassify: "Quenlow (reclassify)",
};

/** The sentence appended to an answer when proposed vocabulary was matched to existing items. */
export function reconciliationNote(
  tags: readonly { name: string; existingId: string }[],
  linkTypes: readonly { name: string; existingId: string }[],
): string {
  if (tags.length === 0 && linkTypes.length === 0) return "";
  const items = [
    ...tags.map((r) => `tag "${r.name}" already exists, reused id ${r.existingId}`),
    ...linkTypes.map((r) => `link type "${r.name}" already exists, reused id ${r.existingId}`),
  ];
  return ` Reconciled with existing vocabulary: ${items.join("; ")}.`;
}
