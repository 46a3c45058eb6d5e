// The seven tools through which an outside agent changes the memo graph or proposes to. In
// review mode (the default) every submission waits in the classification queue for the user;
// only with the workspace's direct write switched on do submissions reach the graph at once
// and may vocabulary be created. The setting is read afresh on every call.

import { agentQueue, draftWriter } from "../app/ports";
import { errorText } from "../ipc";
import { getSetting } from "../db/settings";
import { createEdgeType } from "../services/edgeType.service";
import { addImpliedTag } from "../services/impliedTag.service";
import { randomPaletteColor } from "../services/palette";
import { createTag } from "../services/tag.service";
import { editCounts, hiddenIds, isObject, prepareDraft, prepareEditDraft, readAgent, ToolFailure, type Json, type PreparedDraft } from "./agentDrafts";
import { isEditsItem, listedDraft } from "./draftListing";
import { registerMcpTool } from "./dispatch";
import { ANSWERS, GUARD, reconciliationNote } from "./writeTexts";

const MAX_NAME_LENGTH = 256;
const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;

async function directWrite(): Promise<boolean> {
  return (await getSetting("mcpDirectWrite")) === "true";
}

async function guardVocabulary(tool: string, list: string): Promise<void> {
  if (!(await directWrite())) throw new ToolFailure(GUARD.reviewMode(tool, list));
}

function vocabularyName(args: Json, tool: string): string {
  const name = typeof args.name === "string" ? args.name.trim() : "";
  if (!name) throw new ToolFailure(GUARD.nameEmpty(tool));
  if (name.length > MAX_NAME_LENGTH) throw new ToolFailure(GUARD.nameTooLong(tool));
  return name;
}

function colour(args: Json, tool: string): string {
  const value = args.colorHex;
  if (value === undefined || value === null) return randomPaletteColor();
  if (typeof value !== "string" || !HEX_COLOUR.test(value)) throw new ToolFailure(GUARD.colour(tool));
  return value;
}

const description = (value: unknown): string | null => (typeof value === "string" && value.trim() ? value.trim() : null);

async function createTagTool(args: Json): Promise<Json> {
  const tool = "create_tag";
  await guardVocabulary(tool, "list_tags");
  const name = vocabularyName(args, tool);
  const colorHex = colour(args, tool);
  const implied = Array.isArray(args.impliesTagIds) ? args.impliesTagIds.filter((id): id is string => typeof id === "string") : [];
  const tag = await createTag({ name, description: description(args.description), colorHex });
  const appliedImplies: string[] = [];
  const rejectedImplies: { impliedTagId: string; reason: string }[] = [];
  for (const impliedId of implied) {
    try {
      await addImpliedTag({ tagId: tag.id, impliedId });
      appliedImplies.push(impliedId);
    } catch (error) {
      rejectedImplies.push({ impliedTagId: impliedId, reason: errorText(error) });
    }
  }
  return {
    created: true,
    tag: { id: tag.id, name: tag.name, description: tag.description ?? null, colorHex: tag.colorHex },
    appliedImplies,
    rejectedImplies,
    message: ANSWERS.tagCreated,
  };
}

async function createLinkTypeTool(args: Json): Promise<Json> {
  const tool = "create_link_type";
  await guardVocabulary(tool, "list_link_types");
  const name = vocabularyName(args, tool);
  const colorHex = colour(args, tool);
  const linkType = await createEdgeType({ name, description: description(args.description), colorHex });
  return {
    created: true,
    linkType: { id: linkType.id, name: linkType.name, colorHex: linkType.colorHex, description: linkType.description ?? null },
    message: ANSWERS.linkTypeCreated,
  };
}

function draftCounts(prepared: PreparedDraft) {
  return {
    acceptedMemos: prepared.draft.proposedNodes.length,
    acceptedLinks: prepared.draft.proposedEdges.length,
    reusedTags: prepared.reusedTags,
    reusedLinkTypes: prepared.reusedLinkTypes,
    attachedFileReferences: prepared.attachedFileReferences,
    rejectedFileReferences: prepared.rejectedFileReferences,
  };
}

/**
 * Waits for the save that holds the change just made to the queue: an agent is told its draft
 * is queued (revised, discarded) only once a reload would find it so. When that save fails the
 * change is undone and the tool fails with its own error.
 */
async function saved(undo: () => void, failure: (message: string) => string): Promise<void> {
  try {
    await agentQueue.get().changesSaved();
  } catch (error) {
    undo();
    throw new ToolFailure(failure(errorText(error)));
  }
}

const noteOf = (prepared: PreparedDraft) => reconciliationNote(prepared.reusedTags, prepared.reusedLinkTypes);

async function submitDraft(args: Json): Promise<Json> {
  const tool = "submit_draft";
  const agent = readAgent(args, tool);
  const prepared = await prepareDraft(args.draft, tool);
  if (await directWrite()) {
    const written = await draftWriter.get().persistDraft(prepared.draft);
    return {
      persisted: true,
      createdMemoIds: written.createdNodeIds,
      matchedExistingMemoIds: written.matchedExistingNodeIds,
      createdLinkIds: written.createdEdgeIds,
      createdTagIds: written.createdTagIds,
      createdLinkTypeIds: written.createdEdgeTypeIds,
      reusedTags: prepared.reusedTags,
      reusedLinkTypes: prepared.reusedLinkTypes,
      skippedSelfLinks: written.skippedSelfEdgeCount,
      skippedExistingLinks: written.skippedExistingEdgeCount,
      attachedFileReferences: prepared.attachedFileReferences,
      rejectedFileReferences: prepared.rejectedFileReferences,
      message: ANSWERS.draftWritten + noteOf(prepared),
    };
  }
  const draftId = agentQueue.get().enqueueAgentDraft({ agentName: agent.name, sourceNote: agent.sourceNote, draft: prepared.draft });
  await saved(() => agentQueue.get().discardItem(draftId), (message) => GUARD.notQueued(tool, message));
  return { persisted: false, draftId, ...draftCounts(prepared), message: ANSWERS.draftQueued + noteOf(prepared) };
}

async function proposeMemoEdits(args: Json): Promise<Json> {
  const tool = "propose_memo_edits";
  const agent = readAgent(args, tool);
  const { editDraft, rejectedFileReferences } = await prepareEditDraft(args.editDraft, tool);
  if (await directWrite()) {
    const applied = await draftWriter.get().persistEditDraft(editDraft);
    return {
      persisted: true,
      appliedTagAdds: applied.appliedTagAddOps,
      appliedTagRemoves: applied.appliedTagRemoveOps,
      appliedSearchTermAdds: applied.appliedSearchTermAddOps,
      appliedSearchTermRemoves: applied.appliedSearchTermRemoveOps,
      appliedFieldEdits: applied.appliedFieldEditOps,
      fieldEditFailures: applied.fieldEditFailures,
      createdLinkIds: applied.createdEdgeIds,
      removedLinkIds: applied.removedEdgeIds,
      deletedMemoIds: applied.deletedMemoIds,
      skippedExistingLinks: applied.skippedExistingLinkCount,
      skippedMissingLinks: applied.skippedMissingLinkCount,
      skippedMissingDeletes: applied.skippedMissingDeleteCount,
      rejectedFileReferences,
      message: ANSWERS.editsApplied,
    };
  }
  const draftId = agentQueue.get().enqueueAgentEdits({ agentName: agent.name, sourceNote: agent.sourceNote, editDraft });
  await saved(() => agentQueue.get().discardItem(draftId), (message) => GUARD.notQueued(tool, message));
  return { persisted: false, draftId, ...editCounts(editDraft), rejectedFileReferences, message: ANSWERS.editsQueued };
}

async function listDrafts(): Promise<Json> {
  // Drafts stored before this page loaded its queue are drafts too.
  await agentQueue.get().loadPersistedQueue();
  const hidden = await hiddenIds();
  const drafts: Json[] = [];
  for (const item of agentQueue.get().queueSnapshot()) {
    if (item.status !== "success") continue;
    const entry = listedDraft(item, hidden);
    if (entry) drafts.push(entry);
  }
  return { drafts };
}

function draftIdOf(args: Json, tool: string): string {
  const id = typeof args.draftId === "string" ? args.draftId.trim() : "";
  if (!id) throw new ToolFailure(GUARD.draftIdEmpty(tool));
  return id;
}

const present = (value: unknown) => value !== undefined && value !== null;

async function reviseDraft(args: Json): Promise<Json> {
  const draftId = draftIdOf(args, "revise_draft");
  await agentQueue.get().loadPersistedQueue();
  const item = agentQueue.get().queueSnapshot().find((i) => i.id === draftId);
  if (!item || item.status !== "success") throw new ToolFailure(GUARD.notReviewable(draftId));
  if (isEditsItem(item)) {
    if (present(args.draft)) throw new ToolFailure(GUARD.editsOnlyEditDraft);
    if (!present(args.editDraft)) throw new ToolFailure(GUARD.editsNeedsEditDraft);
    const { editDraft, rejectedFileReferences } = await prepareEditDraft(args.editDraft, "revise_draft");
    if (!agentQueue.get().replaceItemEditDraft(draftId, editDraft)) throw new ToolFailure(GUARD.noLongerReviewable(draftId));
    await saved(() => agentQueue.get().restoreItem(item), GUARD.notRevised);
    return { revised: true, draftId, kind: "edits", ...editCounts(editDraft), rejectedFileReferences, message: ANSWERS.revised };
  }
  if (present(args.editDraft)) throw new ToolFailure(GUARD.classificationOnlyDraft);
  if (!present(args.draft)) throw new ToolFailure(GUARD.classificationNeedsDraft);
  const prepared = await prepareDraft(args.draft, "revise_draft");
  if (!agentQueue.get().replaceItemDraft(draftId, prepared.draft)) throw new ToolFailure(GUARD.noLongerReviewable(draftId));
  await saved(() => agentQueue.get().restoreItem(item), GUARD.notRevised);
  return { revised: true, draftId, kind: "classification", ...draftCounts(prepared), message: ANSWERS.revised + noteOf(prepared) };
}

async function discardDraft(args: Json): Promise<Json> {
  const draftId = draftIdOf(args, "discard_draft");
  await agentQueue.get().loadPersistedQueue();
  const item = agentQueue.get().queueSnapshot().find((i) => i.id === draftId);
  if (!item || !agentQueue.get().discardItem(draftId)) throw new ToolFailure(GUARD.noDraft(draftId));
  await saved(() => agentQueue.get().restoreItem(item), GUARD.notDiscarded);
  return { discarded: true, draftId };
}

export const WRITE_TOOLS: Readonly<Record<string, (args: Json) => Promise<Json>>> = {
  create_tag: createTagTool,
  create_link_type: createLinkTypeTool,
  propose_memo_edits: proposeMemoEdits,
  submit_draft: submitDraft,
  list_drafts: listDrafts,
  revise_draft: reviseDraft,
  discard_draft: discardDraft,
};

export function installWriteTools(): void {
  for (const [name, run] of Object.entries(WRITE_TOOLS)) registerMcpTool(name, (args) => run(isObject(args) ? args : {}));
}
