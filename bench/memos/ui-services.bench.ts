// Body of ui-services.bench.mjs (run through the interface's test runner): times the memo list's reads and the implication back-fill on
// real SQLite (better-sqlite3 behind the same query layer and a bridge stand-in that copies
// every answer through JSON, as the host's bridge does). The whole list's one read is also
// timed in its three steps: the statement alone (better-sqlite3's own SQLite, not the host's),
// the parse of its answer as the host splices it, and the records made of the parsed answer.
// Figures only; no thresholds.

import { it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../../ui/src/db/testing";
import { decodeMemoListing, listNodes, listTagsOfAllNodes, readMemoListing } from "../../ui/src/services/node.service";
import { LISTING_SQL } from "../../ui/src/services/node/listing";
import { addImpliedTag, removeImpliedTag } from "../../ui/src/services/impliedTag.service";

const TAGS = 40;
const TAGS_PER_MEMO = 3;
/** Links per memo, as in the 20,000-memo workspace of the start-up figures (26,000 links). */
const LINKS_PER_MEMO = 1.3;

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
  const insertEdge = t.sqlite.prepare("INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES (?, ?, ?, 'bench-type')");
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
    t.sqlite.exec("INSERT INTO edge_type (id, name, color_hex) VALUES ('bench-type', 'bench', '#000000')");
    // Each memo to its next one, then a share of them to the one after (no pair twice).
    for (let k = 0; k < Math.round(memos * LINKS_PER_MEMO); k++) {
      const from = k % memos;
      insertEdge.run(`link-${k}`, `memo-${from}`, `memo-${(from + 1 + Math.floor(k / memos)) % memos}`);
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
    const statement = t.sqlite.prepare(LISTING_SQL);
    let row: Record<string, string> = {};
    const read = await time(runs, async () => (row = statement.get() as Record<string, string>));
    const reply = `[{${Object.entries(row).map(([column, text]) => `${JSON.stringify(column)}:${text}`).join(",")}}]`;
    const parsed = await time(runs, async () => JSON.parse(reply));
    console.log(
      `memos=${memos} listNodes=${median(nodes).toFixed(1)} listTagsOfAllNodes=${median(tags).toFixed(1)} ` +
        `both=${median(both).toFixed(1)} (tag rows=${memos * TAGS_PER_MEMO}) ` +
        `whole list (links=${Math.round(memos * LINKS_PER_MEMO)}): statement=${median(read).toFixed(1)} ` +
        `parse of its ${(reply.length / 1e6).toFixed(2)} MB answer=${median(parsed).toFixed(1)} ` +
        `records of the parsed answer=${median(decoded).toFixed(1)}`,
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
