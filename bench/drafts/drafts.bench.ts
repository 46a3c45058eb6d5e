// Body of drafts.bench.mjs (run through the interface's test runner): approving 9 memos, 20
// links and 3 new tags into a workspace of 20k memos and 50k links, and the reads of a review
// and of a quick approve at that size, on real SQLite behind the same query layer
// (better-sqlite3, with a bridge stand-in that copies every answer through JSON, as the host's
// bridge does). Figures only.

import { it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../../ui/src/db/testing";
import { persistDraft } from "../../ui/src/drafts/persist";
import { buildEditedDraft, emptyReviewState } from "../../ui/src/drafts/review";
import { countsFor, editedDraftForItem, loadReviewData } from "../../ui/src/drafts/reviewData";
import { proposedMemo } from "../../ui/src/drafts/testSupport";
import type { DraftClassification } from "../../ui/src/drafts/types";

const MEMOS = 20_000;
const LINKS = 50_000;

function fill(t: TestDatabase): void {
  const insertTag = t.sqlite.prepare("INSERT INTO tag (id, name, color_hex) VALUES (?, ?, '#6366f1')");
  const insertType = t.sqlite.prepare("INSERT INTO edge_type (id, name, color_hex) VALUES (?, ?, '#f97316')");
  const insertNode = t.sqlite.prepare("INSERT INTO node (id, name, search_terms) VALUES (?, ?, '[]')");
  const insertEdge = t.sqlite.prepare("INSERT OR IGNORE INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES (?, ?, ?, ?)");
  t.sqlite.transaction(() => {
    for (let k = 0; k < 40; k++) insertTag.run(`tag-${k}`, `tag ${k}`);
    for (let k = 0; k < 8; k++) insertType.run(`type-${k}`, `type ${k}`);
    for (let i = 0; i < MEMOS; i++) insertNode.run(`memo-${i}`, `Memo ${i}`);
    for (let e = 0; e < LINKS; e++) insertEdge.run(`edge-${e}`, `memo-${e % MEMOS}`, `memo-${(e * 7919 + 1) % MEMOS}`, `type-${e % 8}`);
  })();
}

function draft(round: number): DraftClassification {
  const nodes = Array.from({ length: 9 }, (_, i) =>
    i < 3
      ? proposedMemo(`m${i}`, { matchedExistingNodeId: `memo-${round * 10 + i}`, proposedTagIds: ["tag-1", "p0"] })
      : proposedMemo(`n${i}`, { isPrimary: i === 3, name: `Draft ${round} memo ${i}`, proposedTagIds: ["p1", "p2", "tag-2"] }),
  );
  const edges = Array.from({ length: 20 }, (_, e) => ({
    fromRef: { kind: "temp" as const, tempId: nodes[3 + (e % 6)].tempId },
    toRef: e % 2 === 0 ? { kind: "temp" as const, tempId: nodes[e % 3].tempId } : { kind: "existing" as const, nodeId: `memo-${1000 + e + round * 40}` },
    edgeTypeId: `type-${e % 8}`,
    rationale: null,
  }));
  return {
    proposedNodes: nodes,
    proposedEdges: edges,
    proposedTags: [
      { tempId: "p0", name: `new tag a${round}`, description: null, impliesTagIds: ["tag-3"] },
      { tempId: "p1", name: `new tag b${round}`, description: null, impliesTagIds: ["p0"] },
      { tempId: "p2", name: `new tag c${round}`, description: null, impliesTagIds: [] },
    ],
  };
}

it("drafts benchmark", async () => {
  const t = await openTestDatabase();
  fill(t);
  console.log(`drafts on better-sqlite3 (not the host bridge), ${MEMOS} memos, ${LINKS} links; milliseconds`);
  for (let round = 0; round < 5; round++) {
    const d = draft(round);
    const readStart = performance.now();
    const data = await loadReviewData(d);
    const state = emptyReviewState();
    buildEditedDraft(d, state, data.linkKeys);
    countsFor(d, state, data);
    const readMs = performance.now() - readStart;
    // A quick approve of the collapsed card reads the draft's counts before it writes.
    const quickStart = performance.now();
    await editedDraftForItem(`item-${round}`, d);
    const quickMs = performance.now() - quickStart;
    const calls = t.bridge.calls.length;
    const start = performance.now();
    const result = await persistDraft(d);
    const ms = performance.now() - start;
    console.log(
      `round ${round}: review reads ${readMs.toFixed(1)} · quick approve's reads ${quickMs.toFixed(1)} · approve ${ms.toFixed(1)} with ${t.bridge.calls.length - calls} bridge calls ` +
        `(${result.createdNodeIds.length} memos, ${result.createdEdgeIds.length} links, ${result.createdTagIds.length} tags created)`,
    );
  }
  await t.close();
}, 120_000);
