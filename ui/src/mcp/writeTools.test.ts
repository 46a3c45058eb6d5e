// The vocabulary and draft tools through the JSON-RPC layer on a real migrated database and the
// real classification queue: review mode queues and writes nothing, direct write applies, and
// every refusal reaches the agent with its text.

import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { loadPersistedQueue, queueSaved, queueSnapshot, resetQueueForTests } from "../ai/queue/queue";
import type { QueueItem } from "../services/ai/queueTypes";
import { fillAgentQueue } from "../ai/queue/queueFeature";
import { agentQueue, draftWriter, embeddings } from "../app/ports";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { setSetting } from "../db/settings";
import { fillDraftWriter } from "../drafts/draftsFeature";
import { proposedMemo } from "../drafts/testSupport";
import { createEdge } from "../services/edge.service";
import { createEdgeType } from "../services/edgeType.service";
import { createNode } from "../services/node.service";
import { createTag } from "../services/tag.service";
import { dispatchMcpMessage } from "./dispatch";
import { installWriteTools } from "./writeTools";

const folder = mkdtempSync(join(tmpdir(), "quenlow-agent-"));
const REAL_FILE = join(folder, "plan.pdf");
writeFileSync(REAL_FILE, "%PDF-1.4\n");

let t: TestDatabase;
let bookmarked: string[];
let ids: { tag: string; person: string; type: string; ada: string; bob: string; secret: string; link: string; hiddenLink: string };

beforeAll(() => installWriteTools());

beforeEach(async () => {
  bookmarked = [];
  t = await openTestDatabase({
    commands: {
      // The host's command makes a bookmark of a file that exists and fails for others.
      file_bookmark_create: (args) => {
        const path = String(args.path);
        if (path !== REAL_FILE) throw { code: "bookmark_failed", message: "No such file or directory" };
        bookmarked.push(path);
        return `bm:${path}`;
      },
    },
  });
  embeddings.fill({ ...embeddings.absent, queueForReembedding: () => undefined });
  fillAgentQueue();
  fillDraftWriter();
  t.sqlite.exec("DELETE FROM implied_tag; DELETE FROM tag; DELETE FROM edge_type;");
  const tag = (await createTag({ name: "Writer", colorHex: "#111111" })).id;
  const person = (await createTag({ name: "person", colorHex: "#222222" })).id;
  const type = (await createEdgeType({ name: "knows", colorHex: "#333333" })).id;
  const ada = (await createNode({ name: "Ada" })).id;
  const bob = (await createNode({ name: "Bob" })).id;
  const secret = (await createNode({ name: "Secret" })).id;
  const link = (await createEdge({ fromNodeId: ada, toNodeId: bob, edgeTypeId: type })).id;
  const hiddenLink = (await createEdge({ fromNodeId: ada, toNodeId: secret, edgeTypeId: type })).id;
  // A memo hidden the old way: its link rows stay in the table.
  t.sqlite.prepare("UPDATE node SET hidden = 1 WHERE id = ?").run(secret);
  ids = { tag, person, type, ada, bob, secret, link, hiddenLink };
  await loadPersistedQueue();
});

afterEach(async () => {
  agentQueue.clear();
  draftWriter.clear();
  await resetQueueForTests();
  await t.close();
});

const directWrite = () => setSetting("mcpDirectWrite", "true");

async function call(name: string, args: unknown) {
  const answer = await dispatchMcpMessage({ jsonrpc: "2.0", id: 1, method: "tools/call", params: { name, arguments: args } });
  const result = answer?.result as { structuredContent: Record<string, any>; isError: boolean };
  return result;
}

async function ok(name: string, args: unknown = {}) {
  const result = await call(name, args);
  expect(result.isError, JSON.stringify(result.structuredContent)).toBe(false);
  return result.structuredContent;
}

async function refused(name: string, args: unknown) {
  const result = await call(name, args);
  expect(result.isError).toBe(true);
  return result.structuredContent as { message: string; violations?: unknown[] };
}

const count = (table: string) => (t.sqlite.prepare(`SELECT count(*) AS n FROM ${table}`).get() as { n: number }).n;
const agent = { name: "  Helper  ", sourceNote: "  https://example.test/q  " };
const memo = (tempId: string, fields: Record<string, unknown> = {}) => ({ ...proposedMemo(tempId), ...fields });
const draft = (fields: Record<string, unknown> = {}) => ({
  proposedNodes: [memo("a", { isPrimary: true, name: "Grace", proposedTagIds: [ids.person] })],
  proposedEdges: [{ fromRef: { kind: "temp", tempId: "a" }, toRef: { kind: "existing", nodeId: ids.ada }, edgeTypeId: ids.type, rationale: null }],
  ...fields,
});
const edit = (memoId: string, fields: Record<string, unknown> = {}) => ({
  memoId,
  addTagIds: [],
  removeTagIds: [],
  addSearchTerms: [],
  removeSearchTerms: [],
  ...fields,
});
const edits = (fields: Record<string, unknown> = {}) => ({ memoEdits: [], addLinks: [], removeLinks: [], rationale: null, ...fields });

const item = (id: string) => queueSnapshot().find((i) => i.id === id) as QueueItem & Record<string, any>;

describe("vocabulary tools", () => {
  it.each([
    ["create_tag", "list_tags"],
    ["create_link_type", "list_link_types"],
  ])("%s is refused in review mode and names %s", async (tool, list) => {
    const failure = await refused(tool, { name: "novelist" });
    expect(failure.message).toBe(
      `${tool}: creating vocabulary is only allowed when direct write is enabled for this workspace. This workspace runs in review mode, so reuse an existing item from ${list} instead.`,
    );
    expect(count(tool === "create_tag" ? "tag" : "edge_type")).toBe(tool === "create_tag" ? 2 : 1);
  });

  it("creates a trimmed tag with its colour and reports each implication", async () => {
    await directWrite();
    const answer = await ok("create_tag", {
      name: "  novelist ",
      description: "  writes novels ",
      colorHex: "#ABCDEF",
      impliesTagIds: [ids.tag, "nope", 7],
    });
    expect(answer).toMatchObject({
      created: true,
      tag: { name: "novelist", description: "writes novels", colorHex: "#ABCDEF" },
      appliedImplies: [ids.tag],
      rejectedImplies: [{ impliedTagId: "nope", reason: "tag not found: nope" }],
      message: "Tag created in this workspace. Use its id verbatim in proposedTagIds. Reusing existing tags keeps the pool clean - only create when nothing fits.",
    });
    expect(t.sqlite.prepare("SELECT implied_id FROM implied_tag WHERE tag_id = ?").all(answer.tag.id)).toEqual([{ implied_id: ids.tag }]);
  });

  it("creates a link type with a palette colour when none is given", async () => {
    await directWrite();
    const answer = await ok("create_link_type", { name: "authored by", description: "   " });
    expect(answer.linkType).toMatchObject({ name: "authored by", description: null, colorHex: expect.stringMatching(/^#[0-9a-f]{6}$/) });
    expect(answer.message).toBe(
      "Link type created in this workspace. Use its id verbatim in edgeTypeId. It must stay evergreen - its truth between two memos must never change with time.",
    );
  });

  it.each([
    ["create_tag", { name: "   " }, 'create_tag: "name" must be a non-empty string'],
    ["create_tag", { name: 5 }, 'create_tag: "name" must be a non-empty string'],
    ["create_tag", { name: "n".repeat(257) }, 'create_tag: "name" must be 256 characters or fewer'],
    ["create_tag", { name: "x", colorHex: "red" }, 'create_tag: "colorHex" must be a hex colour like #1a2b3c, or omitted.'],
    ["create_link_type", { name: "" }, 'create_link_type: "name" must be a non-empty string'],
    ["create_link_type", { name: "x", colorHex: "#12345" }, 'create_link_type: "colorHex" must be a hex colour like #1a2b3c, or omitted.'],
  ])("%s %j fails", async (tool, args, message) => {
    await directWrite();
    expect((await refused(tool, args)).message).toBe(message);
    expect(count("tag") + count("edge_type")).toBe(3);
  });
});

describe("submit_draft", () => {
  it("queues a reviewable draft and writes nothing to the graph", async () => {
    const before = count("node");
    const answer = await ok("submit_draft", { agent, draft: draft() });
    expect(answer).toEqual({
      persisted: false,
      draftId: expect.any(String),
      acceptedMemos: 1,
      acceptedLinks: 1,
      reusedTags: [],
      reusedLinkTypes: [],
      attachedFileReferences: 0,
      rejectedFileReferences: [],
      message: "Draft submitted. The user will review it in Quenlow's Drafts page; nothing is written to the graph until they accept it.",
    });
    expect(item(answer.draftId)).toMatchObject({ kind: "agent", status: "success", label: "Grace", agentName: "Helper", sourceNote: "https://example.test/q" });
    await queueSaved();
    expect(count("draft_queue")).toBe(1);
    expect(count("node")).toBe(before);
  });

  it("reuses an existing tag of the same name and says so", async () => {
    const proposedTags = [{ tempId: "t1", name: "  writer ", description: null, impliesTagIds: [] }];
    const nodes = [memo("a", { isPrimary: true, proposedTagIds: ["t1", ids.tag] })];
    const answer = await ok("submit_draft", { agent, draft: draft({ proposedNodes: nodes, proposedEdges: [], proposedTags }) });
    expect(answer.reusedTags).toEqual([{ tempId: "t1", name: "writer", existingId: ids.tag }]);
    expect(answer.message).toBe(
      `Draft submitted. The user will review it in Quenlow's Drafts page; nothing is written to the graph until they accept it. Reconciled with existing vocabulary: tag "writer" already exists, reused id ${ids.tag}.`,
    );
    const queued = item(answer.draftId).draft;
    expect(queued.proposedTags).toEqual([]);
    expect(queued.proposedNodes[0].proposedTagIds).toEqual([ids.tag]);
  });

  it("attaches a bookmark for a real absolute path and rejects the rest without failing", async () => {
    const nodes = [
      memo("new", { isPrimary: true, filePath: `  ${REAL_FILE} ` }),
      memo("matched", { matchedExistingNodeId: ids.bob, filePath: REAL_FILE }),
      memo("relative", { filePath: "notes/plan.pdf" }),
      memo("gone", { filePath: "/nowhere/plan.pdf" }),
      // A file reference the agent made up itself never reaches the draft.
      memo("forged", { fileReference: { bookmark: "bm:/etc/shadow", path: "/home/me/a.pdf" } }),
    ];
    const answer = await ok("submit_draft", { agent, draft: draft({ proposedNodes: nodes, proposedEdges: [] }) });
    expect(answer.attachedFileReferences).toBe(1);
    expect(answer.rejectedFileReferences).toEqual([
      { tempId: "matched", filePath: REAL_FILE, reason: "file references can only be set on a new memo, not one matched to an existing memo" },
      { tempId: "relative", filePath: "notes/plan.pdf", reason: "filePath must be an absolute path" },
      { tempId: "gone", filePath: "/nowhere/plan.pdf", reason: "No such file or directory" },
    ]);
    expect(bookmarked).toEqual([REAL_FILE]);
    const queued = item(answer.draftId).draft.proposedNodes;
    expect(queued.map((m: any) => m.fileReference ?? null)).toEqual([{ bookmark: `bm:${REAL_FILE}`, path: REAL_FILE }, null, null, null, null]);
  });

  it.each([
    ["no agent", { draft: {} }, 'submit_draft: "agent" must be an object with at least { name }', undefined],
    ["an agent list", { agent: ["x"], draft: {} }, 'submit_draft: "agent" must be an object with at least { name }', undefined],
    ["a blank agent name", { agent: { name: "  " }, draft: {} }, 'submit_draft: "agent.name" must be a non-empty string', undefined],
    ["a draft of the wrong shape", { agent, draft: { proposedNodes: "x" } }, "submit_draft: draft did not match the expected shape", [{ path: "proposedNodes", message: expect.any(String) }, { path: "proposedEdges", message: expect.any(String) }]],
  ])("refuses %s", async (_label, args, message, violations) => {
    const failure = await refused("submit_draft", args);
    expect(failure.message).toBe(message);
    expect(failure.violations).toEqual(violations);
    expect(queueSnapshot()).toHaveLength(0);
  });

  it("refuses ids outside the vocabulary, and a hidden memo as if it did not exist", async () => {
    const nodes = [memo("a", { isPrimary: true, proposedTagIds: ["made-up"], matchedExistingNodeId: ids.secret })];
    const links = [{ fromRef: { kind: "temp", tempId: "a" }, toRef: { kind: "existing", nodeId: ids.secret }, edgeTypeId: "rel", rationale: null }];
    const failure = await refused("submit_draft", { agent, draft: draft({ proposedNodes: nodes, proposedEdges: links }) });
    expect(failure.message).toBe("submit_draft: draft contained values outside the user's vocabulary");
    expect(failure.violations).toEqual([
      { kind: "unknownTagId", tagId: "made-up", tempId: "a" },
      { kind: "unknownNodeId", nodeId: ids.secret },
      { kind: "unknownEdgeTypeId", edgeTypeId: "rel" },
      { kind: "unknownNodeId", nodeId: ids.secret },
    ]);
  });

  it("writes at once with direct write on", async () => {
    await directWrite();
    const proposedEdgeTypes = [{ tempId: "k", name: "KNOWS", description: null }];
    const links = [{ fromRef: { kind: "temp", tempId: "a" }, toRef: { kind: "existing", nodeId: ids.ada }, edgeTypeId: "k", rationale: null }];
    const answer = await ok("submit_draft", { agent, draft: draft({ proposedEdges: links, proposedEdgeTypes }) });
    expect(answer).toMatchObject({
      persisted: true,
      createdMemoIds: [expect.any(String)],
      matchedExistingMemoIds: [],
      createdLinkIds: [expect.any(String)],
      createdTagIds: [],
      createdLinkTypeIds: [],
      reusedLinkTypes: [{ tempId: "k", name: "KNOWS", existingId: ids.type }],
      skippedSelfLinks: 0,
      skippedExistingLinks: 0,
      message: `Written directly to the graph (direct-write is enabled for this workspace). No review step. Reconciled with existing vocabulary: link type "KNOWS" already exists, reused id ${ids.type}.`,
    });
    const grace = answer.createdMemoIds[0];
    expect(t.sqlite.prepare("SELECT edge_type_id AS type, to_node_id AS target FROM edge WHERE from_node_id = ?").all(grace)).toEqual([
      { type: ids.type, target: ids.ada },
    ]);
    expect(queueSnapshot()).toHaveLength(0);
  });
});

describe("propose_memo_edits", () => {
  it("queues the edits with their counts, turning filePath into a file reference or a clear", async () => {
    const cleo = (await createNode({ name: "Cleo" })).id;
    const editDraft = edits({
      memoEdits: [
        edit(ids.ada, { addTagIds: [ids.tag], addSearchTerms: ["AL", "Countess"], set: { note: "Mathematician", filePath: null } }),
        edit(ids.bob, { removeTagIds: [ids.person], set: { filePath: REAL_FILE, fileReference: { bookmark: "forged", path: "/x" } } }),
      ],
      addLinks: [{ fromMemoId: ids.bob, toMemoId: ids.ada, edgeTypeId: ids.type, rationale: `Because ${ids.ada} met them` }],
      removeLinks: [{ linkId: ids.link }],
      rationale: `Tidy ${ids.bob.slice(0, 8)}, ${cleo.toUpperCase()} and (${ids.secret}).`,
    });
    const answer = await ok("propose_memo_edits", { agent, editDraft });
    expect(answer).toEqual({
      persisted: false,
      draftId: expect.any(String),
      acceptedMemoEdits: 2,
      acceptedTagAdds: 1,
      acceptedTagRemoves: 1,
      acceptedSearchTermAdds: 2,
      acceptedSearchTermRemoves: 0,
      acceptedFieldEdits: 3,
      acceptedLinkAdds: 1,
      acceptedLinkRemoves: 1,
      acceptedDeletes: 0,
      rejectedFileReferences: [],
      message: "Edit draft submitted. The user will review it in Quenlow's Drafts page; nothing is written to the graph until they accept it.",
    });
    const queued = item(answer.draftId);
    expect(queued).toMatchObject({ kind: "agent-edits", status: "success", agentName: "Helper" });
    expect(queued.editDraft.memoEdits.map((e: any) => e.set)).toEqual([
      { note: "Mathematician", fileReference: null },
      { fileReference: { bookmark: `bm:${REAL_FILE}`, path: REAL_FILE } },
    ]);
    expect(queued.editDraft.addLinks[0].rationale).toBe("Because Ada met them");
    // Ids in the texts are named, a hidden memo's never.
    expect(queued.editDraft.rationale).toBe(`Tidy Bob, Cleo and (${ids.secret}).`);
    expect(t.sqlite.prepare("SELECT note FROM node WHERE id = ?").get(ids.ada)).toEqual({ note: null });
  });

  it.each([
    ["", "filePath must be an absolute path string, or null to clear"],
    [42, "filePath must be an absolute path string, or null to clear"],
    ["docs/a.pdf", "filePath must be an absolute path"],
  ])("rejects the file path %j and keeps the rest of the edit", async (filePath, reason) => {
    const editDraft = edits({ memoEdits: [edit(ids.ada, { set: { note: "n", filePath } })] });
    const answer = await ok("propose_memo_edits", { agent, editDraft });
    expect(answer.rejectedFileReferences).toEqual([{ memoId: ids.ada, filePath, reason }]);
    expect(answer.acceptedFieldEdits).toBe(1);
    expect(item(answer.draftId).editDraft.memoEdits[0].set).toEqual({ note: "n" });
  });

  it("never reaches a hidden memo or a link that touches one", async () => {
    const editDraft = edits({
      memoEdits: [edit(ids.secret, { addSearchTerms: ["x"] })],
      removeLinks: [{ linkId: ids.hiddenLink }],
      deleteMemos: [{ memoId: ids.secret, rationale: null }],
    });
    const failure = await refused("propose_memo_edits", { agent, editDraft });
    expect(failure.message).toBe("propose_memo_edits: edits contained values outside the user's vocabulary or violated structural rules");
    expect(failure.violations).toEqual([
      { kind: "unknownNodeId", nodeId: ids.secret },
      { kind: "unknownNodeId", nodeId: ids.secret },
      { kind: "unknownLinkId", linkId: ids.hiddenLink },
    ]);
  });

  it("removes a link between visible memos the draft does not otherwise name", async () => {
    const answer = await ok("propose_memo_edits", { agent, editDraft: edits({ removeLinks: [{ linkId: ids.link }] }) });
    expect(answer).toMatchObject({ acceptedMemoEdits: 0, acceptedLinkRemoves: 1 });
  });

  it("passes a shape failure through in the validator's words", async () => {
    const failure = await refused("propose_memo_edits", { agent, editDraft: { memoEdits: [{}] } });
    expect(failure).toEqual({ message: "Edit draft did not match the expected shape" });
  });

  it("applies at once with direct write on", async () => {
    await directWrite();
    const editDraft = edits({
      memoEdits: [edit(ids.ada, { addTagIds: [ids.tag], set: { name: "Ada Lovelace", filePath: REAL_FILE } })],
      removeLinks: [{ linkId: ids.link }],
      deleteMemos: [{ memoId: ids.bob, rationale: null }],
    });
    const answer = await ok("propose_memo_edits", { agent, editDraft });
    expect(answer).toEqual({
      persisted: true,
      appliedTagAdds: 1,
      appliedTagRemoves: 0,
      appliedSearchTermAdds: 0,
      appliedSearchTermRemoves: 0,
      appliedFieldEdits: 2,
      fieldEditFailures: [],
      createdLinkIds: [],
      removedLinkIds: [ids.link],
      deletedMemoIds: [ids.bob],
      skippedExistingLinks: 0,
      skippedMissingLinks: 0,
      skippedMissingDeletes: 0,
      rejectedFileReferences: [],
      message: "Edits applied directly to the graph (direct-write is enabled for this workspace). No review step.",
    });
    expect(t.sqlite.prepare("SELECT name, file_path AS path FROM node WHERE id = ?").get(ids.ada)).toEqual({ name: "Ada Lovelace", path: REAL_FILE });
    expect(queueSnapshot()).toHaveLength(0);
  });
});

describe("list, revise and discard", () => {
  function store(item: Record<string, unknown>) {
    t.sqlite
      .prepare("INSERT INTO draft_queue (id, payload, queued_at, updated_at) VALUES (?, ?, ?, ?)")
      .run(item.id, JSON.stringify(item), item.queuedAt, 0);
  }

  /** A fresh page: the stored rows are read by the first tool that needs the queue. */
  async function reload() {
    await resetQueueForTests();
  }

  // One instant for every stored item, so their order by id does not depend on the clock ticking
  // between two calls.
  const storedAt = Date.now();
  const stored = (id: string, kind: string, status: string, extra: Record<string, unknown> = {}) => ({
    id,
    kind,
    label: `label ${id}`,
    queuedAt: storedAt - id.charCodeAt(0),
    status,
    activity: [],
    guidelines: "",
    memoLimit: null,
    context: { kind: "self" },
    memoIds: [],
    ...extra,
  });

  it("lists only reviewable drafts, newest first, with hidden memos left out", async () => {
    const classification = draft({
      proposedNodes: [memo("a", { isPrimary: true, fileReference: { bookmark: "b", path: "/p" } }), memo("s", { matchedExistingNodeId: ids.secret })],
      proposedEdges: [{ fromRef: { kind: "temp", tempId: "s" }, toRef: { kind: "temp", tempId: "a" }, edgeTypeId: ids.type, rationale: null }],
    });
    store(stored("a", "classifier", "success", { draft: classification }));
    store(stored("b", "reclassify", "success", { editDraft: edits({ memoEdits: [edit(ids.ada, { set: { note: "x", fileReference: null } }), edit(ids.secret)], removeLinks: [{ linkId: ids.hiddenLink }] }) }));
    store(stored("c", "classifier", "error", { title: "Interrupted" }));
    store(stored("d", "reclassify", "running"));
    await reload();
    const { drafts } = await ok("list_drafts");
    expect(drafts.map((d: any) => [d.draftId, d.kind, d.submittedBy])).toEqual([
      ["a", "classification", "Quenlow (capture)"],
      ["b", "edits", "Quenlow (reclassify)"],
    ]);
    expect(drafts[0].classification.proposedMemos.map((m: any) => [m.tempId, m.filePath])).toEqual([["a", "/p"]]);
    expect(drafts[0].classification.proposedLinks).toEqual([]);
    expect(drafts[1].edits).toEqual({
      memoEdits: [{ memoId: ids.ada, addTagIds: [], removeTagIds: [], addSearchTerms: [], removeSearchTerms: [], set: { note: "x", filePath: null } }],
      addLinks: [],
      removeLinks: [],
      deleteMemos: [],
      rationale: null,
      proposedTags: [],
      proposedLinkTypes: [],
    });
    expect(drafts[1].sourceNote).toBeNull();
  });

  it("revises a draft in place without writing, even with direct write on", async () => {
    const { draftId } = await ok("submit_draft", { agent, draft: draft() });
    await directWrite();
    const revised = await ok("revise_draft", {
      draftId: ` ${draftId} `,
      draft: draft({ proposedNodes: [memo("z", { isPrimary: true, name: "Grace Hopper" })], proposedEdges: [] }),
    });
    expect(revised).toMatchObject({ revised: true, draftId, kind: "classification", acceptedMemos: 1, acceptedLinks: 0 });
    expect(revised.message).toBe(
      "Draft revised in place. The user will review the updated version in the Drafts page; nothing is written to the graph until they accept it.",
    );
    expect(item(draftId)).toMatchObject({ label: "Grace", agentName: "Helper", draft: { proposedNodes: [{ name: "Grace Hopper" }] } });
    expect(count("node")).toBe(3);
    expect((await ok("list_drafts")).drafts[0].classification.proposedMemos[0].name).toBe("Grace Hopper");
  });

  it("refuses a revision of the wrong kind or of a draft still running", async () => {
    const { draftId: editsId } = await ok("propose_memo_edits", { agent, editDraft: edits({ memoEdits: [edit(ids.ada, { addSearchTerms: ["x"] })] }) });
    const { draftId: draftsId } = await ok("submit_draft", { agent, draft: draft() });
    store(stored("r", "classifier", "running"));
    await reload();
    const cases: [Record<string, unknown>, string][] = [
      [{ draftId: " " }, 'revise_draft: "draftId" must be a non-empty string'],
      [{ draftId: "r", draft: draft() }, 'revise_draft: no reviewable draft with id "r" - call list_drafts for the current draft ids'],
      [{ draftId: "missing" }, 'revise_draft: no reviewable draft with id "missing" - call list_drafts for the current draft ids'],
      [{ draftId: editsId, draft: draft() }, 'revise_draft: this draft is an "edits" draft; pass only "editDraft", not "draft".'],
      [{ draftId: editsId, editDraft: null }, 'revise_draft: this draft is an "edits" draft; pass the replacement in "editDraft" (propose_memo_edits shape).'],
      [{ draftId: draftsId, draft: draft(), editDraft: edits() }, 'revise_draft: this draft is a "classification" draft; pass only "draft", not "editDraft".'],
      [{ draftId: draftsId }, 'revise_draft: this draft is a "classification" draft; pass the replacement in "draft" (submit_draft shape).'],
    ];
    for (const [args, message] of cases) expect((await refused("revise_draft", args)).message).toBe(message);
    const revised = await ok("revise_draft", { draftId: editsId, editDraft: edits({ deleteMemos: [{ memoId: ids.bob, rationale: null }] }) });
    expect(revised).toMatchObject({ kind: "edits", acceptedMemoEdits: 0, acceptedDeletes: 1 });
  });

  it("discards a draft once, whatever its status", async () => {
    store(stored("r", "classifier", "running"));
    await reload();
    expect(await ok("discard_draft", { draftId: "r" })).toEqual({ discarded: true, draftId: "r" });
    expect((await refused("discard_draft", { draftId: "r" })).message).toBe(
      'discard_draft: no draft with id "r" - it may have already been reviewed or discarded',
    );
    expect((await refused("discard_draft", {})).message).toBe('discard_draft: "draftId" must be a non-empty string');
    await queueSaved();
    expect(count("draft_queue")).toBe(0);
  });
});

describe("answering only once the queue is saved", () => {
  /** Holds every write to draft_queue until released, or fails it with `failure`. */
  function holdQueueWrites() {
    const held: (() => void)[] = [];
    const state = { failure: null as string | null, held };
    const execute = t.bridge.invoke.bind(t.bridge);
    t.bridge.invoke = async (cmd, args) => {
      if (cmd === "plugin:sql|execute" && /"draft_queue"/.test(String(args?.query))) {
        if (state.failure) throw state.failure;
        await new Promise<void>((resolve) => held.push(resolve));
      }
      return execute(cmd, args);
    };
    return state;
  }
  const settled = async (p: Promise<unknown>) => {
    let done = false;
    void p.then(() => (done = true));
    for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0));
    return done;
  };

  it("answers submit_draft and propose_memo_edits after the draft's row is written", async () => {
    const writes = holdQueueWrites();
    for (const [tool, args] of [
      ["submit_draft", { agent, draft: draft() }],
      ["propose_memo_edits", { agent, editDraft: edits({ memoEdits: [edit(ids.ada, { addSearchTerms: ["x"] })] }) }],
    ] as const) {
      const answer = call(tool, args);
      expect(await settled(answer)).toBe(false);
      while (writes.held.length > 0) writes.held.shift()!();
      const result = await answer;
      expect(result.isError).toBe(false);
      expect(t.sqlite.prepare("SELECT id FROM draft_queue WHERE id = ?").get(result.structuredContent.draftId)).toBeTruthy();
    }
  });

  it("fails a submission, a revision and a discard whose save fails, and undoes each", async () => {
    const { draftId } = await ok("submit_draft", { agent, draft: draft() });
    await queueSaved();
    const writes = holdQueueWrites();
    writes.failure = "disk I/O error";
    const submit = await refused("submit_draft", { agent, draft: draft() });
    expect(submit.message).toBe("submit_draft: the draft could not be saved, so it was not queued: disk I/O error");
    const propose = await refused("propose_memo_edits", { agent, editDraft: edits({ memoEdits: [edit(ids.ada, { addSearchTerms: ["x"] })] }) });
    expect(propose.message).toBe("propose_memo_edits: the draft could not be saved, so it was not queued: disk I/O error");
    const before = item(draftId);
    const revise = await refused("revise_draft", { draftId, draft: draft({ proposedEdges: [] }) });
    expect(revise.message).toBe("revise_draft: the revision could not be saved, so the draft is unchanged: disk I/O error");
    expect(item(draftId)).toBe(before);
    const discard = await refused("discard_draft", { draftId });
    expect(discard.message).toBe("discard_draft: the discard could not be saved, so the draft is still queued: disk I/O error");
    expect(queueSnapshot().map((i) => i.id)).toEqual([draftId]);
    writes.failure = null;
    await queueSaved();
    expect(count("draft_queue")).toBe(1);
  });
});
