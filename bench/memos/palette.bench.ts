// Body of palette.bench.mjs: the command palette over 20,000 memos. Opening prepares the memo
// texts once; every keystroke builds the whole list. Figures only; no thresholds.

import { it } from "vitest";
import type { EdgeTypeRecord, NodeRecord, TagRecord } from "../../ui/src/db/schema";
import { buildPaletteList, prepareMemos, type PaletteInput } from "../../ui/src/palette/paletteModel";

const MEMOS = 20_000;
const WORDS = ["Berlin", "café", "Zürich", "project", "meeting", "recipe", "crème", "research", "travel", "music", "idea", "book"];

function memos(): NodeRecord[] {
  const out: NodeRecord[] = [];
  for (let i = 0; i < MEMOS; i++) {
    const w = (k: number) => WORDS[(i * 7 + k * 3) % WORDS.length];
    out.push({
      id: `memo-${i}`,
      name: `${w(0)} ${w(1)} ${i}`,
      note: `A note about ${w(2)} and ${w(3)}, the size of a short captured summary. `.repeat(3),
      url: i % 2 === 0 ? `https://www.example.com/${w(4)}/${i}` : null,
      locationLabel: i % 9 === 0 ? "Paris" : null,
      searchTerms: [w(5), `term ${i}`],
      hidden: false,
    } as unknown as NodeRecord);
  }
  return out.sort((a, b) => (a.name < b.name ? -1 : 1));
}

function stats(samples: number[]): string {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${at(0.5).toFixed(2)}  p95 ${at(0.95).toFixed(2)}  max ${sorted[sorted.length - 1].toFixed(2)}`;
}

it("prints the command palette figures", () => {
  const records = memos();
  const tags = Array.from({ length: 60 }, (_, k) => ({ id: `t${k}`, name: `${WORDS[k % WORDS.length]} ${k}` }) as TagRecord);
  const linkTypes = Array.from({ length: 12 }, (_, k) => ({ id: `e${k}`, name: `related ${k}` }) as EdgeTypeRecord);
  console.log(`command palette: ${MEMOS} memos, milliseconds (goal: under 16 per keystroke)`);

  const opens: number[] = [];
  let prepared = prepareMemos(records);
  for (let round = 0; round < 5; round++) {
    const start = performance.now();
    prepared = prepareMemos(records);
    opens.push(performance.now() - start);
  }
  console.log(`  opening (memo texts normalised once)   ${stats(opens)}`);

  const base: PaletteInput = {
    input: "",
    memos: prepared,
    tags,
    linkTypes,
    listFilters: { tagIds: [], edgeTypeIds: [], focusNodeId: null },
    contextMemo: records[0],
    confirmingDelete: false,
    contexts: {
      frame: { createMemo: async () => {}, togglePalette: () => {} },
      memo: (m) => ({ memo: { id: m.id, name: m.name, hidden: m.hidden }, setHidden: () => {}, focusMemo: () => {} }),
    },
  };
  for (const text of ["zurich meeting 1234", "qqqq no match here", "a note about"]) {
    const samples: number[] = [];
    for (let round = 0; round < 5; round++)
      for (let n = 1; n <= text.length; n++) {
        const start = performance.now();
        buildPaletteList({ ...base, input: text.slice(0, n) });
        samples.push(performance.now() - start);
      }
    console.log(`  typing "${text}"`.padEnd(41) + stats(samples));
  }
});
