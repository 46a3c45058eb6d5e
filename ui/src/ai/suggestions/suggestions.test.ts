// The vocabulary-suggestion passes against the fake providers, and folding accepted
// suggestions into drafts.

import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeAi } from "../../../../tools/fake-ai/server.mjs";
import { openTestDatabase, type TestDatabase } from "../../db/testing";
import { saveSlotConfig } from "../../services/aiSlot.service";
import { createEdgeType } from "../../services/edgeType.service";
import { createNode } from "../../services/node.service";
import { addTagToNode } from "../../services/nodeTag.service";
import { createTag } from "../../services/tag.service";
import type { DraftClassification, EditDraft, ProposedNode, VocabularySuggestions } from "../../services/ai/classifierTypes";
import { AiProviderException, AiSchemaException, AiSlotNotConfiguredException } from "../../services/ai/errors";
import { applySuggestionsToDraft, applySuggestionsToEditDraft } from "../../services/ai/applySuggestions";
import { suggestVocabularyForDraft, suggestVocabularyForEdits } from "./suggestions";
import { DRAFT_SUGGESTION_SYSTEM_PROMPT, EDIT_SUGGESTION_SYSTEM_PROMPT } from "./suggestionsPrompts";
import { existing, proposedNode, temp } from "../classifier/classifierTestSupport";
import { secretCommands, startFakeProviders, stopFakeProviders } from "../testSupport";

let fake: FakeAi;
let t: TestDatabase;

beforeAll(async () => {
  fake = await startFakeProviders();
});
afterAll(() => stopFakeProviders(fake));
beforeEach(async () => {
  t = await openTestDatabase({ commands: secretCommands({ "aiProvider.openai.apiKey": "sk-test" }).commands });
  for (const table of ["implied_tag", "node_tag", "edge", "tag", "edge_type"]) t.sqlite.prepare(`DELETE FROM ${table}`).run();
});
afterEach(async () => {
  fake.reset();
  vi.restoreAllMocks();
  await t.close();
});

const node = (tempId: string, over: Partial<ProposedNode> = {}) => proposedNode({ tempId, name: tempId.toUpperCase(), ...over });
const NONE: VocabularySuggestions = { suggestedTags: [], suggestedEdgeTypes: [] };
const userPrompt = () => fake.requests.find((r) => r.kind === "chat")!.body.messages.find((m: { role: string }) => m.role === "user").content;
const classifierSlot = () => saveSlotConfig({ slot: "classifier", providerId: "openai", modelId: "gpt-5-mini" });

describe("suggestion passes", () => {
  it("need the classifier slot only", async () => {
    await expect(suggestVocabularyForDraft({ draft: { proposedNodes: [], proposedEdges: [] } })).rejects.toBeInstanceOf(
      AiSlotNotConfiguredException,
    );
    await classifierSlot();
    fake.script("openai", "chat", { content: JSON.stringify(NONE) });
    await expect(suggestVocabularyForDraft({ draft: { proposedNodes: [], proposedEdges: [] } })).resolves.toEqual(NONE);
  });

  it("show the draft with tag names and link ends, offer no tools, and check the answer's shape", async () => {
    await classifierSlot();
    const person = await createTag({ name: "person", colorHex: "#6366f1" });
    const about = await createEdgeType({ name: "about", colorHex: "#6366f1" });
    const draft: DraftClassification = {
      proposedNodes: [node("a", { isPrimary: true, name: "Pasta", proposedTagIds: [person.id] }), node("b", { name: "Rome" })],
      proposedEdges: [{ fromRef: temp("a"), toRef: existing("n1"), edgeTypeId: about.id, rationale: null }],
    };
    fake.script("openai", "chat", { content: JSON.stringify({ suggestedTags: [{ tempId: "x" }], suggestedEdgeTypes: [] }) });
    const error = await suggestVocabularyForDraft({ draft, context: { kind: "self", appName: "Quenlow" } }).catch((e) => e);
    expect(error).toBeInstanceOf(AiSchemaException);
    expect(error.message).toBe("AI vocabulary-suggestion response did not match the expected shape");

    const body = fake.requests.find((r) => r.kind === "chat")!.body;
    expect(body.tools ?? []).toEqual([]);
    expect(userPrompt()).toBe(
      [
        "# Existing tag pool",
        `- id: ${person.id} | name: person`,
        "",
        "# Existing link-type pool",
        `- id: ${about.id} | name: about`,
        "",
        "# The draft (built from the existing pools above)",
        "Memos:",
        '- tempId: a | name: "Pasta" [primary] | tags: person',
        '- tempId: b | name: "Rome" | tags: (none)',
        "Links:",
        "- a -[about]→ existing:n1",
        "",
        "# Capture (for grounding)",
        "Grabbed context (JSON):",
        '{\n  "kind": "self",\n  "appName": "Quenlow"\n}',
        "",
        "Propose new vocabulary now, following the rules. If the existing pools already file this draft well, return empty arrays.",
      ].join("\n"),
    );
  });

  it("describe memos with the tags and links their pending edits leave them", async () => {
    await classifierSlot();
    const [tagT, tagU] = [await createTag({ name: "T", colorHex: "#6366f1" }), await createTag({ name: "U", colorHex: "#6366f1" })];
    const about = await createEdgeType({ name: "about", colorHex: "#6366f1" });
    const m = await createNode({ name: "Memo", note: "n".repeat(450) });
    const other = await createNode({ name: "Other" });
    await addTagToNode({ nodeId: m.id, tagId: tagU.id });
    const editDraft: EditDraft = {
      memoEdits: [{ memoId: m.id, addTagIds: [tagT.id], removeTagIds: [tagU.id], addSearchTerms: [], removeSearchTerms: [] }],
      addLinks: [{ fromMemoId: m.id, toMemoId: other.id, edgeTypeId: about.id, rationale: null }],
      removeLinks: [],
      rationale: null,
    };
    fake.script("openai", "chat", { content: JSON.stringify(NONE) });
    await suggestVocabularyForEdits({ memoIds: [m.id, "gone"], editDraft });
    expect(userPrompt()).toContain(
      `# The selected memos (with the tags and links they will carry)\n- id: ${m.id} | name: "Memo" | tags: T | links: -[about]→ "Other"\n  note: ${"n".repeat(400)}\n\nPropose`,
    );
  });

  it("fail a tool call and wrap provider failures", async () => {
    await classifierSlot();
    fake.script("openai", "chat", { toolCalls: [{ name: "searchGraph", input: { query: "x" } }] });
    const error = await suggestVocabularyForDraft({ draft: { proposedNodes: [], proposedEdges: [] } }).catch((e) => e);
    expect(error).toBeInstanceOf(AiProviderException);
    expect(error.message).toBe("LLM provider failed during vocabulary suggestion");
    expect(error.detail.providerError).toBe('The suggestion pass exposes no tools (model called "searchGraph")');
  });

  it("system prompts", async () => {
    await expect(DRAFT_SUGGESTION_SYSTEM_PROMPT).toMatchFileSnapshot("./golden/suggestions-draft-system.txt");
    await expect(EDIT_SUGGESTION_SYSTEM_PROMPT).toMatchFileSnapshot("./golden/suggestions-edit-system.txt");
  });
});

describe("applySuggestionsToDraft", () => {
  const suggestions: VocabularySuggestions = {
    suggestedTags: [
      { tempId: "chef", name: "chef", description: null, impliesTagIds: ["cook", "t-person"], applyToNodeTempIds: ["a", "ghost"], rationale: null },
      { tempId: "cook", name: "cook", description: null, impliesTagIds: [], applyToNodeTempIds: ["b"], rationale: null },
      { tempId: "unused", name: "unused", description: null, impliesTagIds: [], applyToNodeTempIds: ["ghost"], rationale: null },
    ],
    suggestedEdgeTypes: [
      {
        tempId: "adapted",
        name: "adapted from",
        description: null,
        applyToEdges: [
          { fromRef: temp("a"), toRef: existing("n1") },
          { fromRef: temp("b"), toRef: temp("a") },
          { fromRef: temp("ghost"), toRef: temp("a") },
        ],
        rationale: "Film from a book",
      },
      { tempId: "idle", name: "idle", description: null, applyToEdges: [{ fromRef: temp("ghost"), toRef: temp("a") }], rationale: null },
    ],
  };
  const draft: DraftClassification = {
    proposedNodes: [node("a", { isPrimary: true, proposedTagIds: ["chef"] }), node("b")],
    proposedEdges: [{ fromRef: temp("a"), toRef: existing("n1"), edgeTypeId: "e-related", rationale: "r" }],
    vocabularyGapLikely: true,
  };

  it("retypes a matching link, adds the others, and keeps only used vocabulary", () => {
    const out = applySuggestionsToDraft(draft, suggestions, ["chef", "unused"], new Set(["adapted", "idle"]));
    expect(out.proposedNodes.map((m) => m.proposedTagIds)).toEqual([["chef"], []]);
    expect(out.proposedEdges).toEqual([
      { fromRef: temp("a"), toRef: existing("n1"), edgeTypeId: "adapted", rationale: "r" },
      { fromRef: temp("b"), toRef: temp("a"), edgeTypeId: "adapted", rationale: "Film from a book" },
    ]);
    // "cook" was declined: "chef" stays without that implication; "unused" applies to no memo.
    expect(out.proposedTags).toEqual([{ tempId: "chef", name: "chef", description: null, impliesTagIds: ["t-person"] }]);
    expect(out.proposedEdgeTypes).toEqual([{ tempId: "adapted", name: "adapted from", description: null }]);
    expect(out.vocabularyGapLikely).toBe(true);
    expect(draft.proposedEdges[0].edgeTypeId).toBe("e-related");
  });

  it("ignores a pair whose existing end is not a memo of the workspace", () => {
    const out = applySuggestionsToDraft(
      { ...draft, proposedEdges: [] },
      suggestions,
      [],
      ["adapted"],
      new Set(["n2"]),
    );
    expect(out.proposedEdges).toEqual([{ fromRef: temp("b"), toRef: temp("a"), edgeTypeId: "adapted", rationale: "Film from a book" }]);
  });

  it("keeps an accepted tag reached only through another's implication", () => {
    const out = applySuggestionsToDraft({ ...draft, proposedNodes: [node("a", { isPrimary: true })] }, suggestions, ["chef", "cook"], []);
    expect(out.proposedNodes[0].proposedTagIds).toEqual(["chef"]);
    expect(out.proposedTags?.map((t) => [t.tempId, t.impliesTagIds])).toEqual([
      ["chef", ["cook", "t-person"]],
      ["cook", []],
    ]);
  });
});

describe("applySuggestionsToEditDraft", () => {
  it("adds tags to the listed memos' edits, and links only between existing memos", () => {
    const editDraft: EditDraft = {
      memoEdits: [{ memoId: "m1", addTagIds: ["t1"], removeTagIds: [], addSearchTerms: [], removeSearchTerms: [] }],
      addLinks: [{ fromMemoId: "m1", toMemoId: "m2", edgeTypeId: "e1", rationale: null }],
      removeLinks: [{ linkId: "l1" }],
      rationale: "keep",
    };
    const suggestions: VocabularySuggestions = {
      suggestedTags: [{ tempId: "tag", name: "tag", description: null, impliesTagIds: [], applyToNodeTempIds: ["m1", "m3"], rationale: null }],
      suggestedEdgeTypes: [
        {
          tempId: "rel",
          name: "rel",
          description: null,
          applyToEdges: [
            { fromRef: existing("m1"), toRef: existing("m2") },
            { fromRef: existing("m3"), toRef: existing("m1") },
            { fromRef: temp("x"), toRef: existing("m1") },
          ],
          rationale: "why",
        },
      ],
    };
    const out = applySuggestionsToEditDraft(editDraft, suggestions, ["tag"], ["rel"]);
    expect(out.memoEdits.map((e) => [e.memoId, e.addTagIds])).toEqual([
      ["m1", ["t1", "tag"]],
      ["m3", ["tag"]],
    ]);
    expect(out.addLinks).toEqual([
      { fromMemoId: "m1", toMemoId: "m2", edgeTypeId: "rel", rationale: null },
      { fromMemoId: "m3", toMemoId: "m1", edgeTypeId: "rel", rationale: "why" },
    ]);
    expect(out.proposedTags?.map((t) => t.tempId)).toEqual(["tag"]);
    expect(out.proposedEdgeTypes?.map((t) => t.tempId)).toEqual(["rel"]);
    expect(out.removeLinks).toEqual([{ linkId: "l1" }]);
    expect(out.rationale).toBe("keep");
  });
});
