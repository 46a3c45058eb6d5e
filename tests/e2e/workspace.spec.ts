import { mkdirSync, writeFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { test, expect } from "./harness";

test.describe("an active workspace", () => {
  test.use({
    hostOptions: {
      prepare: ({ home, appData }) => {
        const ws = join(home, "My Notes");
        mkdirSync(ws, { recursive: true });
        mkdirSync(appData, { recursive: true });
        writeFileSync(
          join(appData, "config.json"),
          JSON.stringify({ activePath: ws, knownPaths: [ws], onboardingCompleted: true }, null, 2),
        );
      },
    },
  });

  test("is migrated at start-up and the page round-trips a row through the SQL bridge", async ({ host, page }) => {
    expect(existsSync(join(host.home, "My Notes", "quenlow.db"))).toBe(true);
    await host.open(page, "main");
    const result = await page.evaluate(async () => {
      const q = window.__QUENLOW__!;
      const db = (await q.invoke("get_db_connection_string")) as string;
      await q.invoke("plugin:sql|load", { db });
      const wrote = await q.invoke("plugin:sql|execute", {
        db,
        query: "INSERT INTO app_setting (key, value) VALUES ($1, $2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        values: ["e2eKey", "it's \"quoted\"; DROP TABLE node; --"],
      });
      const rows = await q.invoke("plugin:sql|select", {
        db,
        query: "SELECT key, value FROM app_setting WHERE key = $1",
        values: ["e2eKey"],
      });
      const foreign = await q.invoke("plugin:sql|load", { db: "sqlite:/tmp/elsewhere.db" }).then(
        () => "opened",
        (e) => String(e),
      );
      return { db, wrote, rows, foreign };
    });
    expect(result.db).toMatch(/^sqlite:.*\/My Notes\/quenlow\.db$/);
    expect((result.wrote as number[])[0]).toBe(1);
    expect(result.rows).toEqual([{ key: "e2eKey", value: "it's \"quoted\"; DROP TABLE node; --" }]);
    expect(result.foreign).toContain("Refusing to open");
  });
});
