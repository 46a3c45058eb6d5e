// The Tags & links page through the real host: the tag tree, search, create, rename,
// recolour and delete of tags and link types, implications spreading to memos, the picker's
// refusal of cycles, the hidden-memo confirmation and the way to the filtered memo list.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { test, expect, withReadyWorkspace, type Host } from "./harness";
import { Sql } from "./memoSeed";

test.use({ viewport: { width: 1280, height: 832 }, hostOptions: withReadyWorkspace({ name: "Notes" }) });

const SCREENS = join(__dirname, "artifacts", "screens");
async function screenshot(page: Page, name: string): Promise<void> {
  if (!process.env.QUENLOW_SCREENSHOTS) return;
  mkdirSync(SCREENS, { recursive: true });
  await page.screenshot({ path: join(SCREENS, `tags-links-${name}.png`), animations: "disabled" });
}

/**
 * Replaces the seeded vocabulary with tags person, musician (implies person) and idea, the
 * link types references and related to, memos m1 and m2 tagged musician and person, and one
 * link m1 → m2 of references.
 */
async function seed(host: Host): Promise<Sql> {
  const sql = await Sql.open(host);
  await sql.run("INSERT OR REPLACE INTO app_setting (key, value) VALUES ('defaultsSeeded', 'true')");
  for (const table of ["implied_tag", "node_tag", "edge", "tag", "edge_type"]) await sql.run(`DELETE FROM ${table}`);
  await sql.run(
    "INSERT INTO tag (id, name, color_hex, description) VALUES ('person', 'person', '#10b981', NULL), ('musician', 'musician', '#a855f7', 'Plays an instrument'), ('idea', 'idea', '#f97316', NULL)",
  );
  await sql.run("INSERT INTO implied_tag (tag_id, implied_id) VALUES ('musician', 'person')");
  await sql.run("INSERT INTO node (id, name, created_at, updated_at) VALUES ('m1', 'Ada', 0, 0), ('m2', 'Grace', 0, 0), ('m3', 'Loose thought', 0, 0)");
  await sql.run("INSERT INTO node_tag (node_id, tag_id) VALUES ('m1', 'musician'), ('m1', 'person'), ('m2', 'musician'), ('m2', 'person')");
  await sql.run("INSERT INTO edge_type (id, name, color_hex) VALUES ('refs', 'references', '#6366f1'), ('rel', 'related to', '#3b82f6')");
  await sql.run("INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES ('e1', 'm1', 'm2', 'refs')");
  return sql;
}

async function openPage(host: Host, page: Page) {
  await host.open(page, "main");
  await page.getByTestId("nav-library").click();
  const tags = page.getByTestId("tl-tags");
  await expect(tags.getByTestId("tl-node").first()).toBeVisible();
  return { tags, linkTypes: page.getByTestId("tl-link-types") };
}

const node = (scope: ReturnType<Page["getByTestId"]>, id: string) => scope.locator(`[data-testid="tl-node"][data-tag-id="${id}"]`);

test("the tag tree, its search, creating from the search, renaming, recolouring and deleting", async ({ host, page }) => {
  const sql = await seed(host);
  const { tags } = await openPage(host, page);
  await expect(page.getByRole("heading", { name: "Tags & links" })).toBeVisible();
  await expect(page.getByText("Vocabulary the classifier uses to file new captures.")).toBeVisible();

  // "idea" alone, "person" with "musician" below it.
  await expect(tags.locator(".tl-group")).toHaveCount(2);
  const person = node(tags, "person");
  await expect(person.locator(".tl-node__badge").first()).toHaveText("← implied by 1");
  await expect(person.locator('[data-testid="tl-node"][data-tag-id="musician"]')).toBeVisible();
  await expect(person.getByRole("button", { name: "Show the 2 memos tagged person" }).first()).toHaveText("2 uses");
  await expect(node(tags, "idea").getByRole("button", { name: "Show the 0 memos tagged idea" })).toBeDisabled();
  await expect(tags.getByTestId("tl-count")).toHaveText("3");
  await screenshot(page, "page");

  const search = tags.getByPlaceholder("Search tags & descriptions…");
  await search.fill("music");
  await expect(tags.getByTestId("tl-count")).toHaveText("2 / 3");
  await expect(node(tags, "idea")).toHaveCount(0);
  await expect(node(tags, "person")).toBeVisible();
  await search.fill("  painter ");
  await expect(tags.getByText("No tags match “painter”.")).toBeVisible();
  await screenshot(page, "no-match");
  await search.press("Enter");
  await expect(search).toHaveValue("");
  await expect(node(tags, "idea")).toBeVisible();
  await expect.poll(async () => (await sql.rows<{ n: number }>("SELECT count(*) AS n FROM tag WHERE name = 'painter'"))[0].n).toBe(1);

  // Renaming: blanks keep the old name, Escape restores, a new name is stored.
  const idea = node(tags, "idea");
  await idea.getByTitle("Click to rename").click();
  let input = idea.getByRole("textbox", { name: "Click to rename" });
  await input.fill("   ");
  await input.press("Enter");
  await expect(idea.getByTitle("Click to rename")).toHaveText("idea");
  await idea.getByTitle("Click to rename").click();
  input = idea.getByRole("textbox", { name: "Click to rename" });
  await input.fill("thought");
  await input.press("Escape");
  await expect(idea.getByTitle("Click to rename")).toHaveText("idea");
  await idea.getByTitle("Click to rename").click();
  await idea.getByRole("textbox", { name: "Click to rename" }).fill("thought");
  await idea.getByRole("textbox", { name: "Click to rename" }).press("Enter");
  await expect(idea.getByTitle("Click to rename")).toHaveText("thought");

  await idea.getByLabel("Color of thought").fill("#3b82f6");
  await idea.getByPlaceholder("Add a description…").fill("  Half-formed  ");
  await idea.getByPlaceholder("Add a description…").press("Enter");
  await expect
    .poll(async () => sql.rows("SELECT name, color_hex AS c, description AS d FROM tag WHERE id = 'idea'"))
    .toEqual([{ name: "thought", c: "#3b82f6", d: "Half-formed" }]);

  // No hidden memo: deleting needs no confirmation, and the implications go with the tag.
  await person.getByRole("button", { name: "Delete person" }).first().click();
  await expect(node(tags, "person")).toHaveCount(0);
  await expect(page.getByRole("alertdialog")).toHaveCount(0);
  await expect(node(tags, "musician").locator(".tl-node__badge")).toHaveCount(0);
  await expect.poll(async () => sql.rows("SELECT tag_id FROM implied_tag")).toEqual([]);
});

test("an implied tag spreads to the memos, the picker offers no cycle, and the implication can be removed", async ({ host, page }) => {
  const sql = await seed(host);
  const { tags } = await openPage(host, page);

  // person's picker offers neither person nor musician (which implies it).
  const person = node(tags, "person");
  const personRow = person.locator(".tl-node__body").first();
  await personRow.hover();
  await personRow.getByRole("button", { name: "Add implied tag" }).click();
  const picker = page.getByTestId("tag-picker");
  await expect(picker.getByRole("option")).toHaveText(["idea"]);
  await page.keyboard.press("Escape");
  await expect(picker).toHaveCount(0);

  // musician implies idea: both memos tagged musician gain it.
  const musician = person.locator('[data-testid="tl-node"][data-tag-id="musician"]');
  const musicianRow = musician.locator(".tl-node__body");
  await musicianRow.hover();
  await musicianRow.getByRole("button", { name: "Add implied tag" }).click();
  await expect(picker.getByRole("option")).toHaveText(["idea"]);
  await picker.getByRole("option", { name: "idea" }).click();
  await expect(node(tags, "idea").getByRole("button", { name: "Show the 2 memos tagged idea" }).first()).toBeVisible();
  await expect
    .poll(async () => sql.rows("SELECT node_id FROM node_tag WHERE tag_id = 'idea' ORDER BY node_id"))
    .toEqual([{ node_id: "m1" }, { node_id: "m2" }]);
  await page.keyboard.press("Escape");
  // musician now sits under both, naming the other parent there.
  await expect(node(tags, "idea").locator(".tl-node__also").first()).toContainText("also implies");
  await expect(node(tags, "idea").locator(".tl-node__also").first()).toContainText("person");
  await screenshot(page, "implied");

  const under = node(tags, "idea").locator('[data-testid="tl-node"][data-tag-id="musician"] .tl-node__body');
  await under.hover();
  await under.getByRole("button", { name: "Remove the implication of idea" }).click();
  await expect.poll(async () => sql.rows("SELECT implied_id FROM implied_tag WHERE tag_id = 'musician'")).toEqual([{ implied_id: "person" }]);
  await expect(node(tags, "idea").locator(".tl-node__badge")).toHaveCount(0);
  // The memos keep the tag the implication gave them.
  await expect(node(tags, "idea").getByRole("button", { name: "Show the 2 memos tagged idea" })).toBeVisible();
});

test("link types: the counter leads to the filtered list; create, rename, recolour and delete", async ({ host, page }) => {
  const sql = await seed(host);
  const { linkTypes } = await openPage(host, page);
  const refs = linkTypes.locator('[data-edge-type-id="refs"]');
  const counter = refs.getByRole("button", { name: "Show the 1 memo using references" });
  await expect(counter).toHaveText("1 ×");
  await expect(counter).toHaveAttribute("title", "Show memos linked with references");
  await expect(linkTypes.locator('[data-edge-type-id="rel"]').getByRole("button", { name: "Show the 0 memos using related to" })).toBeDisabled();

  await linkTypes.getByRole("button", { name: "Add link type" }).click();
  const form = linkTypes.getByTestId("tl-create");
  await expect(form.getByPlaceholder("Link type name")).toBeFocused();
  await form.getByPlaceholder("Link type name").fill("inspired by");
  await form.getByPlaceholder("Description (optional)").fill("  Came from  ");
  await screenshot(page, "create-form");
  await form.getByRole("button", { name: "Save" }).click();
  await expect(form).toHaveCount(0);
  // Kept in name order.
  const names = linkTypes.locator(".tl-card__name");
  await expect(names).toHaveCount(3);
  await expect(names.first()).toHaveValue("inspired by");
  await expect
    .poll(async () => sql.rows("SELECT description AS d FROM edge_type WHERE name = 'inspired by'"))
    .toEqual([{ d: "Came from" }]);
  await screenshot(page, "link-types");

  const rel = linkTypes.locator('[data-edge-type-id="rel"]');
  const name = rel.getByRole("textbox", { name: "Link type name" });
  await name.fill("");
  await name.press("Enter");
  await expect(name).toHaveValue("related to");
  await name.fill("see also");
  await name.press("Tab");
  await rel.getByLabel("Color of see also").fill("#ec4899");
  await expect.poll(async () => sql.rows("SELECT name, color_hex AS c FROM edge_type WHERE id = 'rel'")).toEqual([{ name: "see also", c: "#ec4899" }]);

  await rel.getByRole("button", { name: "Delete see also" }).click();
  await expect(rel).toHaveCount(0);

  await counter.click();
  await expect(page.getByTestId("filter-pill")).toContainText("references");
  // Both ends of the link, not the memo without one.
  await expect(page.getByTestId("memo-card")).toHaveCount(2);
  await expect(page.getByTestId("memo-card").filter({ hasText: "Loose thought" })).toHaveCount(0);
});

test("a tag's counter leads to its memos; with hidden memos behind the locked vault deleting asks first", async ({ host, page }) => {
  const sql = await seed(host);
  await sql.run("INSERT INTO node (id, name, hidden, created_at, updated_at) VALUES ('h1', '(hidden memo)', 1, 0, 0)");
  const { tags, linkTypes } = await openPage(host, page);

  const idea = node(tags, "idea");
  await idea.getByRole("button", { name: "Delete idea" }).click();
  const dialog = page.getByRole("alertdialog");
  await expect(dialog).toHaveText(
    /The vault is locked, so memos hidden in it can't be checked\. Any hidden memo using this tag will lose it\. Delete anyway\?/,
  );
  await screenshot(page, "delete-locked");
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await expect(dialog).toHaveCount(0);
  await linkTypes.locator('[data-edge-type-id="rel"]').getByRole("button", { name: "Delete related to" }).click();
  await expect(dialog).toContainText("Any hidden memo using this link type will lose it.");
  // A press outside closes it too; nothing was deleted.
  await page.getByRole("heading", { name: "Tags & links" }).click();
  await expect(dialog).toHaveCount(0);
  await idea.getByRole("button", { name: "Delete idea" }).click();
  await dialog.getByRole("button", { name: "Delete" }).click();
  await expect(idea).toHaveCount(0);
  await expect.poll(async () => sql.rows("SELECT id FROM edge_type ORDER BY id")).toEqual([{ id: "refs" }, { id: "rel" }]);
  await expect.poll(async () => sql.rows("SELECT id FROM tag WHERE id = 'idea'")).toEqual([]);

  await node(tags, "person").getByRole("button", { name: "Show the 2 memos tagged person" }).first().click();
  await expect(page.getByTestId("filter-pill")).toContainText("person");
  await expect(page.getByTestId("memo-card")).toHaveCount(2);
});
