// kill -9 of the host at every call of unhiding a memo and of locking: nothing is lost (its
// pictures included, which the launch's pool clean-up must not take) and nothing of a memo
// still hidden stays readable in the workspace folder.

import { test } from "vitest";
import { updateNode } from "../services/node.service";
import { crashAtEveryCall, crashTestFile } from "./testCrashWorld";
import { lock } from "./vaultService";

crashTestFile();

test("a crash at every call of an unhide", async () => {
  await crashAtEveryCall({ name: "unhide", count: 1, hidden: true, run: (w) => updateNode({ id: w.memos[0].id, hidden: false }) });
});

test("a crash at every call of a lock", async () => {
  await crashAtEveryCall({ name: "lock", count: 1, hidden: true, run: () => lock() });
});
