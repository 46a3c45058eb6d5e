import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { openTestDatabase, type TestDatabase } from "../../db/testing";
import type { NodeRecord } from "../../db/schema";
import { createNode, getNode } from "../../services/node.service";
import { clearToast, toastStore } from "../../kit/toast";
import { performAction } from "../action";
import { memoChanges, type MemoChanges } from "../memoChanges";
import { vault } from "../ports";
import type { MemoActionContext } from "./context";
import { deleteMemo } from "./deleteMemo";
import { hideMemo } from "./hideMemo";

const hooks = {
  ensureUnlocked: vi.fn(async () => false),
  hide: vi.fn(async (id: string) => ({ id }) as NodeRecord),
  unhide: vi.fn(async (id: string) => ({ id }) as NodeRecord),
};

let t: TestDatabase;
let told: MemoChanges[];
let stopListening: () => void;

beforeEach(async () => {
  t = await openTestDatabase();
  const absent = vault.absent;
  vault.fill({
    ...absent,
    session: { ...absent.session, ensureUnlocked: hooks.ensureUnlocked },
    store: { ...absent.store, hide: hooks.hide, unhide: hooks.unhide, afterNodeDeleted: async () => {} },
  });
  for (const hook of Object.values(hooks)) hook.mockClear();
  told = [];
  stopListening = memoChanges.subscribe(() => told.push(memoChanges.get()));
});
afterEach(async () => {
  stopListening();
  vault.clear();
  clearToast();
  await t.close();
});

const contextOf = (memo: { id: string; name: string; hidden: boolean }): MemoActionContext => ({ memo, focusMemo: () => {} });

describe("hiding a memo", () => {
  test("asks for the vault first and does nothing when declined", async () => {
    const memo = await createNode({ name: "Secret" });
    await performAction(hideMemo, contextOf(memo));
    expect(hooks.ensureUnlocked).toHaveBeenCalledTimes(1);
    expect((await getNode(memo.id))?.hidden).toBe(false);
    expect(hooks.hide).not.toHaveBeenCalled();
    expect(told).toEqual([]);
  });

  test.each([
    ["a visible memo moves into the vault", false, "hide"],
    ["a hidden memo comes back out of it", true, "unhide"],
  ] as const)("once the vault is open, %s and the views are told", async (_case, hidden, call) => {
    hooks.ensureUnlocked.mockResolvedValueOnce(true);
    const memo = await createNode({ name: "Diary" });
    if (hidden) t.sqlite.prepare("UPDATE node SET hidden = 1 WHERE id = ?").run(memo.id);
    await performAction(hideMemo, contextOf({ ...memo, hidden }));
    expect(hooks[call]).toHaveBeenCalledWith(memo.id);
    expect(told).toEqual([{ serial: expect.any(Number), deleted: [] }]);
  });

  test("a failure in the vault still tells the views, and shows as a toast", async () => {
    hooks.ensureUnlocked.mockResolvedValueOnce(true);
    hooks.hide.mockRejectedValueOnce(new Error("vault is full"));
    const memo = await createNode({ name: "Diary" });
    await performAction(hideMemo, contextOf(memo));
    expect(told).toHaveLength(1);
    expect(toastStore.get()?.title).toBe("vault is full");
  });
});

describe("deleting a memo", () => {
  test("removes its row and names it among the deleted, so a view showing it leaves", async () => {
    const memo = await createNode({ name: "Old" });
    await performAction(deleteMemo, contextOf(memo));
    expect(await getNode(memo.id)).toBeNull();
    expect(told).toEqual([{ serial: expect.any(Number), deleted: [memo.id] }]);
  });

  test("a memo that is gone already deletes nothing, says so, and the views read again", async () => {
    await performAction(deleteMemo, contextOf({ id: "missing", name: "Gone", hidden: false }));
    expect(told).toEqual([{ serial: expect.any(Number), deleted: [] }]);
    expect(toastStore.get()?.title).toBeTruthy();
  });
});
