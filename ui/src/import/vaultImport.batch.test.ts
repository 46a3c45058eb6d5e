// The import writes in batches; here the same vault is also imported one write at a time, the
// way each service writes a single record, and both workspaces must hold the same memos, tags,
// implications, assignments, links and dates.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { withTransaction } from "../db/database";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { createBookmark } from "../host/files";
import { createEdge } from "../services/edge.service";
import { addImpliedTag, listImpliedTags } from "../services/impliedTag.service";
import { createNodes } from "../services/node.service";
import { addTagToNode } from "../services/nodeTag.service";
import { ensureGenericLinkType } from "../services/seed.service";
import { createTag, listTags } from "../services/tag.service";
import { routeFileCommands, startTestHost, type TestHost } from "../../test-support/hostForTests";
import { tagKey, planTags } from "./tagPlan";
import { markdownImportState, resolveLinks, runVaultImport, startVaultImport, type VaultImportPreview } from "./vaultImport";

let host: TestHost;
let vault: string;

beforeAll(async () => {
  host = await startTestHost();
  vault = mkdtempSync(join(tmpdir(), "vault-batch-"));
  const note = (rel: string, content: string) => {
    mkdirSync(join(vault, rel, ".."), { recursive: true });
    writeFileSync(join(vault, rel), content);
  };
  note("Alpha.md", "---\ntags: [Project/Alpha, music/genres]\naliases: [First, first]\ncreated: 2021-05-01T10:00:00Z\n---\nSee [[Beta|b]], [[beta#H]], [[Alpha]], [[Missing]] #a/b/c\n");
  note("sub/Beta.markdown", "---\ntags:\n  - games/genres\n  - movies/genres\n---\nBack to [[sub/Alpha^x]] and [[Gamma]]. #2024 #2024-review\n");
  note("Gamma.md", "Untagged, links [[Alpha]] and [[Gone]].");
  note("deep/er/Delta.md", "#Project/Beta/Gamma #alpha #Top/Project [[Beta]]");
  note("Gone.md", "#lost [[Alpha]]");
});
afterAll(async () => {
  await host.stop();
  rmSync(vault, { recursive: true, force: true });
});

// An existing memo carries the existing tag "Alpha", which the import gives the parent "Project";
// "genres" already sits under "games".
function seed(t: TestDatabase): void {
  t.sqlite.exec(`
    INSERT INTO tag (id, name, color_hex) VALUES ('t-alpha', 'Alpha', '#888888'), ('t-games', 'games', '#888888'), ('t-genres', 'genres', '#888888');
    INSERT INTO implied_tag (tag_id, implied_id) VALUES ('t-genres', 't-games');
    INSERT INTO node (id, name, search_terms, created_at) VALUES ('m-old', 'Earlier memo', '[]', 1600000000);
    INSERT INTO node_tag (node_id, tag_id) VALUES ('m-old', 't-alpha');`);
}

async function scanned(t: TestDatabase): Promise<VaultImportPreview> {
  routeFileCommands(t, host, [vault]);
  await startVaultImport();
  const state = markdownImportState.get();
  if (state.kind !== "confirming") throw new Error(`no preview: ${state.kind}`);
  rmSync(join(vault, "Gone.md"));
  return state.preview;
}

// One call or statement per bookmark, tag, implication, memo, assignment and link.
async function importOneByOne(preview: VaultImportPreview): Promise<void> {
  const present: { note: VaultImportPreview["newNotes"][number]; bookmark: string }[] = [];
  for (const note of preview.newNotes) {
    try {
      present.push({ note, bookmark: await createBookmark(note.file.path) });
    } catch {
      // Gone since the scan.
    }
  }
  await withTransaction(async (tx) => {
    const implications = [...(await listImpliedTags(tx))];
    const plan = planTags(present.flatMap(({ note }) => note.parsed.tags), await listTags(tx), implications);
    const idOf = new Map<string, string>();
    for (const { ref, name } of plan.creates) idOf.set(ref, (await createTag({ name, colorHex: "#123456" }, tx)).id);
    const real = (ref: string) => idOf.get(ref) ?? ref;
    for (const i of plan.implies) {
      const pair = { tagId: real(i.tagId), impliedId: real(i.impliedId) };
      await addImpliedTag(pair, tx);
      implications.push(pair);
    }
    const memoIdByPath = new Map(preview.existingMemoIdByPath);
    for (const { note, bookmark } of present) {
      const body = note.parsed.body.trim();
      const [id] = await createNodes(
        [
          {
            name: note.file.name,
            note: body ? body : null,
            fileReference: { bookmark, path: note.file.path },
            searchTerms: note.parsed.aliases,
            createdAt: note.parsed.created ?? new Date(note.file.createdAtMs),
          },
        ],
        tx,
      );
      memoIdByPath.set(note.file.path, id);
      for (const tag of note.parsed.tags)
        await addTagToNode({ nodeId: id, tagId: real(plan.tagOf.get(tagKey(tag))!), impliedEdges: implications }, tx);
    }
    const related = await ensureGenericLinkType(tx);
    for (const [from, to] of resolveLinks(
      present.map(({ note }) => note),
      preview.nameIndex,
    )) {
      const fromId = memoIdByPath.get(from);
      const toId = memoIdByPath.get(to);
      if (fromId && toId && fromId !== toId) await createEdge({ fromNodeId: fromId, toNodeId: toId, edgeTypeId: related.id }, tx);
    }
  });
}

// The workspace by names, without ids and the colours picked at random.
function contents(t: TestDatabase) {
  const all = (sql: string) => t.sqlite.prepare(sql).all();
  return {
    memos: all("SELECT name, note, file_path, file_bookmark, search_terms, created_at, hidden FROM node ORDER BY name"),
    tags: all("SELECT name, description FROM tag ORDER BY name"),
    implications: all(
      "SELECT a.name AS tag, b.name AS implied FROM implied_tag i JOIN tag a ON a.id = i.tag_id JOIN tag b ON b.id = i.implied_id ORDER BY 1, 2",
    ),
    assignments: all(
      "SELECT n.name AS memo, g.name AS tag FROM node_tag x JOIN node n ON n.id = x.node_id JOIN tag g ON g.id = x.tag_id ORDER BY 1, 2",
    ),
    links: all(
      "SELECT a.name AS from_memo, b.name AS to_memo, e.edge_type_id FROM edge e JOIN node a ON a.id = e.from_node_id JOIN node b ON b.id = e.to_node_id ORDER BY 1, 2",
    ),
  };
}

it("the batched import leaves the workspace a one-write-at-a-time import leaves", async () => {
  const batched = await openTestDatabase();
  seed(batched);
  await scanned(batched);
  await runVaultImport(false);
  const after = contents(batched);
  await batched.close();
  writeFileSync(join(vault, "Gone.md"), "#lost [[Alpha]]");

  const single = await openTestDatabase();
  seed(single);
  await importOneByOne(await scanned(single));
  const before = contents(single);
  await single.close();

  expect(after).toEqual(before);
  // The fixture reaches what it is meant to: the vanished note, the path-named tags, the
  // back-filled memo and links both ways.
  expect(after.memos.map((m) => (m as { name: string }).name)).toEqual(["Alpha", "Beta", "Delta", "Earlier memo", "Gamma"]);
  expect(after.tags.map((g) => (g as { name: string }).name)).toEqual(
    expect.arrayContaining(["music/genres", "movies/genres", "Project", "c", "2024-review"]),
  );
  expect(after.assignments).toEqual(
    expect.arrayContaining([
      { memo: "Earlier memo", tag: "Project" },
      { memo: "Earlier memo", tag: "Top" },
    ]),
  );
  expect(after.links.length).toBe(5);
});
