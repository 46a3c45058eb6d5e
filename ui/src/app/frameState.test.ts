import { describe, expect, test } from "vitest";
import { INITIAL_FRAME_STATE, contextMemoId, frameReducer, type FrameAction, type FrameState } from "./frameState";

const run = (actions: FrameAction[], from: FrameState = INITIAL_FRAME_STATE) => actions.reduce(frameReducer, from);

describe("frame state", () => {
  test("deleting the memo shown returns to the previous memo, then to the list", () => {
    let s = run([
      { type: "pushMemo", id: "a" },
      { type: "pushMemo", id: "b" },
      { type: "memoDeleted", id: "b" },
    ]);
    expect(s.memoStack).toEqual(["a"]);
    s = run([{ type: "memoDeleted", id: "a" }], s);
    expect(s.memoStack).toEqual([]);
  });

  test("deleting a memo that is not shown keeps the stack", () => {
    const s = run([{ type: "pushMemo", id: "a" }, { type: "memoDeleted", id: "z" }]);
    expect(s.memoStack).toEqual(["a"]);
  });

  test("a section change always returns the memo section to its list", () => {
    const s = run([
      { type: "memoCreated", id: "new" },
      { type: "goToSection", section: "drafts" },
      { type: "goToSection", section: "nodes" },
    ]);
    expect(s).toMatchObject({ section: "nodes", memoStack: [], createdMemoId: null });
  });

  test("a created memo is opened on the memo section and marked for its name field", () => {
    const s = run([{ type: "goToSection", section: "settings" }, { type: "memoCreated", id: "m1" }]);
    expect(s).toMatchObject({ section: "nodes", memoStack: ["m1"], createdMemoId: "m1" });
  });

  test("filter requests show the memo list with the request pending until applied", () => {
    let s = run([
      { type: "goToSection", section: "library" },
      { type: "pushMemo", id: "a" },
      { type: "requestFilter", filter: { tagId: "t1" } },
    ]);
    expect(s).toMatchObject({ section: "nodes", memoStack: [], pendingFilter: { tagId: "t1" } });
    s = run([{ type: "filterApplied" }], s);
    expect(s.pendingFilter).toBeNull();
  });

  test("link requests open the memo alone and carry a rising token", () => {
    const s1 = run([{ type: "pushMemo", id: "x" }, { type: "requestLink", nodeId: "a", mode: "existing" }]);
    expect(s1.memoStack).toEqual(["a"]);
    expect(s1.linkRequest).toEqual({ nodeId: "a", mode: "existing", token: 1 });
    const s2 = run([{ type: "requestLink", nodeId: "a", mode: "new" }], s1);
    expect(s2.linkRequest).toEqual({ nodeId: "a", mode: "new", token: 2 });
  });

  test("the context memo is the one shown, else the highlighted one", () => {
    let s = run([{ type: "reportHighlight", id: "h" }]);
    expect(contextMemoId(s)).toBe("h");
    s = run([{ type: "pushMemo", id: "a" }], s);
    expect(contextMemoId(s)).toBe("a");
  });
});
