// The Drafts page through the real host: queue items stored in draft_queue are reviewed,
// edited and approved, and the graph then holds exactly the reviewed result.
import { randomUUID } from "node:crypto";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { test, expect, type Host } from "./harness";
import { proposedMemo } from "./mcpClient";
import { Sql, workspace } from "./memoSeed";

test.use({ viewport: { width: 1280, height: 832 }, hostOptions: workspace });

const SHOTS = resolve(__dirname, "artifacts", "screens");

interface World {
  sql: Sql;
  tags: Record<string, string>;
  linkType: string;
  memos: Record<string, string>;
  linkId: string;
}

async function seedWorld(host: Host): Promise<World> {
  const sql = await Sql.open(host);
  const now = Math.floor(Date.now() / 1000);
  const tags: Record<string, string> = {};
  for (const [name, color] of [
    ["person", "#10b981"],
    ["musician", "#ec4899"],
    ["book", "#6366f1"],
    ["romantic era", "#a855f7"],
  ]) {
    tags[name] = randomUUID();
    await sql.run("INSERT INTO tag (id, name, color_hex) VALUES (?, ?, ?)", [tags[name], name, color]);
  }
  await sql.run("INSERT INTO implied_tag (tag_id, implied_id) VALUES (?, ?)", [tags.musician, tags.person]);
  const linkType = randomUUID();
  await sql.run("INSERT INTO edge_type (id, name, color_hex) VALUES (?, ?, ?)", [linkType, "written by", "#f97316"]);
  const memos: Record<string, string> = {};
  for (const name of ["Clara Schumann", "Robert Schumann", "Old duplicate"]) {
    memos[name] = randomUUID();
    await sql.run("INSERT INTO node (id, name, search_terms, created_at, updated_at) VALUES (?, ?, '[]', ?, ?)", [memos[name], name, now, now]);
  }
  for (const tag of ["musician", "person"])
    await sql.run("INSERT INTO node_tag (node_id, tag_id) VALUES (?, ?)", [memos["Clara Schumann"], tags[tag]]);
  const linkId = randomUUID();
  await sql.run("INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id, created_at) VALUES (?, ?, ?, ?, ?)", [
    linkId,
    memos["Robert Schumann"],
    memos["Old duplicate"],
    linkType,
    now,
  ]);
  return { sql, tags, linkType, memos, linkId };
}

async function storeItem(sql: Sql, item: Record<string, unknown>): Promise<void> {
  await sql.run("INSERT INTO draft_queue (id, payload, queued_at, updated_at) VALUES (?, ?, ?, ?)", [
    item.id,
    JSON.stringify(item),
    item.queuedAt,
    Date.now(),
  ]);
}

function classifierItem(w: World) {
  return {
    id: randomUUID(),
    kind: "classifier",
    label: "Piano Sonata in G minor",
    queuedAt: Date.now() - 3 * 60_000,
    status: "success",
    activity: [],
    guidelines: "",
    memoLimit: null,
    context: { kind: "browser-tab", url: "https://example.test/sonata", title: "Piano Sonata" },
    classifierModelId: "gpt-test",
    unsearchableMemoCount: 0,
    draft: {
      proposedNodes: [
        proposedMemo("s", "Piano Sonata in G minor", { isPrimary: true, url: "https://example.test/sonata", proposedTagIds: [w.tags.book], rationale: "The captured page." }),
        proposedMemo("c", "Clara Schumann", { matchedExistingNodeId: w.memos["Clara Schumann"], proposedTagIds: [w.tags.musician] }),
        proposedMemo("x", "Leipzig Gewandhaus"),
      ],
      proposedEdges: [
        { fromRef: { kind: "temp", tempId: "s" }, toRef: { kind: "temp", tempId: "c" }, edgeTypeId: w.linkType, rationale: null },
        { fromRef: { kind: "temp", tempId: "x" }, toRef: { kind: "temp", tempId: "c" }, edgeTypeId: w.linkType, rationale: null },
      ],
      vocabularyGapLikely: false,
    },
  };
}

function editsItem(w: World) {
  return {
    id: randomUUID(),
    kind: "agent-edits",
    label: "Helper edited 2 memos + 1 link",
    queuedAt: Date.now() - 61 * 60_000,
    status: "success",
    agentName: "Helper",
    sourceNote: null,
    editDraft: {
      memoEdits: [
        { memoId: w.memos["Clara Schumann"], addTagIds: [], removeTagIds: [w.tags.person], addSearchTerms: ["Clara Wieck"], removeSearchTerms: [] },
        { memoId: w.memos["Robert Schumann"], addTagIds: [], removeTagIds: [], addSearchTerms: [], removeSearchTerms: [], set: { name: "Robert Schumann (composer)", note: "German composer." } },
      ],
      addLinks: [],
      removeLinks: [{ linkId: w.linkId }],
      deleteMemos: [{ memoId: w.memos["Old duplicate"], rationale: "Duplicate of Robert Schumann" }],
      rationale: "Tidy the Schumann memos.",
    },
  };
}

async function openDrafts(host: Host, page: import("@playwright/test").Page) {

  await host.open(page, "main");
  await page.getByTestId("nav-drafts").click();
  await expect(page.getByTestId("drafts-page")).toBeVisible();
}

test("an empty queue shows the title and the empty text", async ({ host, page }) => {
  await openDrafts(host, page);
  await expect(page.getByTestId("drafts-page")).toContainText("Drafts");
  await expect(page.getByTestId("drafts-page")).toContainText('No drafts yet. Use "Classify in background" from the capture box');
  await expect(page.getByTestId("draft-card")).toHaveCount(0);
});

test("a reviewed classifier draft is approved: the graph holds exactly the reviewed result", async ({ host, page }) => {
  const w = await seedWorld(host);
  const item = classifierItem(w);
  await storeItem(w.sql, item);
  await storeItem(w.sql, { id: randomUUID(), kind: "classifier", label: "Broken page", queuedAt: Date.now() - 30_000, status: "error", title: "Interrupted", detail: "This classification was still running when the app quit. Retry to run it again.", context: { kind: "self" } });
  await openDrafts(host, page);

  const cards = page.getByTestId("draft-card");
  await expect(cards).toHaveCount(2);
  await expect(cards.nth(0)).toContainText("Failed");
  await expect(cards.nth(0)).toContainText("Interrupted");
  const card = cards.nth(1);
  await expect(card).toContainText("Ready for review");
  await expect(card).toContainText("3 memos, 2 links");
  await expect(card).toContainText("3m ago");

  await card.getByRole("button", { name: /Piano Sonata in G minor/ }).click();
  const dock = card.getByTestId("review-dock");
  await expect(dock.getByRole("button", { name: /^Approve/ })).toHaveText(/Approve · 2 memos, 2 links/);
  await card.getByRole("button", { name: "List", exact: true }).click();

  // Drop the Gewandhaus memo: its link goes with it.
  await card.getByLabel("Remove memo Leipzig Gewandhaus").uncheck();
  await expect(card.getByTestId("review-link").nth(1).getByRole("checkbox")).toBeDisabled();
  // The matched memo already carries "musician": no tag addition. Remove the sonata's "book" tag and add "romantic era".
  const sonata = card.getByTestId("review-memo").filter({ hasText: "Piano Sonata in G minor" });
  await sonata.getByRole("button", { name: "Edit memo Piano Sonata in G minor" }).click();
  await sonata.getByLabel("Remove tag book").click();
  await sonata.getByRole("button", { name: "Add tag", exact: true }).click();
  await page.getByTestId("tag-picker").getByRole("option", { name: /romantic era/ }).click();
  await page.keyboard.press("Escape");
  await expect(sonata.getByTestId("review-tags")).toContainText("added");
  // Add a link from Robert Schumann to the sonata.
  await card.getByRole("button", { name: "Add link" }).click();
  const form = card.getByTestId("review-link-form");
  await form.getByLabel("Source memo").fill("Robert");
  await form.getByLabel("Source memo").press("Enter");
  await form.getByLabel("Link type").selectOption({ label: "written by" });
  await form.getByLabel("Target memo").fill("Sonata");
  await form.getByLabel("Target memo").press("Enter");
  await form.getByRole("button", { name: "Add" }).click();
  await expect(card.getByTestId("review-added-link")).toContainText("Robert Schumann");

  const approve = dock.getByRole("button", { name: /^Approve/ });
  await expect(approve).toHaveText(/Approve · 1 memo, 2 links/);
  if (process.env.QUENLOW_SCREENSHOTS) {
    mkdirSync(SHOTS, { recursive: true });
    await page.screenshot({ path: join(SHOTS, "draft-review.png"), fullPage: true });
  }
  await approve.click();
  await expect(page.getByText("Saved to graph")).toBeVisible();
  await expect(cards).toHaveCount(1);

  const names = (await w.sql.rows<{ name: string }>("SELECT name FROM node ORDER BY name")).map((r) => r.name);
  expect(names).toEqual(["Clara Schumann", "Old duplicate", "Piano Sonata in G minor", "Robert Schumann"]);
  const sonataId = (await w.sql.rows<{ id: string }>("SELECT id FROM node WHERE name = ?", ["Piano Sonata in G minor"]))[0].id;
  const sonataTags = await w.sql.rows<{ name: string }>(
    "SELECT t.name FROM node_tag nt JOIN tag t ON t.id = nt.tag_id WHERE nt.node_id = ? ORDER BY t.name",
    [sonataId],
  );
  expect(sonataTags.map((t) => t.name)).toEqual(["romantic era"]);
  const links = await w.sql.rows<{ f: string; t: string }>("SELECT from_node_id AS f, to_node_id AS t FROM edge ORDER BY created_at, id");
  expect(links).toHaveLength(3);
  expect(links).toContainEqual({ f: sonataId, t: w.memos["Clara Schumann"] });
  expect(links).toContainEqual({ f: w.memos["Robert Schumann"], t: sonataId });
  // The queue saves its rows after the approval, on its own schedule.
  await expect
    .poll(async () => (await w.sql.rows<{ id: string }>("SELECT id FROM draft_queue")).map((r) => r.id))
    .not.toContain(item.id);
});

test("memo edits are reviewed and saved, with a removed tag taking the tags that imply it", async ({ host, page }) => {
  const w = await seedWorld(host);
  await storeItem(w.sql, editsItem(w));
  await openDrafts(host, page);
  const card = page.getByTestId("draft-card");
  await expect(card).toContainText("Edits from Helper");
  await expect(card).toContainText("2 memos, 1 link op");
  await expect(card).toContainText("1h ago");
  await expect(card.getByRole("button", { name: "Approve draft" })).toHaveCount(0);

  await card.getByRole("button", { name: /Helper edited/ }).click();
  const review = card.getByTestId("edit-review");
  await expect(review).toContainText("Rename to “Robert Schumann (composer)”");
  await expect(review).toContainText("Delete “Old duplicate”");
  // Clara is a musician, which implies person: removing person takes musician along.
  await expect(review.getByTestId("edit-removes-impliers")).toHaveText("Removing “person” also removes musician, which implies it.");
  await review.getByLabel("Drop note edit").click();
  const save = card.getByRole("button", { name: /^Save/ });
  await expect(save).toHaveText("Save 1 tag remove, 1 term add, 1 field edit, 1 link remove, 1 deletion");
  if (process.env.QUENLOW_SCREENSHOTS) {
    mkdirSync(SHOTS, { recursive: true });
    await page.screenshot({ path: join(SHOTS, "edit-review.png"), fullPage: true });
  }
  await save.click();
  await expect(page.getByText("Edits saved")).toBeVisible();
  await expect(page.getByTestId("draft-card")).toHaveCount(0);

  const clara = await w.sql.rows<{ n: number }>("SELECT count(*) AS n FROM node_tag WHERE node_id = ?", [w.memos["Clara Schumann"]]);
  expect(clara[0].n).toBe(0);
  const robert = await w.sql.rows<{ name: string; note: string | null }>("SELECT name, note FROM node WHERE id = ?", [w.memos["Robert Schumann"]]);
  expect(robert[0]).toEqual({ name: "Robert Schumann (composer)", note: null });
  expect(await w.sql.rows("SELECT id FROM node WHERE id = ?", [w.memos["Old duplicate"]])).toEqual([]);
});

test("quick approve writes the unedited draft; quick discard removes the card", async ({ host, page }) => {
  const w = await seedWorld(host);
  const first = classifierItem(w);
  const second = { ...classifierItem(w), id: randomUUID(), label: "Second capture", queuedAt: Date.now() - 10 * 60_000 };
  await storeItem(w.sql, first);
  await storeItem(w.sql, second);
  await openDrafts(host, page);
  if (process.env.QUENLOW_SCREENSHOTS) {
    mkdirSync(SHOTS, { recursive: true });
    await page.screenshot({ path: join(SHOTS, "drafts-page.png") });
  }
  const secondCard = page.getByTestId("draft-card").filter({ hasText: "Second capture" });
  await secondCard.getByRole("button", { name: "Discard draft" }).click();
  await expect(page.getByTestId("draft-card")).toHaveCount(1);
  await page.getByTestId("draft-card").getByRole("button", { name: "Approve draft" }).click();
  await expect(page.getByText("Saved to graph")).toBeVisible();
  await expect(page.getByTestId("draft-card")).toHaveCount(0);
  const created = await w.sql.rows<{ name: string }>("SELECT name FROM node WHERE name IN ('Piano Sonata in G minor', 'Leipzig Gewandhaus') ORDER BY name");
  expect(created.map((r) => r.name)).toEqual(["Leipzig Gewandhaus", "Piano Sonata in G minor"]);
  // The queue saves its rows after the card goes, on its own schedule.
  await expect.poll(() => w.sql.rows("SELECT id FROM draft_queue")).toEqual([]);
});

const shot = async (page: import("@playwright/test").Page, name: string) => {
  if (!process.env.QUENLOW_SCREENSHOTS) return;
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, name), fullPage: true });
};

test("the graph review edits the draft, its view choice holds for every card, and approving writes what it shows", async ({ host, page }) => {
  const w = await seedWorld(host);
  const item = classifierItem(w);
  // A memo the workspace already has under the name of a proposed one.
  await w.sql.run("INSERT INTO node (id, name, note, search_terms, created_at, updated_at) VALUES (?, 'Leipzig Gewandhaus', 'Concert hall in Leipzig.', '[]', 0, 0)", [randomUUID()]);
  await storeItem(w.sql, item);
  await storeItem(w.sql, { ...classifierItem(w), id: randomUUID(), label: "Second capture", queuedAt: Date.now() - 20 * 60_000 });
  await openDrafts(host, page);

  const card = page.locator(`[data-item-id="${item.id}"]`);
  await card.getByRole("button", { name: /Piano Sonata in G minor/ }).click();
  const graph = card.getByTestId("draft-graph");
  await expect(card.getByRole("button", { name: "Graph", exact: true })).toHaveAttribute("aria-pressed", "true");
  await expect(graph.getByTestId("draft-graph-pill")).toHaveCount(3);
  await expect(graph.getByTestId("draft-graph-link")).toHaveCount(2);
  await expect(graph).toContainText("proposed subgraph");
  // Clara has two link ends: she is inspected first.
  const inspector = card.getByTestId("draft-inspector");
  await expect(inspector).toContainText("Selected memo");
  await expect(inspector).toContainText("Clara Schumann");
  await expect(inspector).toContainText("already exists");
  await expect(inspector).toContainText("Links · 2");

  // The Gewandhaus may already exist; dropping it from its pill takes its link along.
  await graph.getByRole("button", { name: "Inspect Leipzig Gewandhaus" }).click();
  await expect(inspector.getByTestId("review-duplicates")).toContainText("may already exist");
  await expect(inspector.getByTestId("review-duplicates")).toContainText("Concert hall in Leipzig.");
  await graph.getByRole("button", { name: "Remove memo Leipzig Gewandhaus" }).click();
  await expect(graph.locator('[data-testid="draft-graph-link"][data-dropped="true"]')).toHaveCount(1);
  await expect(inspector.getByRole("button", { name: "Re-add link" })).toBeDisabled();
  const approve = card.getByTestId("review-dock").getByRole("button", { name: /^Approve/ });
  await expect(approve).toHaveText(/Approve · 1 memo, 1 link$/);

  // On the sonata: swap its tag and link Robert Schumann to it from the inspector.
  await graph.getByRole("button", { name: "Inspect Piano Sonata in G minor" }).click();
  await expect(inspector).toContainText("example.test/sonata");
  await expect(inspector).toContainText("The captured page.");
  await inspector.getByLabel("Remove tag book").click();
  await inspector.getByRole("button", { name: "Add tag", exact: true }).click();
  await page.getByTestId("tag-picker").getByRole("option", { name: /romantic era/ }).click();
  await page.keyboard.press("Escape");
  await inspector.getByRole("button", { name: "Add link" }).click();
  const form = inspector.getByTestId("review-link-form");
  await expect(form.getByLabel("Source memo")).toHaveCount(0);
  await form.getByLabel("Link type").selectOption({ label: "written by" });
  await form.getByLabel("Target memo").fill("Robert");
  await form.getByLabel("Target memo").press("Enter");
  await form.getByRole("button", { name: "Add" }).click();
  await expect(graph.getByTestId("draft-graph-pill")).toHaveCount(4);
  await expect(inspector.getByTestId("inspector-link").filter({ hasText: "Robert Schumann" })).toContainText("added");
  await expect(approve).toHaveText(/Approve · 1 memo, 2 links$/);
  await shot(page, "draft-review-graph.png");

  // The list shows the same review. The choice is stored: cards drawn afresh open in it, and
  // the review edits survive leaving the page.
  await card.getByRole("button", { name: "List", exact: true }).click();
  await expect(card.getByLabel("Re-add memo Leipzig Gewandhaus")).not.toBeChecked();
  await expect(card.getByTestId("review-added-link")).toContainText("Robert Schumann");
  expect(await page.evaluate(() => localStorage.getItem("corvel.draftReview.view"))).toBe("list");
  await page.getByTestId("nav-nodes").click();
  await page.getByTestId("nav-drafts").click();
  const second = page.getByTestId("draft-card").filter({ hasText: "Second capture" });
  await second.getByRole("button", { name: /Second capture/ }).click();
  await expect(second.getByRole("button", { name: "List", exact: true })).toHaveAttribute("aria-pressed", "true");
  await expect(second.getByTestId("review-memo")).toHaveCount(3);
  await card.getByRole("button", { name: /Piano Sonata in G minor/ }).click();
  await expect(card.getByLabel("Re-add memo Leipzig Gewandhaus")).not.toBeChecked();
  await card.getByRole("button", { name: "Graph", exact: true }).click();
  await expect(card.getByTestId("draft-graph")).toBeVisible();
  await expect(approve).toHaveText(/Approve · 1 memo, 2 links$/);

  await approve.click();
  await expect(page.getByText("Saved to graph")).toBeVisible();
  const sonata = await w.sql.rows<{ id: string }>("SELECT id FROM node WHERE name = 'Piano Sonata in G minor'");
  expect(sonata).toHaveLength(1);
  const tags = await w.sql.rows<{ name: string }>("SELECT t.name FROM node_tag nt JOIN tag t ON t.id = nt.tag_id WHERE nt.node_id = ?", [sonata[0].id]);
  expect(tags.map((t) => t.name)).toEqual(["romantic era"]);
  expect(await w.sql.rows("SELECT count(*) AS n FROM node WHERE name = 'Leipzig Gewandhaus'")).toEqual([{ n: 1 }]);
  const links = await w.sql.rows<{ f: string; t: string }>("SELECT from_node_id AS f, to_node_id AS t FROM edge WHERE ? IN (from_node_id, to_node_id) ORDER BY f", [sonata[0].id]);
  expect(links).toHaveLength(2);
  expect(links).toContainEqual({ f: sonata[0].id, t: w.memos["Clara Schumann"] });
  expect(links).toContainEqual({ f: sonata[0].id, t: w.memos["Robert Schumann"] });
});

function suggestedItem(w: World) {
  const base = classifierItem(w);
  return {
    ...base,
    label: "Suggested vocabulary capture",
    suggestion: {
      phase: "ready",
      suggestions: {
        suggestedTags: [
          { tempId: "st-sonata", name: "sonata", description: "A multi-movement instrumental work.", impliesTagIds: [], applyToNodeTempIds: ["s"], rationale: "The capture is a sonata." },
          { tempId: "st-hall", name: "concert hall", description: null, impliesTagIds: [], applyToNodeTempIds: ["x"], rationale: null },
        ],
        suggestedEdgeTypes: [
          {
            tempId: "se-premiered",
            name: "premiered at",
            description: "Where a work was first performed.",
            applyToEdges: [{ fromRef: { kind: "temp", tempId: "s" }, toRef: { kind: "temp", tempId: "x" } }],
            rationale: "The page names the first performance.",
          },
        ],
      },
    },
  };
}

test("suggested vocabulary is accepted and declined one by one or all at once, and approving creates only the accepted", async ({ host, page }) => {
  const w = await seedWorld(host);
  const item = suggestedItem(w);
  await storeItem(w.sql, item);
  await openDrafts(host, page);
  const card = page.getByTestId("draft-card");
  await card.getByRole("button", { name: /Suggested vocabulary capture/ }).click();
  const bar = card.getByTestId("suggestion-bar");
  await expect(bar).toContainText("3 suggestions");
  // The dock offers no new pass while the item has suggestions.
  await expect(card.getByRole("button", { name: "Propose new tags & links" })).toHaveCount(0);
  await bar.click();

  const panel = card.getByTestId("suggestion-review");
  await expect(card.getByTestId("draft-review")).toContainText("Showing vocabulary suggestions · tap to expand");
  await expect(panel).toContainText("New tags");
  await expect(panel).toContainText("Adds to 1 memo");
  await expect(panel).toContainText("Types 1 pair");
  await panel.getByRole("button", { name: "Accept all" }).click();
  await expect(panel).toContainText("3 accepted");
  await panel.getByRole("button", { name: "Undo accepting tag concert hall" }).click();
  await expect(panel.getByRole("button", { name: "Accept tag concert hall" })).toBeVisible();
  await panel.getByRole("button", { name: "Decline tag concert hall" }).click();
  await expect(panel.locator('[data-decision="declined"]')).toContainText("concert hall");
  await expect(panel).toContainText("2 accepted");
  const dock = card.getByTestId("review-dock");
  await expect(dock).toContainText("Approving creates the accepted vocabulary, then writes everything to the graph.");
  await expect(dock.getByRole("button", { name: /^Approve/ })).toHaveText(/Approve · 2 memos, 2 links \+ 1 tag, 1 link type$/);
  await shot(page, "suggestion-review.png");

  // Expanding the review folds the panel back into its bar; the decisions stay.
  await card.getByTestId("draft-review").click();
  await expect(card.getByTestId("draft-graph")).toBeVisible();
  await expect(card.getByTestId("suggestion-bar")).toBeVisible();

  await dock.getByRole("button", { name: /^Approve/ }).click();
  await expect(page.getByText("Saved to graph")).toBeVisible();
  expect((await w.sql.rows<{ name: string }>("SELECT name FROM tag WHERE name IN ('sonata', 'concert hall')")).map((r) => r.name)).toEqual(["sonata"]);
  const sonataTags = await w.sql.rows<{ name: string }>(
    "SELECT t.name FROM node n JOIN node_tag nt ON nt.node_id = n.id JOIN tag t ON t.id = nt.tag_id WHERE n.name = 'Piano Sonata in G minor' ORDER BY t.name",
  );
  expect(sonataTags.map((t) => t.name)).toEqual(["book", "sonata"]);
  const premiered = await w.sql.rows<{ f: string; t: string }>(
    "SELECT f.name AS f, t.name AS t FROM edge e JOIN edge_type et ON et.id = e.edge_type_id JOIN node f ON f.id = e.from_node_id JOIN node t ON t.id = e.to_node_id WHERE et.name = 'premiered at'",
  );
  expect(premiered).toEqual([{ f: "Piano Sonata in G minor", t: "Leipzig Gewandhaus" }]);
});

test("asking for vocabulary without a working provider shows the failure with a retry, and the draft stays approvable", async ({ host, page }) => {
  const w = await seedWorld(host);
  const item = classifierItem(w);
  item.draft.vocabularyGapLikely = true;
  await storeItem(w.sql, item);
  await openDrafts(host, page);
  const card = page.getByTestId("draft-card");
  await card.getByRole("button", { name: /Piano Sonata in G minor/ }).click();
  const dock = card.getByTestId("review-dock");
  await expect(dock).toContainText("Some memos fell back to broad tags");
  await dock.getByRole("button", { name: "Propose new tags & links" }).click();
  const panel = card.getByTestId("suggestion-review");
  await expect(panel.getByRole("button", { name: "Try again" })).toBeVisible();
  await expect(panel.getByRole("alert")).not.toBeEmpty();
  await expect(card.getByTestId("draft-review")).toContainText("Graph review");
  await shot(page, "suggestion-failed.png");
  await expect(dock.getByRole("button", { name: /^Approve/ })).toHaveText(/Approve · 2 memos, 2 links$/);
  await panel.getByRole("button", { name: "Collapse suggestions, back to review" }).click();
  await expect(card.getByTestId("suggestion-bar")).toContainText("Couldn't generate suggestions");
});

test("a re-classification's suggested tag, once accepted, is saved with the edits; its run's timings open into a detail", async ({ host, page }) => {
  const w = await seedWorld(host);
  const item = {
    id: randomUUID(),
    kind: "reclassify",
    label: "Reclassify 2 memos",
    queuedAt: Date.now() - 5 * 60_000,
    status: "success",
    memoIds: [w.memos["Clara Schumann"], w.memos["Robert Schumann"]],
    guidelines: "",
    activity: [],
    classifierModelId: "gpt-test",
    timings: {
      totalMs: 4321,
      phases: { pullPoolsMs: 12, loadEmbeddingsMs: 30, preRetrievalEmbedMs: null, candidateHydrationMs: null, llmLoopTotalMs: 4200, validateMs: 3 },
      llmRounds: [{ round: 1, llmCallMs: 4200, toolCalls: [{ name: "search", durationMs: 31 }] }],
      tokenUsage: { inputTokens: 1500, outputTokens: 600, totalTokens: 2100, costUsd: 0.0123 },
    },
    editDraft: {
      memoEdits: [{ memoId: w.memos["Robert Schumann"], addTagIds: [w.tags.musician], removeTagIds: [], addSearchTerms: [], removeSearchTerms: [] }],
      addLinks: [],
      removeLinks: [],
      rationale: "Both are composers.",
    },
    suggestion: {
      phase: "ready",
      suggestions: {
        suggestedTags: [
          { tempId: "st-composer", name: "composer", description: "Writes music.", impliesTagIds: [w.tags.person], applyToNodeTempIds: [w.memos["Clara Schumann"], w.memos["Robert Schumann"]], rationale: null },
        ],
        suggestedEdgeTypes: [],
      },
    },
  };
  await storeItem(w.sql, item);
  await openDrafts(host, page);
  const card = page.getByTestId("draft-card");
  await card.getByRole("button", { name: /Reclassify 2 memos/ }).click();
  await card.getByTestId("timings-summary").getByRole("button").click();
  await expect(card.getByTestId("timings-summary")).toContainText("gpt-test · 4.3s · 2,100 tokens · $0.012");
  await expect(card.getByTestId("timings-summary")).toContainText("round 1: llm 4.20s · search 31ms");
  const section = card.getByTestId("edit-suggestions");
  await expect(section).toContainText("Adds to 2 memos: Clara Schumann, Robert Schumann");
  const save = card.getByRole("button", { name: /^Save/ });
  await expect(save).toHaveText("Save 1 tag add");
  await section.getByRole("button", { name: "Accept tag composer" }).click();
  await expect(section).toContainText("1 accepted");
  await expect(save).toHaveText("Save 3 tag adds");
  await shot(page, "edit-review-suggestions.png");
  await save.click();
  await expect(page.getByText("Edits saved")).toBeVisible();
  const tagged = await w.sql.rows<{ memo: string; tag: string }>(
    "SELECT n.name AS memo, t.name AS tag FROM node_tag nt JOIN node n ON n.id = nt.node_id JOIN tag t ON t.id = nt.tag_id ORDER BY n.name, t.name",
  );
  expect(tagged).toEqual([
    { memo: "Clara Schumann", tag: "composer" },
    { memo: "Clara Schumann", tag: "musician" },
    { memo: "Clara Schumann", tag: "person" },
    { memo: "Robert Schumann", tag: "composer" },
    { memo: "Robert Schumann", tag: "musician" },
    { memo: "Robert Schumann", tag: "person" },
  ]);
});

test("the graph review shows 6, 10 and 30 memos as whole pills that do not overlap", async ({ host, page }) => {
  const w = await seedWorld(host);
  const names = ["Espresso", "Piano Sonata in G minor", "Leipzig Gewandhaus concert hall, 1835", "Clara Wieck", "Kinderszenen"];
  const items = [6, 10, 30].map((n, index) => {
    const memos = Array.from({ length: n }, (_, i) =>
      proposedMemo(`m${i}`, `${names[i % names.length]} ${i}`, { isPrimary: i === 0, proposedTagIds: i % 2 ? [w.tags.book] : [w.tags.person, w.tags.musician] }),
    );
    const links = memos.slice(1).map((m, i) => ({
      fromRef: { kind: "temp", tempId: i % 3 === 0 ? "m0" : `m${i}` },
      toRef: { kind: "temp", tempId: m.tempId },
      edgeTypeId: w.linkType,
      rationale: null,
    }));
    return { ...classifierItem(w), id: randomUUID(), label: `${n} memos`, queuedAt: Date.now() - index * 60_000, draft: { proposedNodes: memos, proposedEdges: links, vocabularyGapLikely: false } };
  });
  for (const item of items) await storeItem(w.sql, item);
  await openDrafts(host, page);
  for (const item of items) {
    const card = page.locator(`[data-item-id="${item.id}"]`);
    await card.getByRole("button", { name: new RegExp(item.label) }).click();
    const graph = card.getByTestId("draft-graph");
    const n = item.draft.proposedNodes.length;
    await expect(graph.getByTestId("draft-graph-pill")).toHaveCount(n);
    await page.waitForTimeout(300);
    const frame = (await graph.boundingBox())!;
    const boxes = await graph.getByTestId("draft-graph-pill").evaluateAll((els) => els.map((e) => e.getBoundingClientRect().toJSON()));
    for (const b of boxes) {
      expect(b.left).toBeGreaterThanOrEqual(frame.x);
      expect(b.right).toBeLessThanOrEqual(frame.x + frame.width);
      expect(b.top).toBeGreaterThanOrEqual(frame.y);
      expect(b.bottom).toBeLessThanOrEqual(frame.y + frame.height);
    }
    for (let i = 0; i < n; i++)
      for (let j = i + 1; j < n; j++) {
        const [a, b] = [boxes[i], boxes[j]];
        expect(a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top, `pills ${i} and ${j} overlap`).toBe(true);
      }
    // Names stay readable: the pills are drawn at least at 0.7 of their size, 0.6 at 30 memos,
    // and no name under 11 px up to 10 memos (at 30 they are still drawn at about 10 px).
    const scale = await card.locator(".draft-graph__stage").evaluate((e) => new DOMMatrix(getComputedStyle(e).transform).a);
    expect(scale).toBeGreaterThanOrEqual(n <= 20 ? 0.7 : 0.6);
    const nameSize = await graph.locator(".draft-graph__name").first().evaluate((e) => parseFloat(getComputedStyle(e).fontSize));
    if (n <= 10) expect(nameSize * scale, `names at ${n} memos`).toBeGreaterThanOrEqual(11 - 0.01);
    if (process.env.QUENLOW_SCREENSHOTS) {
      mkdirSync(SHOTS, { recursive: true });
      await card.screenshot({ path: join(SHOTS, `draft-graph-${n}.png`) });
    }
    await card.locator(".draft-queue-card__collapse").click();
  }
});
