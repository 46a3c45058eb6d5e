// The reclassifier against the fake providers on a real migrated database.

import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeAi } from "../../../../tools/fake-ai/server.mjs";
import { openTestDatabase, type TestDatabase } from "../../db/testing";
import { saveSlotConfig } from "../../services/aiSlot.service";
import { createEdge } from "../../services/edge.service";
import { createEdgeType } from "../../services/edgeType.service";
import { createNode, type NodeRecord } from "../../services/node.service";
import { addTagToNode } from "../../services/nodeTag.service";
import { createTag } from "../../services/tag.service";
import { AiProviderException, AiVocabularyException } from "../../services/ai/errors";
import { reclassifyMemos } from "./reclassify";
import { reclassifierSystemPrompt } from "./reclassifyPrompts";
import { AGENT_EDIT_DRAFT_SCHEMA, RECLASSIFIER_RESPONSE_SCHEMA } from "../../services/ai/reclassifySchema";
import { resetEmbeddingQueueForTests } from "../embeddings/reembedQueue";
import { secretCommands, startFakeProviders, stopFakeProviders } from "../testSupport";

let fake: FakeAi;
let t: TestDatabase;

beforeAll(async () => {
  fake = await startFakeProviders();
});
afterAll(() => stopFakeProviders(fake));
beforeEach(async () => {
  t = await openTestDatabase({ commands: secretCommands({ "aiProvider.openai.apiKey": "sk-test" }).commands });
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  await saveSlotConfig({ slot: "classifier", providerId: "openai", modelId: "gpt-5-mini" });
  await saveSlotConfig({ slot: "embedder", providerId: "openai", modelId: "text-embedding-3-small" });
  for (const table of ["implied_tag", "node_tag", "edge", "tag", "edge_type"]) t.sqlite.prepare(`DELETE FROM ${table}`).run();
});
afterEach(async () => {
  await resetEmbeddingQueueForTests();
  fake.reset();
  vi.restoreAllMocks();
  await t.close();
});

const answer = (over: object) => ({ memoEdits: [], addLinks: [], removeLinks: [], deleteMemos: [], rationale: null, ...over });
const edit = (memoId: string, over: object = {}) => ({ memoId, addTagIds: [], removeTagIds: [], addSearchTerms: [], removeSearchTerms: [], ...over });
const userPrompt = () => fake.requests.find((r) => r.kind === "chat")!.body.messages.find((m: { role: string }) => m.role === "user").content;

interface World {
  espresso: NodeRecord;
  coffee: NodeRecord;
  secret: NodeRecord;
  drinkId: string;
  aboutId: string;
  linkId: string;
}

async function world(): Promise<World> {
  const drink = await createTag({ name: "drink", colorHex: "#6366f1" });
  const about = await createEdgeType({ name: "about", colorHex: "#6366f1" });
  const espresso = await createNode({
    name: "Espresso",
    note: "Strong coffee.",
    url: "https://example.org/e",
    date: new Date("2026-05-01T00:00:00Z"),
    searchTerms: ["shot"],
  });
  const coffee = await createNode({ name: "Coffee" });
  const secret = await createNode({ name: "Secret" });
  await addTagToNode({ nodeId: espresso.id, tagId: drink.id });
  const link = await createEdge({ fromNodeId: espresso.id, toNodeId: secret.id, edgeTypeId: about.id });
  t.sqlite.prepare("UPDATE node SET hidden = 1 WHERE id = ?").run(secret.id);
  return { espresso, coffee, secret, drinkId: drink.id, aboutId: about.id, linkId: link.id };
}

describe("reclassifyMemos", () => {
  it("shows the visible selection with tags and links, and names memos in the rationales", async () => {
    const w = await world();
    fake.script("openai", "chat", {
      content: JSON.stringify(
        answer({
          addLinks: [{ fromMemoId: w.coffee.id, toMemoId: w.espresso.id, edgeTypeId: w.aboutId, rationale: `${w.espresso.id.slice(0, 8)} is coffee` }],
          rationale: `Linked ${w.coffee.id} to ${w.espresso.id}.`,
        }),
      ),
    });

    const result = await reclassifyMemos({ memoIds: [w.espresso.id, w.secret.id, w.coffee.id], guidelines: "" });

    expect(result.classifierModelId).toBe("gpt-5-mini");
    expect(result.editDraft.rationale).toBe("Linked Coffee to Espresso.");
    expect(result.editDraft.addLinks[0].rationale).toBe("Espresso is coffee");
    expect(result.timings.phases.preRetrievalEmbedMs).toBeNull();
    const prompt = userPrompt();
    expect(prompt).toContain(
      [
        `- memoId: ${w.espresso.id} | name: Espresso`,
        `  tags: ${w.drinkId} (drink)`,
        "  note: Strong coffee.",
        "  url: https://example.org/e",
        "  date: 2026-05-01T00:00:00.000Z",
        "  search terms: shot",
        "  links:",
        `    - linkId: ${w.linkId} | outgoing | edgeType: ${w.aboutId} (about) | other: ${w.secret.id} ((unknown))`,
        `- memoId: ${w.coffee.id} | name: Coffee`,
        "  tags: (none)",
        "  search terms: (none)",
        "  links: (none)",
      ].join("\n"),
    );
    expect(prompt).not.toContain(`memoId: ${w.secret.id}`);
  });

  it("answers an empty edit draft with the model's rationale when nothing should change", async () => {
    const w = await world();
    fake.script("openai", "chat", { content: JSON.stringify(answer({ rationale: "Already well filed." })) });
    const result = await reclassifyMemos({ memoIds: [w.espresso.id], guidelines: "" });
    expect(result.editDraft).toEqual({ memoEdits: [], addLinks: [], removeLinks: [], rationale: "Already well filed." });
  });

  it.each([
    ["a deletion outside the selection", (w: World) => answer({ deleteMemos: [{ memoId: w.coffee.id, rationale: null }] }), "deleteOutsideSelection"],
    ["an end after the stored date", (w: World) => answer({ memoEdits: [edit(w.espresso.id, { set: { dateEnd: "2026-01-01" } })] }), "invalidFieldEdit"],
    ["a link to a hidden memo", (w: World) => answer({ addLinks: [{ fromMemoId: w.espresso.id, toMemoId: w.secret.id, edgeTypeId: w.aboutId, rationale: null }] }), "unknownNodeId"],
  ])("rejects %s", async (_name, make, kind) => {
    const w = await world();
    fake.script("openai", "chat", { content: JSON.stringify(make(w)) });
    const error = await reclassifyMemos({ memoIds: [w.espresso.id], guidelines: "" }).catch((e) => e);
    expect(error).toBeInstanceOf(AiVocabularyException);
    expect(error.violations.map((v: { kind: string }) => v.kind)).toEqual([kind]);
  });

  it("passes guidance and wraps a provider failure", async () => {
    const w = await world();
    fake.script("openai", "chat", { status: 500, always: true });
    const error = await reclassifyMemos({ memoIds: [w.coffee.id], guidelines: " prefer drinks " }).catch((e) => e);
    expect(error).toBeInstanceOf(AiProviderException);
    expect(error.message).toBe("LLM provider failed during reclassification");
    expect(userPrompt()).toContain(
      "\n# User guidelines\nThe user has provided the following instructions for this reclassification. Follow them.\nprefer drinks\n",
    );
  });
});

describe("reclassifier wording", () => {
  it("system prompt", async () => {
    await expect(reclassifierSystemPrompt()).toMatchFileSnapshot("./golden/reclassifier-system.txt");
  });

  it("its own schema names only the tools it has; the agents' variant names the agent tools", async () => {
    const own = JSON.stringify(RECLASSIFIER_RESPONSE_SCHEMA);
    expect(own).not.toMatch(/search_memos|filter_memos|inspect_memo|list_tags|filePath/);
    expect(own).toContain("edges[].edgeId");
    await expect(JSON.stringify(AGENT_EDIT_DRAFT_SCHEMA, null, 2)).toMatchFileSnapshot("./golden/agent-edit-draft-schema.json");
    expect((AGENT_EDIT_DRAFT_SCHEMA.required ?? []).includes("deleteMemos")).toBe(false);
  });
});
