// The draft validators: shape, vocabulary and draft rules, in the order problems are listed.

import { describe, expect, it } from "vitest";
import type { EditDraft, ProposedNode } from "./classifierTypes";
import { existing, proposedNode, temp } from "../../ai/classifier/classifierTestSupport";
import { AiSchemaException, AiVocabularyException } from "./errors";
import {
  checkProposedVocabulary,
  nameMemosInRationales,
  validateDraft,
  validateEditDraft,
  type EditDraftPools,
  type Violation,
} from "./validation";

const memo = (over: Partial<ProposedNode> & Record<string, unknown> = {}) => proposedNode({ tempId: "a", isPrimary: true, name: "A", ...over });

const pools = { tagIds: new Set(["t1", "t2"]), edgeTypeIds: new Set(["e1"]), knownNodeIds: new Set(["n1", "n2"]) };

const tag = (tempId: string, impliesTagIds: string[] = []) => ({ tempId, name: tempId, description: null, impliesTagIds });

function violationsOf(run: () => unknown): Violation[] {
  try {
    run();
  } catch (error) {
    if (error instanceof AiVocabularyException) return error.violations as Violation[];
    throw error;
  }
  throw new Error("expected a vocabulary failure");
}

describe("validateDraft", () => {
  it("answers the parsed draft, trimmed and without unknown members", () => {
    const answer = { proposedNodes: [memo({ name: "  Espresso ", confidence: 0.4 })], proposedEdges: [], vocabularyGapLikely: false, extra: 1 };
    const draft = validateDraft(answer, pools);
    expect(draft.proposedNodes[0].name).toBe("Espresso");
    expect(draft.proposedNodes[0]).not.toHaveProperty("confidence");
    expect(draft).not.toHaveProperty("extra");
  });

  it("raises the shape failure with paths and runs no vocabulary check", () => {
    const answer = { proposedNodes: [memo({ name: "  ", proposedTagIds: ["nope"], location: { label: "x", lat: 91, lng: 0 } })], proposedEdges: [] };
    const error = (() => {
      try {
        validateDraft(answer, pools);
      } catch (e) {
        return e as AiSchemaException;
      }
    })()!;
    expect(error).toBeInstanceOf(AiSchemaException);
    expect(error.message).toBe("AI classification response did not match the expected shape");
    expect(error.rawResponse).toBe(answer);
    expect(error.issues.map((i) => i.path)).toEqual(["proposedNodes.0.name", "proposedNodes.0.location.lat"]);
  });

  it.each<[string, object, Violation[]]>([
    [
      "two primaries and an unknown tag: the memo's problem first",
      { proposedNodes: [memo({ proposedTagIds: ["t9"] }), memo({ tempId: "b" })], proposedEdges: [] },
      [{ kind: "unknownTagId", tagId: "t9", tempId: "a" }, { kind: "multiplePrimary", tempIds: ["a", "b"] }],
    ],
    [
      "matched memo unknown, updates on an unmatched memo, no primary, a repeated tempId",
      {
        proposedNodes: [
          memo({ isPrimary: false, matchedExistingNodeId: "hidden" }),
          memo({ isPrimary: false, proposedUpdates: { note: "x", url: null, date: null, dateEnd: null, recurrence: null, location: null, addSearchTerms: [] } }),
        ],
        proposedEdges: [],
      },
      [
        { kind: "unknownNodeId", nodeId: "hidden" },
        { kind: "updatesOnUnmatchedNode", tempId: "a" },
        { kind: "duplicateTempId", tempId: "a" },
        { kind: "noPrimary" },
      ],
    ],
    [
      "links: unknown type, an unresolved temp end, an unknown existing end",
      {
        proposedNodes: [memo()],
        proposedEdges: [
          { fromRef: temp("a"), toRef: temp("x"), edgeTypeId: "e9", rationale: null },
          { fromRef: existing("n9"), toRef: existing("n1"), edgeTypeId: "e1", rationale: null },
        ],
      },
      [
        { kind: "unknownEdgeTypeId", edgeTypeId: "e9" },
        { kind: "unresolvedTempId", tempId: "x" },
        { kind: "unknownNodeId", nodeId: "n9" },
      ],
    ],
    [
      "proposed vocabulary between the memos' and the links' checks",
      {
        proposedNodes: [memo({ proposedTagIds: ["pt"] }), memo({ tempId: "a", isPrimary: false })],
        proposedEdges: [{ fromRef: temp("a"), toRef: temp("a"), edgeTypeId: "pe", rationale: null }],
        proposedTags: [tag("pt", ["ghost"])],
        proposedEdgeTypes: [{ tempId: "pt", name: "x", description: null }],
      },
      [
        { kind: "duplicateVocabTempId", tempId: "pt" },
        { kind: "unknownImpliedTagId", impliedTagId: "ghost", proposedTagTempId: "pt" },
        { kind: "duplicateTempId", tempId: "a" },
        { kind: "unknownEdgeTypeId", edgeTypeId: "pe" },
      ],
    ],
  ])("%s", (_name, answer, expected) => {
    expect(violationsOf(() => validateDraft(answer, pools))).toEqual(expected);
  });

  it("accepts proposed tags and link types as vocabulary", () => {
    const answer = {
      proposedNodes: [memo({ proposedTagIds: ["pt", "t1"] })],
      proposedEdges: [{ fromRef: temp("a"), toRef: existing("n1"), edgeTypeId: "pe", rationale: null }],
      proposedTags: [tag("pt", ["t2"])],
      proposedEdgeTypes: [{ tempId: "pe", name: " adapted from ", description: null }],
    };
    expect(validateDraft(answer, pools).proposedEdgeTypes).toEqual([{ tempId: "pe", name: "adapted from", description: null }]);
  });
});

describe("checkProposedVocabulary", () => {
  it.each<[string, ReturnType<typeof tag>[], Violation[]]>([
    ["a two-tag cycle", [tag("A", ["B"]), tag("B", ["A"])], [{ kind: "cyclicImpliedTag", tempIds: ["A", "B"] }]],
    ["an implication of an existing tag is no cycle", [tag("A", ["t1"]), tag("B", ["A"])], []],
    ["a self implication, and no cycle from it", [tag("A", ["A"])], [{ kind: "selfImpliedTag", tempId: "A" }]],
    [
      "only the first cycle, as the path from the repeated tag",
      [tag("A", ["B"]), tag("B", ["C"]), tag("C", ["B"]), tag("D", ["E"]), tag("E", ["D"])],
      [{ kind: "cyclicImpliedTag", tempIds: ["B", "C"] }],
    ],
    ["a diamond is no cycle", [tag("A", ["B", "C"]), tag("B", ["D"]), tag("C", ["D"]), tag("D")], []],
  ])("%s", (_name, tags, expected) => {
    const out: Violation[] = [];
    checkProposedVocabulary(tags, [], new Set(["t1"]), out);
    expect(out).toEqual(expected);
  });
});

describe("validateEditDraft", () => {
  const editPools: EditDraftPools = {
    tagIds: new Set(["t1"]),
    edgeTypeIds: new Set(["e1"]),
    visibleNodeIds: new Set(["m1", "m2", "m3"]),
    existingLinkIds: new Set(["l1"]),
    nodeTimeById: new Map([
      ["m1", { date: new Date("2026-05-01T00:00:00Z"), dateEnd: new Date("2026-05-03T00:00:00Z"), recurrenceRule: null }],
      ["m2", { date: null, dateEnd: null, recurrenceRule: null }],
    ]),
    deletableMemoIds: new Set(["m1", "m2"]),
  };
  const edit = (memoId: string, over: object = {}) => ({ memoId, addTagIds: [], removeTagIds: [], addSearchTerms: [], removeSearchTerms: [], ...over });
  const draft = (over: Partial<Record<keyof EditDraft, unknown>>) => ({ memoEdits: [], addLinks: [], removeLinks: [], rationale: null, ...over });
  const link = (fromMemoId: string, toMemoId: string, edgeTypeId = "e1") => ({ fromMemoId, toMemoId, edgeTypeId, rationale: null });

  it("answers a draft whose only operation clears a note", () => {
    expect(validateEditDraft(draft({ memoEdits: [edit("m1", { set: { note: null } })] }), editPools).memoEdits[0].set).toEqual({ note: null });
  });

  it.each<[string, object, Violation[]]>([
    [
      "deleting and linking the same memo",
      { deleteMemos: [{ memoId: "m1", rationale: null }], addLinks: [link("m1", "m2")] },
      [{ kind: "linkOnDeletedMemo", memoId: "m1" }],
    ],
    [
      "deleting and editing the same memo: the edit is not checked further",
      { deleteMemos: [{ memoId: "m1", rationale: null }], memoEdits: [edit("m1", { addTagIds: ["t9"], set: { url: "nope" } })] },
      [{ kind: "editOnDeletedMemo", memoId: "m1" }],
    ],
    [
      "deletions outside the selection, unknown and repeated",
      {
        deleteMemos: [
          { memoId: "m3", rationale: null },
          { memoId: "ghost", rationale: null },
          { memoId: "m2", rationale: null },
          { memoId: "m2", rationale: null },
        ],
      },
      [
        { kind: "deleteOutsideSelection", memoId: "m3" },
        { kind: "unknownNodeId", nodeId: "ghost" },
        { kind: "duplicateMemoDelete", memoId: "m2" },
      ],
    ],
    [
      "tags, fields and links in order",
      {
        memoEdits: [
          edit("ghost"),
          edit("m2", { addTagIds: ["t9"], removeTagIds: ["pt"], set: { url: "not a url", date: "someday", recurrenceRule: "FREQ=SOMETIMES" } }),
        ],
        addLinks: [link("m3", "m3", "e9"), link("x", "m1")],
        removeLinks: [{ linkId: "l9" }],
        proposedTags: [tag("pt")],
      },
      [
        { kind: "unknownNodeId", nodeId: "ghost" },
        { kind: "unknownTagIdForMemo", tagId: "t9", memoId: "m2" },
        { kind: "unknownTagIdForMemo", tagId: "pt", memoId: "m2" },
        { kind: "invalidFieldEdit", memoId: "m2", field: "url", message: "must be a valid URL (or null to clear it)" },
        { kind: "invalidFieldEdit", memoId: "m2", field: "date", message: "must be a parseable ISO 8601 date-time (or null to clear it)" },
        { kind: "invalidFieldEdit", memoId: "m2", field: "recurrenceRule", message: "must be a valid RFC 5545 RRULE (or null to clear it)" },
        { kind: "unknownEdgeTypeId", edgeTypeId: "e9" },
        { kind: "selfLink", memoId: "m3" },
        { kind: "unknownNodeId", nodeId: "x" },
        { kind: "unknownLinkId", linkId: "l9" },
      ],
    ],
    [
      "an end before the stored date",
      { memoEdits: [edit("m1", { set: { dateEnd: "2026-04-01" } })] },
      [{ kind: "invalidFieldEdit", memoId: "m1", field: "dateEnd", message: "dateEnd must be on or after date" }],
    ],
    [
      "clearing the date of a memo that keeps its end",
      { memoEdits: [edit("m1", { set: { date: null } })] },
      [{ kind: "invalidFieldEdit", memoId: "m1", field: "dateEnd", message: "dateEnd requires the memo to have a date" }],
    ],
    [
      "a rule on a memo without a date",
      { memoEdits: [edit("m2", { set: { recurrenceRule: "FREQ=WEEKLY;BYDAY=MO" } })] },
      [{ kind: "invalidFieldEdit", memoId: "m2", field: "recurrenceRule", message: "recurrenceRule requires the memo to have a date" }],
    ],
    ["nothing at all", { memoEdits: [edit("m1")] }, [{ kind: "emptyEditDraft" }]],
  ])("%s", (_name, over, expected) => {
    expect(violationsOf(() => validateEditDraft(draft(over), editPools))).toEqual(expected);
  });

  it("takes proposed vocabulary alone as a change, and a new date with the stored end", () => {
    expect(() => validateEditDraft(draft({ proposedTags: [tag("pt")] }), editPools)).not.toThrow();
    expect(() => validateEditDraft(draft({ memoEdits: [edit("m1", { set: { date: "2026-05-02" } })] }), editPools)).not.toThrow();
  });

  it("raises its own shape message", () => {
    expect(() => validateEditDraft({ memoEdits: [{ memoId: "" }] }, editPools)).toThrow("Edit draft did not match the expected shape");
  });
});

describe("nameMemosInRationales", () => {
  const A = "3f2a9c1b-1111-4aaa-8bbb-000000000001";
  const B = "3f2a9c1b-2222-4aaa-8bbb-000000000002";
  const C = "a1b2c3d4-3333-4aaa-8bbb-000000000003";
  const names = new Map([
    [A, "Alpha"],
    [B, "Beta"],
    [C, "Gamma $& co"],
  ]);
  const named = (rationale: string) =>
    nameMemosInRationales({ memoEdits: [], addLinks: [], removeLinks: [], rationale }, names).rationale;

  it.each([
    [`Merge ${A.toUpperCase()} into ${B}.`, "Merge Alpha into Beta."],
    [`Duplicate of a1b2c3d4, keep it.`, "Duplicate of Gamma $& co, keep it."],
    // Two memos share this first group: naming either would be a guess.
    [`See 3f2a9c1b.`, "See 3f2a9c1b."],
    [`x${C} and ${C}-suffix stay; (${C}) goes`, `x${C} and ${C}-suffix stay; (Gamma $& co) goes`],
  ])("%s", (text, expected) => {
    expect(named(text)).toBe(expected);
  });

  it("reads an id as text, never as a pattern", () => {
    const out = nameMemosInRationales({ memoEdits: [], addLinks: [], removeLinks: [], rationale: "nx1 and n.1 and (n+" }, new Map([
      ["n.1", "Dot"],
      ["(n+", "Paren"],
    ]));
    expect(out.rationale).toBe("nx1 and Dot and Paren");
  });

  it("names memos in every free text and leaves null alone", () => {
    const out = nameMemosInRationales(
      {
        memoEdits: [],
        addLinks: [{ fromMemoId: A, toMemoId: C, edgeTypeId: "e", rationale: `${A} uses ${C}` }],
        removeLinks: [],
        deleteMemos: [{ memoId: A, rationale: null }],
        rationale: null,
      },
      names,
    );
    expect(out.addLinks[0]).toEqual({ fromMemoId: A, toMemoId: C, edgeTypeId: "e", rationale: "Alpha uses Gamma $& co" });
    expect(out.deleteMemos).toEqual([{ memoId: A, rationale: null }]);
    expect(out.rationale).toBeNull();
  });
});
