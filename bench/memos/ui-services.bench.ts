// Body of ui-services.bench.mjs (run through the interface's test runner): times the memo list's reads and the implication back-fill on
// real SQLite (better-sqlite3 behind the same query layer and a bridge stand-in that copies
// every answer through JSON, as the host's bridge does). Figures only; no thresholds.

import { it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../../ui/src/db/testing";
import { decodeMemoListing, listNodes, listTagsOfAllNodes, readMemoListing } from "../../ui/src/services/node.service";
import { addImpliedTag, removeImpliedTag } from "../../ui/src/services/impliedTag.service";

const TAGS = 40;
const TAGS_PER_MEMO = 3;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function time(runs: number, work: () => Promise<unknown>, between?: () => Promise<void> | void): Promise<number[]> {
  const samples: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    await work();
    samples.push(performance.now() - start);
    await between?.();
  }
  return samples;
}

function fill(t: TestDatabase, memos: number): void {
  const insertTag = t.sqlite.prepare("INSERT INTO tag (id, name, color_hex) VALUES (?, ?, '#6366f1')");
  const insertNode = t.sqlite.prepare(
    `INSERT INTO node (id, name, note, date, url, search_terms) VALUES (?, ?, ?, ?, ?, ?)`,
  );
  const insertNodeTag = t.sqlite.prepare("INSERT INTO node_tag (node_id, tag_id) VALUES (?, ?)");
  const note = "A memo body of a few sentences, the size of a typical captured page summary. ".repeat(4);
  t.sqlite.transaction(() => {
    for (let k = 0; k < TAGS; k++) insertTag.run(`tag-${k}`, `tag ${k}`);
    for (let i = 0; i < memos; i++) {
      const id = `memo-${i}`;
      insertNode.run(
        id,
        `Memo ${(i * 7919) % memos}`,
        note,
        i % 3 === 0 ? 1_700_000_000 + i * 60 : null,
        i % 2 === 0 ? `https://example.com/${i}` : null,
        JSON.stringify(["alpha", `term ${i}`]),
      );
      for (let k = 0; k < TAGS_PER_MEMO; k++) insertNodeTag.run(id, `tag-${(i + k * 13) % TAGS}`);
    }
  })();
}

async function run(): Promise<void> {
  console.log("ui services on better-sqlite3 (not the host bridge): median of runs, milliseconds");
  for (const memos of [1_000, 10_000, 20_000]) {
    const t = await openTestDatabase();
    t.sqlite.exec("DELETE FROM implied_tag; DELETE FROM tag;");
    fill(t, memos);
    const runs = memos >= 10_000 ? 5 : 9;
    await listNodes({ includeHidden: false });
    const nodes = await time(runs, () => listNodes({ includeHidden: false }));
    const tags = await time(runs, () => listTagsOfAllNodes());
    const both = await time(runs, () => Promise.all([listNodes({ includeHidden: false }), listTagsOfAllNodes()]));
    // The whole list's records made of its one read's answer, already parsed as the page has it.
    const answer = readMemoListing();
    await Promise.all([answer.columns, answer.tags]);
    const decoded = await time(runs, () => decodeMemoListing(answer));
    console.log(
      `memos=${memos} listNodes=${median(nodes).toFixed(1)} listTagsOfAllNodes=${median(tags).toFixed(1)} ` +
        `both=${median(both).toFixed(1)} (tag rows=${memos * TAGS_PER_MEMO}) ` +
        `whole list's records of its answer=${median(decoded).toFixed(1)}`,
    );
    await t.close();
  }

  const carriers = 10_000;
  const t = await openTestDatabase();
  t.sqlite.exec("DELETE FROM implied_tag; DELETE FROM tag;");
  t.sqlite.exec("INSERT INTO tag (id, name, color_hex) VALUES ('X', 'x', '#000000'), ('Y', 'y', '#000000'), ('Z', 'z', '#000000')");
  const insertNode = t.sqlite.prepare("INSERT INTO node (id, name) VALUES (?, 'm')");
  const insertNodeTag = t.sqlite.prepare("INSERT INTO node_tag (node_id, tag_id) VALUES (?, 'X')");
  t.sqlite.transaction(() => {
    for (let i = 0; i < carriers; i++) {
      insertNode.run(`m${i}`);
      insertNodeTag.run(`m${i}`);
    }
  })();
  await addImpliedTag({ tagId: "Y", impliedId: "Z" });
  const samples = await time(
    5,
    () => addImpliedTag({ tagId: "X", impliedId: "Y" }),
    async () => {
      await removeImpliedTag({ tagId: "X", impliedId: "Y" });
      t.sqlite.exec("DELETE FROM node_tag WHERE tag_id IN ('Y', 'Z')");
    },
  );
  console.log(
    `addImpliedTag carriers=${carriers} closure=2 new rows=${carriers * 2} median=${median(samples).toFixed(1)} ` +
      `min=${Math.min(...samples).toFixed(1)}`,
  );
  await t.close();
}

it("ui services benchmark", run);
