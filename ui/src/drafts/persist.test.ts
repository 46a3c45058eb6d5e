import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { embeddings, images } from "../app/ports";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { createEdge } from "../services/edge.service";
import { createEdgeType } from "../services/edgeType.service";
import { addImpliedTag } from "../services/impliedTag.service";
import { createNode, getNode, listTagsOfNode } from "../services/node.service";
import { addTagToNode } from "../services/nodeTag.service";
import { createTag } from "../services/tag.service";
import { withAcceptedSuggestions } from "./approve";
import { persistDraft, persistEditDraft, reconcileProposedVocabulary } from "./persist";
import { proposedMemo } from "./testSupport";
import type { DraftClassification } from "./types";

const HASH = "a".repeat(64);
let t: TestDatabase;
let reembedded: string[];
let commitFailures = 0;

const memo = proposedMemo;

const temp = (tempId: string) => ({ kind: "temp" as const, tempId });
const existing = (nodeId: string) => ({ kind: "existing" as const, nodeId });

/** Every row of the tables an approval writes, for "exactly as before" comparisons. */
function snapshot() {
  const tables = ["node", "tag", "node_tag", "implied_tag", "edge_type", "edge", "image"];
  return Object.fromEntries(tables.map((name) => [name, t.sqlite.prepare(`SELECT * FROM ${name} ORDER BY 1, 2`).all()]));
}

beforeEach(async () => {
  commitFailures = 0;
  t = await openTestDatabase({
    commands: {
      image_download_to_pool: () => ({ hash: HASH, ext: "png", byteSize: 9 }),
    },
  });
  // A commit the database refuses (the bridge answers an error), on request.
  const execute = t.bridge.invoke.bind(t.bridge);
  t.bridge.invoke = async (cmd, args) => {
    if (cmd === "plugin:sql|execute" && (args as { query: string }).query === "COMMIT" && commitFailures > 0) {
      commitFailures--;
      throw "database is locked";
    }
    return execute(cmd, args);
  };
  reembedded = [];
  embeddings.fill({ ...embeddings.absent, queueForReembedding: (ids) => reembedded.push(...ids) });
});

afterEach(async () => {
  embeddings.clear();
  images.clear();
  vi.restoreAllMocks();
  await t.close();
});

async function world() {
  const person = await createTag({ name: "person", colorHex: "#10b981" });
  const topic = await createTag({ name: "topic", colorHex: "#6366f1" });
  const about = await createEdgeType({ name: "about", colorHex: "#f97316" });
  const existingMemo = await createNode({ name: "Ada Lovelace", searchTerms: ["Ada"] });
  const other = await createNode({ name: "Analytical Engine" });
  await createEdge({ fromNodeId: existingMemo.id, toNodeId: other.id, edgeTypeId: about.id });
  return { person, topic, about, existingMemo, other };
}

function fullDraft(w: Awaited<ReturnType<typeof world>>): DraftClassification {
  return {
    proposedNodes: [
      memo("a", {
        isPrimary: true,
        name: "Notes on the Engine",
        date: "2024-03-01T10:00:00Z",
        dateEnd: "2024-03-02T10:00:00Z",
        recurrence: { freq: "YEARLY" },
        proposedTagIds: ["t-musician", w.topic.id],
        searchTerms: ["notes"],
      }),
      memo("b", { name: "Undated", dateEnd: "2024-03-02T10:00:00Z", recurrence: { freq: "WEEKLY" }, proposedTagIds: ["t-musician"] }),
      memo("m", {
        name: "ignored for a match",
        matchedExistingNodeId: w.existingMemo.id,
        proposedTagIds: [w.topic.id],
        proposedUpdates: { note: "First programmer.", url: "not a url", date: null, dateEnd: null, recurrence: null, location: null, addSearchTerms: ["ada", "Countess"] },
      }),
    ],
    proposedEdges: [
      { fromRef: temp("a"), toRef: temp("b"), edgeTypeId: "et-inspires", rationale: null },
      { fromRef: temp("a"), toRef: temp("m"), edgeTypeId: w.about.id, rationale: null },
      { fromRef: temp("a"), toRef: temp("m"), edgeTypeId: w.about.id, rationale: "twice" },
      { fromRef: temp("m"), toRef: existing(w.existingMemo.id), edgeTypeId: w.about.id, rationale: null },
      { fromRef: temp("m"), toRef: existing(w.other.id), edgeTypeId: w.about.id, rationale: null },
    ],
    proposedTags: [{ tempId: "t-musician", name: "musician", description: "makes music", impliesTagIds: [w.person.id, w.person.id] }],
    proposedEdgeTypes: [{ tempId: "et-inspires", name: "inspires", description: null }],
  };
}

describe("persistDraft", () => {
  it("writes memos, gap fills, vocabulary, implied tags, deduplicated links, the cover, and queues re-embedding", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const w = await world();
    const result = await persistDraft(fullDraft(w), { coverImageUrl: "https://example.test/cover.png" });

    expect(result.createdNodeIds).toHaveLength(2);
    expect(result.matchedExistingNodeIds).toEqual([w.existingMemo.id]);
    expect(result.enrichedNodeIds).toEqual([w.existingMemo.id]);
    expect(result.createdTagIds).toHaveLength(1);
    expect(result.createdEdgeTypeIds).toHaveLength(1);
    expect(result.createdEdgeIds).toHaveLength(2);
    expect(result.skippedSelfEdgeCount).toBe(1);
    expect(result.skippedExistingEdgeCount).toBe(2);

    const [aId, bId] = result.createdNodeIds;
    const a = (await getNode(aId))!;
    expect(a.date?.toISOString()).toBe("2024-03-01T10:00:00.000Z");
    expect(a.dateEnd?.toISOString()).toBe("2024-03-02T10:00:00.000Z");
    expect(a.recurrenceRule).toBe("RRULE:FREQ=YEARLY;INTERVAL=1");
    expect(a.coverImageHash).toBe(HASH);
    const b = (await getNode(bId))!;
    expect([b.date, b.dateEnd, b.recurrenceRule]).toEqual([null, null, null]);

    const names = async (id: string) => (await listTagsOfNode(id)).map((tag) => tag.name).sort();
    expect(await names(aId)).toEqual(["musician", "person", "topic"]);
    expect(await names(bId)).toEqual(["musician", "person"]);
    expect(await names(w.existingMemo.id)).toEqual(["topic"]);

    const matched = (await getNode(w.existingMemo.id))!;
    expect(matched.name).toBe("Ada Lovelace");
    expect(matched.note).toBe("First programmer.");
    expect(matched.url).toBeNull();
    expect(matched.searchTerms).toEqual(["Ada", "Countess"]);

    const links = t.sqlite.prepare("SELECT from_node_id AS f, to_node_id AS t FROM edge").all() as { f: string; t: string }[];
    expect(links).toHaveLength(3);
    expect(links).toContainEqual({ f: aId, t: bId });
    expect(links).toContainEqual({ f: aId, t: w.existingMemo.id });
    expect(reembedded.sort()).toEqual([aId, bId, w.existingMemo.id].sort());
  });

  it("a failed cover download never fails the write", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await t.close();
    t = await openTestDatabase({
      commands: {
        image_download_to_pool: () => {
          throw { code: "download_failed", message: "Image download failed" };
        },
      },
    });
    const primary = await createNode({ name: "Fresh" });
    const result = await persistDraft(
      { proposedNodes: [memo("p", { isPrimary: true, matchedExistingNodeId: primary.id })], proposedEdges: [] },
      { coverImageUrl: "https://example.test/x.png" },
    );
    expect(result.matchedExistingNodeIds).toEqual([primary.id]);
    expect((await getNode(primary.id))!.coverImageHash).toBeNull();
    expect(warn.mock.calls.some((call) => String(call[0]).startsWith(`[persistDraft] could not attach cover image for node "${primary.id}"`))).toBe(true);
  });

  it.each([
    ["the commit is refused", () => (commitFailures = 1), (d: DraftClassification) => d],
    [
      "a link names a memo the draft does not have",
      () => undefined,
      (d: DraftClassification) => ({ ...d, proposedEdges: [...d.proposedEdges, { fromRef: temp("a"), toRef: temp("ghost"), edgeTypeId: d.proposedEdges[1].edgeTypeId, rationale: null }] }),
    ],
  ])("leaves the workspace exactly as before when %s, and a retry writes the draft once", async (_case, arm, spoil) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const w = await world();
    const before = snapshot();
    const count = (table: string) => (t.sqlite.prepare(`SELECT count(*) AS n FROM ${table}`).get() as { n: number }).n;
    const counts = () => ["node", "tag", "edge_type", "edge"].map(count);
    const start = counts();
    arm();
    await expect(persistDraft(spoil(fullDraft(w)))).rejects.toThrow();
    expect(snapshot()).toEqual(before);
    expect(reembedded).toEqual([]);

    await persistDraft(fullDraft(w));
    // Two memos, one tag, one link type and two links, once.
    expect(counts()).toEqual([start[0] + 2, start[1] + 1, start[2] + 1, start[3] + 2]);
  });

  it("runs two approvals one after the other, never interleaved", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const w = await world();
    const draft = (name: string): DraftClassification => ({
      proposedNodes: [memo("x", { isPrimary: true, name }), memo("m", { matchedExistingNodeId: w.other.id })],
      proposedEdges: [{ fromRef: temp("x"), toRef: temp("m"), edgeTypeId: w.about.id, rationale: null }],
    });
    const [one, two] = await Promise.all([persistDraft(draft("One")), persistDraft(draft("Two"))]);
    expect(one.createdEdgeIds).toHaveLength(1);
    expect(two.createdEdgeIds).toHaveLength(1);
  });
});

describe("persistEditDraft", () => {
  it("removes a tag with the tags that imply it, and applies the other operations around a vanished link", async () => {
    const w = await world();
    const musician = await createTag({ name: "musician", colorHex: "#ec4899" });
    await addImpliedTag({ tagId: musician.id, impliedId: w.person.id });
    const target = await createNode({ name: "Clara", note: "old", searchTerms: ["C. Schumann", "pianist"] });
    await addTagToNode({ nodeId: target.id, tagId: musician.id });
    await addTagToNode({ nodeId: target.id, tagId: w.topic.id });
    const doomed = await createNode({ name: "Clara (duplicate)" });
    const gone = await createEdge({ fromNodeId: w.other.id, toNodeId: target.id, edgeTypeId: w.about.id });
    t.sqlite.prepare("DELETE FROM edge WHERE id = ?").run(gone.id);

    const result = await persistEditDraft({
      memoEdits: [
        {
          memoId: target.id,
          addTagIds: [],
          removeTagIds: [w.person.id],
          addSearchTerms: ["Clara Wieck"],
          removeSearchTerms: [" PIANIST "],
          set: { note: "Composer and pianist.", date: "1819-09-13T00:00:00Z" },
        },
        { memoId: "vanished", addTagIds: [], removeTagIds: [], addSearchTerms: [], removeSearchTerms: [], set: { name: "X" } },
      ],
      addLinks: [{ fromMemoId: target.id, toMemoId: w.other.id, edgeTypeId: w.about.id, rationale: null }],
      removeLinks: [{ linkId: gone.id }],
      deleteMemos: [{ memoId: doomed.id, rationale: "duplicate of Clara" }],
      rationale: null,
    });

    expect((await listTagsOfNode(target.id)).map((tag) => tag.name)).toEqual(["topic"]);
    const after = (await getNode(target.id))!;
    expect(after.note).toBe("Composer and pianist.");
    expect(after.searchTerms).toEqual(["C. Schumann", "Clara Wieck"]);
    expect(result).toMatchObject({
      appliedTagRemoveOps: 1,
      appliedFieldEditOps: 2,
      appliedSearchTermAddOps: 1,
      appliedSearchTermRemoveOps: 1,
      fieldEditFailures: [{ memoId: "vanished", reason: "memo no longer exists" }],
      skippedMissingLinkCount: 1,
      deletedMemoIds: [doomed.id],
    });
    expect(result.createdEdgeIds).toHaveLength(1);
    expect(await getNode(doomed.id)).toBeNull();
    expect(reembedded).toEqual([target.id]);
  });

  it.each([
    { case: "each memo once", repeat: false },
    { case: "a memo named twice", repeat: true },
  ])("gives each memo its added tags with what they imply, then takes off the removed ones ($case)", async ({ repeat }) => {
    const w = await world();
    const musician = await createTag({ name: "musician", colorHex: "#ec4899" });
    await addImpliedTag({ tagId: musician.id, impliedId: w.person.id });
    const [a, b, c] = [await createNode({ name: "A" }), await createNode({ name: "B" }), await createNode({ name: "C" })];
    const edit = (memoId: string, addTagIds: string[], removeTagIds: string[] = [], addSearchTerms: string[] = []) => ({
      memoId,
      addTagIds,
      removeTagIds,
      addSearchTerms,
      removeSearchTerms: [],
    });
    const cEdits = repeat ? [edit(c.id, [w.person.id]), edit(c.id, [], [w.person.id])] : [edit(c.id, [w.person.id], [w.person.id])];
    const result = await persistEditDraft({
      memoEdits: [edit(a.id, [musician.id], [], ["a term"]), edit(b.id, [w.topic.id, w.topic.id], [], ["b term"]), ...cEdits],
      addLinks: [],
      removeLinks: [],
      rationale: null,
    });
    const names = async (id: string) => (await listTagsOfNode(id)).map((tag) => tag.name);
    expect([await names(a.id), await names(b.id), await names(c.id)]).toEqual([["musician", "person"], ["topic"], []]);
    expect([(await getNode(a.id))!.searchTerms, (await getNode(b.id))!.searchTerms]).toEqual([["a term"], ["b term"]]);
    expect(result).toMatchObject({ appliedTagAddOps: 4, appliedTagRemoveOps: 1, appliedSearchTermAddOps: 2 });
  });

  it("skips only the links already present, whichever memo's links they sit among", async () => {
    const w = await world();
    const third = await createNode({ name: "Difference Engine" });
    // Links of the sources that are not the one added, and a link into a source.
    await createEdge({ fromNodeId: w.existingMemo.id, toNodeId: third.id, edgeTypeId: w.about.id });
    await createEdge({ fromNodeId: third.id, toNodeId: w.existingMemo.id, edgeTypeId: w.about.id });
    const doomed = await createEdge({ fromNodeId: third.id, toNodeId: w.other.id, edgeTypeId: w.about.id });
    const link = (from: string, to: string, edgeTypeId = w.about.id) => ({ fromMemoId: from, toMemoId: to, edgeTypeId, rationale: null });

    const result = await persistEditDraft({
      memoEdits: [],
      addLinks: [
        link(w.existingMemo.id, w.other.id), // present
        link(w.other.id, w.existingMemo.id), // the reverse: a new link
        link(w.other.id, w.existingMemo.id), // the same again in the draft
        link(w.existingMemo.id, w.other.id, "et-new"), // same memos, a new type
      ],
      removeLinks: [{ linkId: doomed.id }, { linkId: doomed.id }],
      proposedEdgeTypes: [{ tempId: "et-new", name: "describes", description: null }],
      rationale: null,
    });

    expect(result.createdEdgeIds).toHaveLength(2);
    expect(result.skippedExistingLinkCount).toBe(2);
    expect(result).toMatchObject({ removedEdgeIds: [doomed.id], skippedMissingLinkCount: 1 });
    const pairs = t.sqlite.prepare("SELECT from_node_id || '>' || to_node_id AS pair FROM edge").all() as { pair: string }[];
    expect(pairs).toHaveLength(5);
    expect(new Set(pairs.map((p) => p.pair)).size).toBe(4);
  });

  it("records a field edit the memo service refuses and still writes the rest", async () => {
    const w = await world();
    const result = await persistEditDraft({
      memoEdits: [
        { memoId: w.other.id, addTagIds: [], removeTagIds: [], addSearchTerms: [], removeSearchTerms: [], set: { dateEnd: "2020-01-01T00:00:00Z" } },
        { memoId: w.other.id, addTagIds: ["t-new"], removeTagIds: [], addSearchTerms: [], removeSearchTerms: [] },
      ],
      addLinks: [],
      removeLinks: [],
      rationale: null,
      proposedTags: [{ tempId: "t-new", name: "machine", description: null, impliesTagIds: [] }],
    });
    expect(result.fieldEditFailures).toEqual([{ memoId: w.other.id, reason: "Invalid node update" }]);
    expect(result.createdTagIds).toHaveLength(1);
    expect((await listTagsOfNode(w.other.id)).map((tag) => tag.name)).toEqual(["machine"]);
  });
});

describe("memos, tags and links that vanished while the draft waited", () => {
  const FOREIGN_KEY = /FOREIGN KEY/;

  it("writes a draft whose matched memo and a link's existing end were deleted, skipping what names them", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const w = await world();
    const gone = await createNode({ name: "Gone" });
    const goneEnd = await createNode({ name: "Gone end" });
    t.sqlite.prepare("DELETE FROM node WHERE id IN (?, ?)").run(gone.id, goneEnd.id);
    const result = await persistDraft(
      {
        proposedNodes: [
          memo("a", { isPrimary: true, name: "Kept", proposedTagIds: [w.topic.id] }),
          memo("g", { matchedExistingNodeId: gone.id, proposedTagIds: [w.topic.id], proposedUpdates: { note: "n", url: null, date: null, dateEnd: null, recurrence: null, location: null, addSearchTerms: [] } }),
        ],
        proposedEdges: [
          { fromRef: temp("a"), toRef: temp("g"), edgeTypeId: w.about.id, rationale: null },
          { fromRef: temp("a"), toRef: existing(goneEnd.id), edgeTypeId: w.about.id, rationale: null },
          { fromRef: temp("a"), toRef: existing(w.other.id), edgeTypeId: w.about.id, rationale: null },
        ],
      },
      { coverImageUrl: null },
    );
    expect(result.createdNodeIds).toHaveLength(1);
    expect(result.matchedExistingNodeIds).toEqual([]);
    expect(result.createdEdgeIds).toHaveLength(1);
    const [kept] = result.createdNodeIds;
    expect(t.sqlite.prepare("SELECT to_node_id AS t FROM edge WHERE from_node_id = ?").all(kept)).toEqual([{ t: w.other.id }]);
    expect((await listTagsOfNode(kept)).map((tag) => tag.name)).toEqual(["topic"]);
  });

  it("applies an edit draft around a memo deleted since, counting its field edits as failures", async () => {
    const w = await world();
    const gone = await createNode({ name: "Gone" });
    await addTagToNode({ nodeId: gone.id, tagId: w.topic.id });
    t.sqlite.prepare("DELETE FROM node WHERE id = ?").run(gone.id);
    for (const repeat of [false, true]) {
      const goneEdits = [
        { memoId: gone.id, addTagIds: [w.person.id], removeTagIds: [w.topic.id], addSearchTerms: ["x"], removeSearchTerms: [], set: { note: "n" } },
        ...(repeat ? [{ memoId: gone.id, addTagIds: [w.topic.id], removeTagIds: [], addSearchTerms: [], removeSearchTerms: [] }] : []),
      ];
      const result = await persistEditDraft({
        memoEdits: [{ memoId: w.other.id, addTagIds: [w.person.id], removeTagIds: [], addSearchTerms: [], removeSearchTerms: [] }, ...goneEdits],
        addLinks: [
          { fromMemoId: gone.id, toMemoId: w.other.id, edgeTypeId: w.about.id, rationale: null },
          { fromMemoId: w.other.id, toMemoId: w.existingMemo.id, edgeTypeId: w.about.id, rationale: null },
        ],
        removeLinks: [],
        rationale: null,
      });
      expect(result.fieldEditFailures).toEqual([{ memoId: gone.id, reason: "memo no longer exists" }]);
      expect(result.appliedTagAddOps).toBe(1);
      expect(result.createdEdgeIds).toHaveLength(repeat ? 0 : 1);
      expect((await listTagsOfNode(w.other.id)).map((tag) => tag.name)).toEqual(["person"]);
    }
  });

  it("never answers the raw foreign-key text on these paths", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const w = await world();
    const gone = await createNode({ name: "Gone" });
    t.sqlite.prepare("DELETE FROM node WHERE id = ?").run(gone.id);
    const attempts = [
      () => persistDraft({ proposedNodes: [memo("a", { matchedExistingNodeId: gone.id, proposedTagIds: [w.topic.id] })], proposedEdges: [] }),
      () =>
        persistEditDraft({
          memoEdits: [{ memoId: gone.id, addTagIds: [w.topic.id], removeTagIds: [], addSearchTerms: [], removeSearchTerms: [] }],
          addLinks: [{ fromMemoId: w.other.id, toMemoId: gone.id, edgeTypeId: w.about.id, rationale: null }],
          removeLinks: [],
          rationale: null,
        }),
    ];
    for (const attempt of attempts) await expect(attempt().then(() => "saved", (e: unknown) => String(e))).resolves.not.toMatch(FOREIGN_KEY);
  });

  it("ignores an accepted link type's pair that names no memo, and saves the rest of the draft", async () => {
    const w = await world();
    const draft: DraftClassification = { proposedNodes: [memo("a", { isPrimary: true, name: "Film" })], proposedEdges: [] };
    const suggestions = {
      suggestedTags: [],
      suggestedEdgeTypes: [
        {
          tempId: "adapted",
          name: "adapted from",
          description: null,
          applyToEdges: [
            { fromRef: temp("a"), toRef: existing("no-such-memo") },
            { fromRef: temp("a"), toRef: existing(w.other.id) },
          ],
          rationale: null,
        },
      ],
    };
    const applied = await withAcceptedSuggestions(draft, suggestions, { tags: [], edgeTypes: ["adapted"] });
    const result = await persistDraft(applied);
    expect(result.createdEdgeTypeIds).toHaveLength(1);
    expect(result.createdEdgeIds).toHaveLength(1);
    expect(t.sqlite.prepare("SELECT to_node_id AS t FROM edge WHERE from_node_id = ?").all(result.createdNodeIds[0])).toEqual([{ t: w.other.id }]);
  });
});

describe("reconcileProposedVocabulary", () => {
  it("maps a proposal named like an existing tag to it and drops it from the proposals", () => {
    const draft: DraftClassification = {
      proposedNodes: [memo("a", { isPrimary: true, proposedTagIds: ["t1", "tag-book", "t2"] })],
      proposedEdges: [{ fromRef: temp("a"), toRef: existing("n"), edgeTypeId: "e1", rationale: null }],
      proposedTags: [
        { tempId: "t1", name: "book ", description: null, impliesTagIds: [] },
        { tempId: "t2", name: "novel", description: null, impliesTagIds: ["t1"] },
      ],
      proposedEdgeTypes: [{ tempId: "e1", name: "Cites", description: null }],
    };
    const { draft: next, reusedTags, reusedEdgeTypes } = reconcileProposedVocabulary(draft, {
      tags: [{ id: "tag-book", name: "Book" }, { id: "tag-book-2", name: "book" }],
      edgeTypes: [{ id: "et-cites", name: "cites" }],
    });
    expect(reusedTags).toEqual([{ tempId: "t1", name: "book ", existingId: "tag-book" }]);
    expect(reusedEdgeTypes).toEqual([{ tempId: "e1", name: "Cites", existingId: "et-cites" }]);
    expect(next.proposedNodes[0].proposedTagIds).toEqual(["tag-book", "t2"]);
    expect(next.proposedTags).toEqual([{ tempId: "t2", name: "novel", description: null, impliesTagIds: ["tag-book"] }]);
    expect(next.proposedEdgeTypes).toEqual([]);
    expect(next.proposedEdges[0].edgeTypeId).toBe("et-cites");
  });

  it("answers the draft itself when nothing is reused", () => {
    const draft: DraftClassification = {
      proposedNodes: [memo("a")],
      proposedEdges: [],
      proposedTags: [{ tempId: "t1", name: "fresh", description: null, impliesTagIds: [] }],
    };
    expect(reconcileProposedVocabulary(draft, { tags: [{ id: "x", name: "other" }], edgeTypes: [] }).draft).toBe(draft);
  });
});
