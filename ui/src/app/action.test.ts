import { afterEach, describe, expect, test } from "vitest";
import { clearToast, toastStore } from "../kit/toast";
import { actionForKey, availableActions, performAction, type UserAction } from "./action";
import { MEMO_ACTIONS, type MemoActionContext } from "./actions";
import { classification, graphView, memoExport, vault } from "./ports";

afterEach(() => {
  clearToast();
  for (const port of [vault, memoExport, classification, graphView]) port.clear();
});

function memoContext(hidden: boolean): MemoActionContext {
  return { memo: { id: "m1", name: "Lisbon", hidden }, focusMemo: () => undefined };
}

const menuIds = (context: MemoActionContext) => availableActions(MEMO_ACTIONS, context).map((a) => a.id);

describe("memo actions", () => {
  test("are offered only once their feature filled its port, and some never for a hidden memo", () => {
    expect(menuIds(memoContext(false))).toEqual([]);
    vault.fill(vault.absent);
    memoExport.fill(memoExport.absent);
    classification.fill(classification.absent);
    graphView.fill({ focusesMemos: true });
    expect(menuIds(memoContext(false))).toEqual(["context:hide", "context:export", "context:reclassify", "context:focus-graph"]);
    expect(menuIds(memoContext(true))).toEqual(["context:hide", "context:export"]);
  });
});

describe("performing an action", () => {
  const failing = (error: unknown, failure?: string): UserAction<null> => ({
    id: "test:fail",
    label: () => "Fail",
    available: () => true,
    perform: async () => {
      throw error;
    },
    failure,
  });

  test.each([
    ["the error's own message", new Error("disk full"), "Failed to create memo", "disk full"],
    ["a host error record's message", { code: "sql_error", message: "database is locked" }, undefined, "database is locked"],
    ["the action's fixed sentence when the error says nothing", new Error("  "), "Failed to create memo", "Failed to create memo"],
  ])("shows a failure as a toast with %s", async (_case, error, failure, title) => {
    await expect(performAction(failing(error, failure), null)).resolves.toBeUndefined();
    expect(toastStore.get()?.title).toBe(title);
  });

  test("does nothing for an action that is not available, and keys find only available ones", async () => {
    let performed = 0;
    const action: UserAction<{ on: boolean }> = {
      id: "test:key",
      label: () => "Key",
      keys: (e) => e.key === "n",
      available: (c) => c.on,
      perform: () => void (performed += 1),
    };
    await performAction(action, { on: false });
    expect(performed).toBe(0);
    const press = { key: "n" } as KeyboardEvent;
    expect(actionForKey([action], press, { on: false })).toBeNull();
    expect(actionForKey([action], press, { on: true })).toBe(action);
  });
});
