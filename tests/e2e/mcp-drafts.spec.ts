// An outside agent's proposals end to end: the official MCP client calls the vocabulary and
// draft tools on quenlow-headless, the drafts wait on the Drafts page of the real interface,
// and only the user's approval writes them - unless the workspace allows direct writes.
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Client } from "@modelcontextprotocol/sdk/client/index.js";
import type { Page } from "@playwright/test";
import { test, expect, type Host } from "./harness";
import { proposedMemo, sdkClient, servedWorkspace } from "./mcpClient";
import { workspace } from "./memoSeed";

test.use({ viewport: { width: 1280, height: 832 }, hostOptions: workspace });

const SHOTS = resolve(__dirname, "artifacts", "screens");
const agent = { name: "E2E agent", sourceNote: "https://example.test/tarte" };

/** The sample workspace served, the main page open and an SDK client connected. */
async function connected(host: Host, page: Page, settings: Record<string, string> = {}) {
  const served = await servedWorkspace(host);
  for (const [key, value] of Object.entries(settings))
    await served.sql.run("INSERT INTO app_setting (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value", [key, value]);
  await host.open(page);
  await expect.poll(async () => (await host.invoke("mcp_running", {}, "capture")).ok, { timeout: 15_000 }).toBe(served.port);
  const { client, transport } = sdkClient(served.port, served.token);
  await client.connect(transport);
  return { ...served, client };
}

function tools(client: Client) {
  const call = async (name: string, args: Record<string, unknown> = {}) => {
    const result = await client.callTool({ name, arguments: args });
    expect(result.isError, `${name}: ${JSON.stringify(result.structuredContent)}`).toBe(false);
    return result.structuredContent as Record<string, any>;
  };
  const refused = async (name: string, args: Record<string, unknown>) => {
    const result = await client.callTool({ name, arguments: args });
    expect(result.isError).toBe(true);
    return result.structuredContent as { message: string; violations?: unknown[] };
  };
  return { call, refused };
}

const memo = proposedMemo;

async function openDrafts(page: Page) {
  await page.getByTestId("nav-drafts").click();
  await expect(page.getByTestId("drafts-page")).toBeVisible();
}

async function shot(page: Page, name: string) {
  if (!process.env.QUENLOW_SCREENSHOTS) return;
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, name), fullPage: true });
}

test("an agent's draft and edits wait on the Drafts page and reach the graph only when approved", async ({ host, page }) => {
  const { ids, sql, client } = await connected(host, page);
  const { call, refused } = tools(client);
  const recipe = join(host.home, "tarte-tatin.pdf");
  writeFileSync(recipe, "%PDF-1.4\n");
  try {
    expect((await refused("create_tag", { name: "dessert" })).message).toBe(
      "create_tag: creating vocabulary is only allowed when direct write is enabled for this workspace. This workspace runs in review mode, so reuse an existing item from list_tags instead.",
    );
    const food = (await call("list_tags")).tags.find((t: { name: string }) => t.name === "food").id;
    const linkType = (await call("list_link_types")).linkTypes[0];
    const link = { fromRef: { kind: "temp", tempId: "t" }, toRef: { kind: "existing", nodeId: ids["Crème brûlée recipe"] }, edgeTypeId: linkType.id, rationale: null };

    const wrong = await refused("submit_draft", {
      agent,
      draft: { proposedNodes: [memo("t", "Tarte Tatin", { isPrimary: true, proposedTagIds: ["sweet"] })], proposedEdges: [] },
    });
    expect(wrong).toEqual({
      message: "submit_draft: draft contained values outside the user's vocabulary",
      violations: [{ kind: "unknownTagId", tagId: "sweet", tempId: "t" }],
    });
    expect((await refused("submit_draft", { agent: { name: " " }, draft: {} })).message).toBe('submit_draft: "agent.name" must be a non-empty string');

    const submitted = await call("submit_draft", {
      agent,
      draft: {
        proposedNodes: [
          memo("t", "Tarte Tatin", { isPrimary: true, proposedTagIds: [food], filePath: recipe }),
          memo("x", "Caramel", { filePath: "caramel.pdf" }),
        ],
        proposedEdges: [link],
      },
    });
    expect(submitted).toMatchObject({ persisted: false, acceptedMemos: 2, acceptedLinks: 1, attachedFileReferences: 1 });
    expect(submitted.rejectedFileReferences).toEqual([{ tempId: "x", filePath: "caramel.pdf", reason: "filePath must be an absolute path" }]);
    expect(await sql.rows("SELECT id FROM node WHERE name = 'Tarte Tatin'")).toEqual([]);

    // A second draft, revised, then discarded.
    const second = await call("submit_draft", { agent, draft: { proposedNodes: [memo("s", "Scones", { isPrimary: true })], proposedEdges: [] } });
    await call("revise_draft", { draftId: second.draftId, draft: { proposedNodes: [memo("s", "Cream scones", { isPrimary: true })], proposedEdges: [] } });
    const listed = (await call("list_drafts")).drafts;
    expect(listed.map((d: { draftId: string }) => d.draftId)).toEqual([second.draftId, submitted.draftId]);
    expect(listed[0].classification.proposedMemos[0].name).toBe("Cream scones");
    expect(listed[1]).toMatchObject({ kind: "classification", submittedBy: "E2E agent", sourceNote: agent.sourceNote });
    expect(listed[1].classification.proposedMemos[0].filePath).toBe(recipe);

    await openDrafts(page);
    const cards = page.getByTestId("draft-card");
    await expect(cards).toHaveCount(2);
    await expect(cards.filter({ hasText: "Tarte Tatin" })).toContainText("From E2E agent");
    await expect(cards.filter({ hasText: "Scones" })).toHaveCount(1);
    await shot(page, "agent-drafts.png");

    expect(await call("discard_draft", { draftId: second.draftId })).toEqual({ discarded: true, draftId: second.draftId });
    await expect(cards).toHaveCount(1);
    expect((await refused("discard_draft", { draftId: second.draftId })).message).toBe(
      `discard_draft: no draft with id "${second.draftId}" - it may have already been reviewed or discarded`,
    );

    await cards.getByRole("button", { name: "Approve draft" }).click();
    await expect(page.getByText("Saved to graph")).toBeVisible();
    await expect(cards).toHaveCount(0);
    const [tarte] = await sql.rows<{ id: string; file_path: string; file_bookmark: string | null }>(
      "SELECT id, file_path, file_bookmark FROM node WHERE name = 'Tarte Tatin'",
    );
    expect(tarte.file_path).toBe(recipe);
    expect(tarte.file_bookmark).toBeTruthy();
    const inspected = (await call("inspect_memo", { memoId: tarte.id })).memo;
    expect(inspected).toMatchObject({ name: "Tarte Tatin", filePath: recipe, tagNames: ["food"] });
    expect(inspected.links).toEqual([expect.objectContaining({ direction: "outgoing", otherMemoId: ids["Crème brûlée recipe"] })]);

    // Edits to an existing memo, reviewed and saved.
    const old = ids["Old idea"];
    const bad = await refused("propose_memo_edits", { agent, editDraft: { memoEdits: [], addLinks: [], removeLinks: [{ linkId: "nope" }], rationale: null } });
    expect(bad).toEqual({
      message: "propose_memo_edits: edits contained values outside the user's vocabulary or violated structural rules",
      violations: [{ kind: "unknownLinkId", linkId: "nope" }],
    });
    const proposed = await call("propose_memo_edits", {
      agent,
      editDraft: {
        memoEdits: [{ memoId: old, addTagIds: [food], removeTagIds: [], addSearchTerms: ["someday"], removeSearchTerms: [], set: { note: "Revisit in spring." } }],
        addLinks: [],
        removeLinks: [],
        rationale: "Give the old idea a home.",
      },
    });
    expect(proposed).toMatchObject({ persisted: false, acceptedMemoEdits: 1, acceptedTagAdds: 1, acceptedSearchTermAdds: 1, acceptedFieldEdits: 1 });
    const editCard = cards.filter({ has: page.getByRole("button", { name: /E2E agent edited/ }) });
    await expect(editCard).toContainText("Edits from E2E agent");
    await editCard.getByRole("button", { name: /E2E agent edited/ }).click();
    await expect(editCard.getByTestId("edit-review")).toContainText("Give the old idea a home.");
    await expect(editCard.getByTestId("draft-agent-source")).toHaveText(["Submitted by E2E agent", agent.sourceNote].join(""));
    await shot(page, "agent-edits.png");
    await editCard.getByRole("button", { name: /^Save/ }).click();
    await expect(page.getByText("Edits saved")).toBeVisible();
    const [edited] = await sql.rows<{ note: string; search_terms: string }>("SELECT note, search_terms FROM node WHERE id = ?", [old]);
    expect(edited.note).toBe("Revisit in spring.");
    expect(JSON.parse(edited.search_terms)).toEqual(["someday"]);
    expect(await sql.rows("SELECT tag_id FROM node_tag WHERE node_id = ?", [old])).toEqual([{ tag_id: food }]);
  } finally {
    await client.close();
  }
});

test("with direct write on, vocabulary is created and edits apply at once", async ({ host, page }) => {
  const { ids, sql, client } = await connected(host, page, { mcpDirectWrite: "true" });
  const { call, refused } = tools(client);
  try {
    const tag = await call("create_tag", { name: "  dessert ", colorHex: "#ABCDEF" });
    expect(tag).toMatchObject({ created: true, tag: { name: "dessert", colorHex: "#ABCDEF" }, appliedImplies: [], rejectedImplies: [] });
    const type = await call("create_link_type", { name: "variant of", description: "A recipe derived from another." });
    expect(type.linkType).toMatchObject({ name: "variant of", description: "A recipe derived from another." });
    expect((await refused("create_tag", { name: "x", colorHex: "red" })).message).toBe('create_tag: "colorHex" must be a hex colour like #1a2b3c, or omitted.');

    const recipe = ids["Crème brûlée recipe"];
    const applied = await call("propose_memo_edits", {
      agent,
      editDraft: {
        memoEdits: [{ memoId: recipe, addTagIds: [tag.tag.id], removeTagIds: [], addSearchTerms: [], removeSearchTerms: [], set: { name: "Crème brûlée" } }],
        addLinks: [{ fromMemoId: recipe, toMemoId: ids["Café de Flore"], edgeTypeId: type.linkType.id, rationale: null }],
        removeLinks: [],
        rationale: null,
      },
    });
    expect(applied).toMatchObject({
      persisted: true,
      appliedTagAdds: 1,
      appliedFieldEdits: 1,
      createdLinkIds: [expect.any(String)],
      message: "Edits applied directly to the graph (direct-write is enabled for this workspace). No review step.",
    });
    expect(await sql.rows("SELECT name FROM node WHERE id = ?", [recipe])).toEqual([{ name: "Crème brûlée" }]);
    expect(await sql.rows("SELECT edge_type_id FROM edge WHERE id = ?", [applied.createdLinkIds[0]])).toEqual([{ edge_type_id: type.linkType.id }]);
    expect((await call("list_drafts")).drafts).toEqual([]);
    await openDrafts(page);
    await expect(page.getByTestId("draft-card")).toHaveCount(0);
  } finally {
    await client.close();
  }
});
