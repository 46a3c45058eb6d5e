// Body of memo-filter.bench.mjs: the filter pass over 20,000 memos and 26,000 links, with the
// records built in memory the way the list holds them. Figures only; no thresholds.

import { it } from "vitest";
import type { EdgeRecord, NodeRecord, TagRecord } from "../../ui/src/db/schema";
import { EMPTY_FILTER, applyFilter, searchTextOf, type FilterState } from "../../ui/src/memos/filters/filterState";
import { captureSessions } from "../../ui/src/memos/listing";
import type { MemoRow } from "../../ui/src/memos/memoRow";

const MEMOS = 20_000;
const LINKS = 26_000;
const TAGS = 40;
const WORDS = ["Berlin", "café", "Zürich", "project", "meeting", "recipe", "crème", "research", "travel", "music", "idea", "book"];

function world(): { rows: MemoRow[]; edges: EdgeRecord[]; tags: TagRecord[] } {
  const tags = Array.from({ length: TAGS }, (_, k) => ({ id: `tag-${k}`, name: `tag ${k}`, colorHex: "#6366f1" }) as TagRecord);
  const now = Date.now();
  const rows: MemoRow[] = [];
  for (let i = 0; i < MEMOS; i++) {
    const w = (k: number) => WORDS[(i * 7 + k * 3) % WORDS.length];
    const node = {
      id: `memo-${i}`,
      name: `${w(0)} ${w(1)} ${i}`,
      note: `A note about ${w(2)} and ${w(3)}, the size of a short captured summary. `.repeat(3),
      url: i % 2 === 0 ? `https://www.example.com/${w(4)}/${i}` : null,
      locationLabel: i % 9 === 0 ? "Paris" : null,
      locationLat: i % 9 === 0 ? 48.85 : null,
      locationLng: i % 9 === 0 ? 2.35 : null,
      searchTerms: [w(5), `term ${i}`],
      date: i % 3 === 0 ? new Date(now - i * 3_600_000) : null,
      createdAt: new Date(now - i * 97_000),
      fileBookmark: null,
      filePath: null,
      hidden: false,
    } as unknown as NodeRecord;
    rows.push({ node, tags: [tags[i % TAGS], tags[(i + 13) % TAGS], tags[(i + 27) % TAGS]], coverImage: null });
  }
  const edges: EdgeRecord[] = [];
  for (let i = 0; i < LINKS; i++) {
    const from = i % MEMOS;
    let to = (i * 7919 + 13) % MEMOS;
    if (to === from) to = (to + 1) % MEMOS;
    edges.push({ id: `e${i}`, fromNodeId: `memo-${from}`, toNodeId: `memo-${to}`, edgeTypeId: `type-${i % 6}` } as EdgeRecord);
  }
  return { rows, edges, tags };
}

function stats(samples: number[]): string {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${at(0.5).toFixed(2)}  p95 ${at(0.95).toFixed(2)}  max ${sorted[sorted.length - 1].toFixed(2)}`;
}

function timeTyping(rows: MemoRow[], edges: EdgeRecord[], text: string, base: FilterState): number[] {
  const samples: number[] = [];
  for (let n = 1; n <= text.length; n++) {
    const start = performance.now();
    applyFilter(rows, edges, { ...base, query: text.slice(0, n) });
    samples.push(performance.now() - start);
  }
  return samples;
}

it("prints the memo filter figures", () => {
  const { rows, edges } = world();
  console.log(`memo filter: ${MEMOS} memos, ${LINKS} links, milliseconds per keystroke (applyFilter)`);

  // After a load the list computes the search texts in slices between frames; without that
  // the first keystroke would pay for all of them.
  const warm = performance.now();
  for (const row of rows) searchTextOf(row.node);
  console.log(`  search texts of all memos (spread over frames after a load)  ${(performance.now() - warm).toFixed(2)}`);
  const first = performance.now();
  applyFilter(rows, edges, { ...EMPTY_FILTER, query: "b" });
  console.log(`  first keystroke (builds the link index)                      ${(performance.now() - first).toFixed(2)}`);

  const typed: number[] = [];
  for (let round = 0; round < 5; round++) typed.push(...timeTyping(rows, edges, "zurich meeting 1234", EMPTY_FILTER));
  console.log(`  typing "zurich meeting 1234"        ${stats(typed)}`);

  const withTags = { ...EMPTY_FILTER, tagIds: ["tag-3"], excludeTagIds: ["tag-5"], hasDate: true };
  const tagged: number[] = [];
  for (let round = 0; round < 5; round++) tagged.push(...timeTyping(rows, edges, "cafe berlin", withTags));
  console.log(`  typing with tags and a date flag    ${stats(tagged)}`);

  const focus = { ...EMPTY_FILTER, focusNodeId: "memo-42", focusDepth: 3, edgeTypeIds: ["type-1", "type-2"] };
  const focused: number[] = [];
  for (let round = 0; round < 5; round++) focused.push(...timeTyping(rows, edges, "research", focus));
  console.log(`  typing inside a depth-3 focus      ${stats(focused)}`);

  const negated: number[] = [];
  for (let round = 0; round < 5; round++)
    negated.push(...timeTyping(rows, edges, "creme", { ...EMPTY_FILTER, queryNegate: true, noLinks: true }));
  console.log(`  typing a negated query             ${stats(negated)}`);

  const backspace: number[] = [];
  for (let round = 0; round < 5; round++) {
    const text = "project meeting";
    for (let n = text.length; n >= 1; n--) {
      const start = performance.now();
      applyFilter(rows, edges, { ...EMPTY_FILTER, query: text.slice(0, n) });
      backspace.push(performance.now() - start);
    }
  }
  console.log(`  deleting back (no narrowing)        ${stats(backspace)}`);

  const start = performance.now();
  captureSessions(rows);
  console.log(`  capture sessions of all memos      ${(performance.now() - start).toFixed(2)}`);
});
