// Body of memo-list.bench.mjs. Figures only; no thresholds.
import { test } from "@playwright/test";
import { startHost, type Host } from "../tests/e2e/harness";
import { Sql, workspace } from "../tests/e2e/memoSeed";

const SIZES = [1_000, 5_000, 20_000];
const LINKS_AT_20K = 26_000;
const LOADS = 3;

/** N memos (names, notes, URLs, places, search terms, three tags each) created a minute and
 *  a half apart, and `links` links over two link types; a few statements whatever N. */
async function seed(host: Host, memos: number, links: number): Promise<void> {
  const sql = await Sql.open(host);
  await sql.run(
    `INSERT INTO tag (id, name, color_hex)
     WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 39)
     SELECT printf('10000000-0000-4000-8000-%012d', i), 'bench tag ' || i, '#6366f1' FROM k`,
  );
  await sql.run(
    `INSERT INTO edge_type (id, name, color_hex) VALUES
       ('20000000-0000-4000-8000-000000000000', 'bench about', '#f97316'),
       ('20000000-0000-4000-8000-000000000001', 'bench cites', '#10b981')`,
  );
  await sql.run(
    `INSERT INTO node (id, name, note, url, location_label, location_lat, location_lng, date, search_terms, created_at, updated_at)
     WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1)
     SELECT printf('00000000-0000-4000-8000-%012d', i),
            CASE i % 4 WHEN 0 THEN 'Café in Zürich ' WHEN 1 THEN 'Project meeting ' WHEN 2 THEN 'Crème brûlée ' ELSE 'Research paper ' END || i,
            'A memo body of a few sentences, the size of a typical captured page summary, number ' || i || '.',
            CASE WHEN i % 2 = 0 THEN 'https://www.example.com/page/' || i END,
            CASE WHEN i % 9 = 0 THEN 'Paris' END, CASE WHEN i % 9 = 0 THEN 48.85 END, CASE WHEN i % 9 = 0 THEN 2.35 END,
            CASE WHEN i % 3 = 0 THEN unixepoch() - i * 3600 END,
            json_array('alpha', 'term ' || i),
            unixepoch() - i * 90, unixepoch() - i * 90
     FROM n`,
    [memos],
  );
  await sql.run(
    `INSERT INTO node_tag (node_id, tag_id)
     SELECT n.id, printf('10000000-0000-4000-8000-%012d', (CAST(substr(n.id, 25) AS INTEGER) + k.o) % 40)
     FROM node n, (SELECT 0 AS o UNION ALL SELECT 13 UNION ALL SELECT 27) k
     WHERE n.id LIKE '00000000-0000-4000-8000-%'`,
  );
  if (links > 0)
    await sql.run(
      `INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id)
       WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i < ? - 1)
       SELECT printf('30000000-0000-4000-8000-%012d', i),
              printf('00000000-0000-4000-8000-%012d', i % ?),
              printf('00000000-0000-4000-8000-%012d', (i * 7919 + 13 + (i * 7919 + 13) % ? / (? - 1)) % ?),
              printf('20000000-0000-4000-8000-%012d', i / ?)
       FROM e WHERE (i * 7919 + 13) % ? <> i % ?`,
      [links, memos, memos, memos, memos, memos, memos, memos],
    );
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const FIRST_CARD = `
  window.__firstCard = new Promise((resolve) => {
    const check = () => {
      if (document.querySelector('[data-testid="memo-card"]')) requestAnimationFrame(() => resolve(performance.now()));
      else requestAnimationFrame(check);
    };
    check();
  });`;

test("memo list figures", async ({ browser }) => {
  console.log("memo list in Chromium against quenlow-headless, milliseconds");
  for (const memos of SIZES) {
    const links = memos === 20_000 ? LINKS_AT_20K : 0;
    const host = await startHost(workspace);
    try {
      await seed(host, memos, links);
      const page = await browser.newPage();
      await page.addInitScript(FIRST_CARD);
      const loads: number[] = [];
      for (let i = 0; i < LOADS; i++) {
        if (i === 0) await host.open(page, "main");
        else await page.reload();
        loads.push(await page.evaluate(() => (window as unknown as { __firstCard: Promise<number> }).__firstCard));
      }
      const count = await page.getByTestId("nav-nodes-count").textContent();
      console.log(
        `  ${String(memos).padStart(6)} memos${links ? `, ${links} links` : ""}: load to first painted card, median of ${LOADS}: ${median(loads).toFixed(0)} (runs ${loads.map((v) => v.toFixed(0)).join(", ")}; sidebar shows ${count})`,
      );

      if (memos === 20_000) {
        // Per keystroke: the field's own update (the list follows at a lower priority), and
        // the time until the list shows the new rows, laid out.
        const samples = await page.evaluate(async (text: string) => {
          const input = document.querySelector<HTMLInputElement>('[data-testid="memo-search"]')!;
          const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
          const body = document.querySelector('[data-testid="memo-browser"] .node-list__body')!;
          input.focus();
          const field: number[] = [];
          const list: number[] = [];
          const type = async (value: string) => {
            await new Promise((r) => setTimeout(r, 80));
            let changed: () => void = () => {};
            const listChanged = new Promise<void>((r) => (changed = r));
            const observer = new MutationObserver(() => changed());
            observer.observe(body, { childList: true, subtree: true, characterData: true });
            const start = performance.now();
            setValue.call(input, value);
            input.dispatchEvent(new Event("input", { bubbles: true }));
            await Promise.resolve();
            void document.body.offsetHeight;
            const typed = performance.now() - start;
            const shown = await Promise.race([listChanged.then(() => true), new Promise((r) => setTimeout(() => r(false), 500))]);
            observer.disconnect();
            void document.body.offsetHeight;
            return { typed, listed: shown ? performance.now() - start : null };
          };
          for (let round = 0; round < 3; round++) {
            for (let n = 1; n <= text.length; n++) {
              const { typed, listed } = await type(text.slice(0, n));
              field.push(typed);
              if (listed !== null) list.push(listed);
            }
            await type("");
          }
          return { field, list };
        }, "zurich meeting 12");
        const describe = (values: number[]) => {
          const sorted = [...values].sort((a, b) => a - b);
          return `median ${median(values).toFixed(1)}, p95 ${sorted[Math.floor(sorted.length * 0.95)].toFixed(1)}, max ${sorted[sorted.length - 1].toFixed(1)}`;
        };
        console.log(`  keystroke at 20000 memos / ${links} links, the search field itself: ${describe(samples.field)}`);
        console.log(`  keystroke to the filtered list laid out (filter, render, layout): ${describe(samples.list)} (${samples.list.length} keystrokes)`);
      }
      await page.close();
    } finally {
      await host.stop();
    }
  }
});
