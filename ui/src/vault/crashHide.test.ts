// kill -9 of the host at every call of hiding one memo and of a bulk hide (one checkpoint for
// the lot): nothing is lost and nothing of a hidden memo stays readable in the workspace folder.

import { test } from "vitest";
import { hideMemos } from "../memos/selection/bulkActions";
import type { MemoRow } from "../memos/memoRow";
import { updateNode } from "../services/node.service";
import { crashAtEveryCall, crashTestFile, type World } from "./testCrashWorld";

crashTestFile();

const rowsOf = (w: World) => w.memos.map((m) => ({ node: { id: m.id, hidden: false } }) as unknown as MemoRow);

test("a crash at every call of a hide", async () => {
  await crashAtEveryCall({ name: "hide", count: 1, hidden: false, run: (w) => updateNode({ id: w.memos[0].id, hidden: true }) });
});

test("a crash at every call of a bulk hide of two memos", async () => {
  await crashAtEveryCall({ name: "bulk hide", count: 2, hidden: false, run: (w) => hideMemos(rowsOf(w)) });
});
