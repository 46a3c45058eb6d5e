// Body of mcp-write.bench.mjs. Every figure is the median wall time of a tools/call answered
// over HTTP, the bridge and the page included: the draft tools in review mode (queued), then
// with direct write on (written). Figures only; no thresholds.
import { test } from "@playwright/test";
import { proposedMemo } from "../../tests/e2e/mcpClient";
import { Sql } from "../../tests/e2e/memoSeed";
import { eachServedSize, LINKS, linkId, linkTypeId, memoId, tagId, timed } from "./mcpBenchSupport";

const SIZES = (process.env.MCP_BENCH_COUNTS ?? "1000,10000,50000").split(",").map(Number);
const RUNS = 7;

const proposed = (tempId: string, name: string, fields: Record<string, unknown> = {}) =>
  proposedMemo(tempId, name, { note: "Proposed by the benchmark.", proposedTagIds: [tagId(1)], ...fields });

/** Five memos, two of them matched to existing ones, four links and a proposed tag. */
function draft(memos: number, round: number) {
  const temp = (tempId: string) => ({ kind: "temp", tempId });
  return {
    proposedNodes: [
      proposed("p", `Bench draft ${round}`, { isPrimary: true }),
      proposed("a", `Bench person ${round}`, { proposedTagIds: ["nt"] }),
      proposed("b", `Bench place ${round}`),
      proposed("m1", "Memo 1", { matchedExistingNodeId: memoId(1) }),
      proposed("m2", "Memo 2", { matchedExistingNodeId: memoId(memos - 2) }),
    ],
    proposedEdges: [
      { fromRef: temp("p"), toRef: temp("a"), edgeTypeId: linkTypeId(0), rationale: null },
      { fromRef: temp("p"), toRef: temp("b"), edgeTypeId: linkTypeId(1), rationale: null },
      { fromRef: temp("a"), toRef: temp("m1"), edgeTypeId: linkTypeId(0), rationale: null },
      { fromRef: temp("b"), toRef: { kind: "existing", nodeId: memoId(memos >> 1) }, edgeTypeId: linkTypeId(1), rationale: null },
    ],
    proposedTags: [{ tempId: "nt", name: `bench new tag ${round}`, description: null, impliesTagIds: [tagId(2)] }],
  };
}

/** Ten memos re-tagged and given a search term, one renamed, three links added, two removed. */
function edits(memos: number, round: number) {
  const at = (i: number) => (round * 97 + i * 131) % memos;
  return {
    memoEdits: Array.from({ length: 10 }, (_, i) => ({
      memoId: memoId(at(i)),
      addTagIds: [tagId((round + i) % 20)],
      removeTagIds: [],
      addSearchTerms: [`bench term ${round}`],
      removeSearchTerms: [],
      ...(i === 0 ? { set: { name: `Memo ${at(i)} (renamed ${round})` } } : {}),
    })),
    addLinks: [1, 2, 3].map((i) => ({ fromMemoId: memoId(at(i)), toMemoId: memoId(at(i + 5)), edgeTypeId: linkTypeId(0), rationale: null })),
    removeLinks: [linkId(round * 2), linkId(round * 2 + 1)].map((id) => ({ linkId: id })),
    rationale: `Bench round ${round}, about ${memoId(at(0))}.`,
  };
}

test("MCP draft tools through the endpoint", async ({ browser }) => {
  console.log(`MCP draft tools over HTTP to quenlow-headless and the page in Chromium, median of ${RUNS}, milliseconds`);
  const agent = { name: "Bench agent" };
  await eachServedSize(browser, SIZES, async (memos, call, host) => {
    let round = 0;
    const time = (name: string, args: () => Record<string, unknown>) => timed(call, name, args, RUNS);
    const review = [
      ["submit_draft", await time("submit_draft", () => ({ agent, draft: draft(memos, ++round) }))],
      ["propose_memo_edits", await time("propose_memo_edits", () => ({ agent, editDraft: edits(memos, ++round) }))],
    ] as const;
    const listed = await time("list_drafts", () => ({}));
    const drafts = (listed.last.drafts as { draftId: string; kind: string }[]);
    const target = drafts.find((d) => d.kind === "classification")!.draftId;
    const revised = await time("revise_draft", () => ({ draftId: target, draft: draft(memos, ++round) }));
    const queued = drafts.map((d) => d.draftId);
    const discarded = await time("discard_draft", () => ({ draftId: queued.pop()! }));

    const sql = await Sql.open(host);
    await sql.run("INSERT INTO app_setting (key, value) VALUES ('mcpDirectWrite', 'true') ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    const direct = [
      ["submit_draft", await time("submit_draft", () => ({ agent, draft: draft(memos, ++round) }))],
      ["propose_memo_edits", await time("propose_memo_edits", () => ({ agent, editDraft: edits(memos, ++round) }))],
      ["create_tag", await time("create_tag", () => ({ name: `bench made tag ${++round}`, impliesTagIds: [tagId(3)] }))],
    ] as const;

    console.log(`  ${memos} memos, ${LINKS} links:`);
    const line = (name: string, ms: number, what = "") => console.log(`    ${name.padEnd(34)} ${ms.toFixed(1).padStart(8)}${what ? `  (${what})` : ""}`);
    for (const [name, { ms }] of review) line(`${name} (queued)`, ms);
    line("list_drafts", listed.ms, `${drafts.length} drafts`);
    line("revise_draft", revised.ms);
    line("discard_draft", discarded.ms);
    for (const [name, { ms }] of direct) line(`${name} (direct write)`, ms);
  });
});
