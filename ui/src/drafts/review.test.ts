import { describe, expect, it } from "vitest";
import { buildEditedEditDraft, editCounts, emptyEditReviewState, pairKey, toggleDrop } from "./editReview";
import { linkKey } from "./linkKey";
import {
  addTag,
  buildEditedDraft,
  emptyReviewState,
  reviewCounts,
  toggleNode,
  toggleProposedTag,
  toggleUpdate,
  type MatchedMemo,
} from "./review";
import { ageText, approveLabel, deepestMessage, editSaveLabel } from "./texts";
import { proposedMemo } from "./testSupport";
import type { DraftClassification, EditDraft } from "./types";

const memo = proposedMemo;

const matchedRecord = (id: string, fields: Partial<MatchedMemo> = {}): MatchedMemo => ({
  id,
  name: id,
  note: null,
  url: null,
  date: null,
  locationLat: null,
  locationLng: null,
  searchTerms: [],
  ...fields,
});

// A new primary memo "a" tagged with a proposed tag, a new "b", and "m" matched to existing X
// (already linked to Y, already tagged "person"), with gap fills.
const draft: DraftClassification = {
  proposedNodes: [
    memo("a", { isPrimary: true, proposedTagIds: ["t-new"] }),
    memo("b"),
    memo("m", {
      matchedExistingNodeId: "X",
      proposedTagIds: ["person", "topic"],
      proposedUpdates: { note: "fills", url: null, date: "2024-01-01", dateEnd: "2024-01-02", recurrence: { freq: "YEARLY" }, location: null, addSearchTerms: [] },
    }),
  ],
  proposedEdges: [
    { fromRef: { kind: "temp", tempId: "a" }, toRef: { kind: "temp", tempId: "b" }, edgeTypeId: "rel", rationale: null },
    { fromRef: { kind: "temp", tempId: "m" }, toRef: { kind: "existing", nodeId: "Y" }, edgeTypeId: "rel", rationale: null },
  ],
  proposedTags: [{ tempId: "t-new", name: "new", description: null, impliesTagIds: [] }],
  vocabularyGapLikely: true,
};
const keys = new Set([linkKey("X", "Y", "rel")]);
const tagsOfX = new Map([["X", new Set(["person"])]]);
const matched = new Map([["X", matchedRecord("X")]]);

describe("draft review", () => {
  it("counts what approving adds: an existing link and a tag the memo carries are not new", () => {
    const state = emptyReviewState();
    expect(reviewCounts(draft, state, keys, tagsOfX, matched)).toEqual({ newMemos: 2, newLinks: 1, tagAdditions: 1, updatedMemos: 1 });
    const edited = buildEditedDraft(draft, state, keys);
    expect(edited.proposedEdges).toHaveLength(1);
    expect(edited).not.toHaveProperty("vocabularyGapLikely");
  });

  it("dropping a memo drops its links and the proposed tag only it used; re-adding restores them", () => {
    const dropped = toggleNode(emptyReviewState(), "a");
    expect(reviewCounts(draft, dropped, keys, tagsOfX, matched)).toMatchObject({ newMemos: 1, newLinks: 0 });
    const edited = buildEditedDraft(draft, dropped, keys);
    expect(edited.proposedNodes.map((n) => n.tempId)).toEqual(["b", "m"]);
    expect(edited.proposedEdges).toEqual([]);
    expect(edited.proposedTags).toBeUndefined();
    expect(reviewCounts(draft, toggleNode(dropped, "a"), keys, tagsOfX, matched)).toMatchObject({ newMemos: 2, newLinks: 1 });
  });

  it("refusing the time clears date, end and recurrence; refusing every update clears them all", () => {
    const noTime = toggleUpdate(emptyReviewState(), "m", "time");
    const updates = buildEditedDraft(draft, noTime, keys).proposedNodes[2].proposedUpdates!;
    expect([updates.date, updates.dateEnd, updates.recurrence, updates.note]).toEqual([null, null, null, "fills"]);
    const none = toggleUpdate(noTime, "m", "note");
    expect(buildEditedDraft(draft, none, keys).proposedNodes[2].proposedUpdates).toBeNull();
    expect(reviewCounts(draft, none, keys, tagsOfX, matched).updatedMemos).toBe(0);
  });

  it("adding a dropped proposed tag un-drops it; another tag joins after the proposed ones", () => {
    let state = toggleProposedTag(emptyReviewState(), "m", "topic");
    state = addTag(state, draft.proposedNodes[2], "topic");
    state = addTag(state, draft.proposedNodes[2], "extra");
    state = addTag(state, draft.proposedNodes[2], "extra");
    expect(buildEditedDraft(draft, state, keys).proposedNodes[2].proposedTagIds).toEqual(["person", "topic", "extra"]);
  });
});

describe("edit review", () => {
  const edits: EditDraft = {
    memoEdits: [
      { memoId: "M", addTagIds: ["T"], removeTagIds: [], addSearchTerms: [], removeSearchTerms: [] },
      { memoId: "N", addTagIds: [], removeTagIds: [], addSearchTerms: [], removeSearchTerms: [], set: { name: "New", note: "x" } },
    ],
    addLinks: [],
    removeLinks: [],
    deleteMemos: [{ memoId: "D", rationale: null }],
    rationale: "why",
  };

  it("drops an emptied memo edit, keeps only the undropped fields, and counts the result", () => {
    let state = toggleDrop(emptyEditReviewState(), "droppedAddTags", pairKey("M", "T"));
    state = toggleDrop(state, "droppedFieldEdits", pairKey("N", "note"));
    const edited = buildEditedEditDraft(edits, state);
    expect(edited.memoEdits).toEqual([{ memoId: "N", addTagIds: [], removeTagIds: [], addSearchTerms: [], removeSearchTerms: [], set: { name: "New" } }]);
    expect(editCounts(edited)).toMatchObject({ tagAdds: 0, fieldEdits: 1, deletes: 1 });
    expect(edited.rationale).toBe("why");
  });
});

describe("card texts", () => {
  it.each([
    [59_000, "just now"],
    [61 * 60_000, "1h ago"],
    [5 * 60_000 + 10_000, "5m ago"],
  ])("an item queued %i ms ago reads %s", (ago, text) => {
    expect(ageText(1_000_000_000, 1_000_000_000 + ago)).toBe(text);
  });

  it.each([
    [null, { tags: 0, edgeTypes: 0 }, false, "…", false],
    [{ newMemos: 0, newLinks: 0, tagAdditions: 0, updatedMemos: 0 }, { tags: 0, edgeTypes: 0 }, false, "Nothing to save", false],
    [{ newMemos: 3, newLinks: 1, tagAdditions: 0, updatedMemos: 2 }, { tags: 2, edgeTypes: 0 }, false, "Approve · 3 memos, 1 link, 2 memo updates + 2 tags", true],
    [{ newMemos: 0, newLinks: 0, tagAdditions: 0, updatedMemos: 0 }, { tags: 0, edgeTypes: 1 }, false, "Approve · 1 link type", true],
    [{ newMemos: 1, newLinks: 0, tagAdditions: 0, updatedMemos: 0 }, { tags: 0, edgeTypes: 0 }, true, "Saving…", false],
  ])("approve button %#", (counts, accepted, saving, label, enabled) => {
    expect(approveLabel(counts, accepted, saving)).toEqual({ label, enabled });
  });

  it("the save button of edits lists the non-zero parts", () => {
    const zero = { tagAdds: 0, tagRemoves: 0, searchTermAdds: 0, searchTermRemoves: 0, fieldEdits: 0, linkAdds: 0, linkRemoves: 0, deletes: 0 };
    expect(editSaveLabel({ ...zero, fieldEdits: 1, deletes: 1 }, false)).toEqual({ label: "Save 1 field edit, 1 deletion", enabled: true });
    expect(editSaveLabel(zero, false)).toEqual({ label: "Nothing to save", enabled: false });
  });

  it("a save failure shows the deepest message of its cause chain", () => {
    const error = new Error("Failed query", { cause: new Error("bridge", { cause: "UNIQUE constraint failed: edge.from_node_id" }) });
    expect(deepestMessage(error)).toBe("UNIQUE constraint failed: edge.from_node_id");
  });
});
