// A workspace large enough that the graph's layout worker spreads its many-body force over
// helper threads: they must load under the page's content policy, and the layout must settle.
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { test, expect } from "./harness";
import { Sql, workspace } from "./memoSeed";

test.use({ viewport: { width: 1280, height: 832 }, hostOptions: workspace });

const COUNT = 3200;
const OUT = process.env.QUENLOW_SCREENSHOTS_DIR ?? resolve(__dirname, "artifacts", "screens");

test("graph: a large workspace is laid out with the layout worker's helpers", async ({ host, page }) => {
  test.setTimeout(180_000);
  const sql = await Sql.open(host);
  const now = Math.floor(Date.now() / 1000);
  const numbers = `WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < ${COUNT - 1})`;
  await sql.run(
    `${numbers} INSERT INTO node (id, name, search_terms, created_at, updated_at)
     SELECT 'big-' || i, 'Memo ' || i, '[]', ${now} - i, ${now} - i FROM k`,
  );
  const [type] = await sql.rows<{ id: string }>("SELECT id FROM edge_type ORDER BY name LIMIT 1");
  await sql.run(
    `${numbers} INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id)
     SELECT 'link-' || i, 'big-' || i, 'big-' || ((i * 7 + 1) % ${COUNT}), ? FROM k WHERE (i * 7 + 1) % ${COUNT} <> i`,
    [type.id],
  );
  const scripts: string[] = [];
  page.context().on("request", (r) => scripts.push(new URL(r.url()).pathname));
  const errors: string[] = [];
  page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  page.on("pageerror", (e) => errors.push(e.message));
  await host.open(page, "main");
  await page.getByRole("group", { name: "View" }).getByRole("button", { name: "Graph" }).click();
  await expect(page.getByTestId("graph-view")).toHaveAttribute("data-ready", "true", { timeout: 120_000 });
  await expect.poll(() => scripts.filter((p) => /\/assets\/force\.worker-[^/]+\.js$/.test(p)).length).toBeGreaterThan(0);
  expect(errors.filter((e) => /graph-layout|Content Security Policy/i.test(e))).toEqual([]);
  if (process.env.QUENLOW_SCREENSHOTS) {
    mkdirSync(OUT, { recursive: true });
    await page.waitForTimeout(3000);
    await page.screenshot({ path: join(OUT, "graph-large.png") });
  }
});
