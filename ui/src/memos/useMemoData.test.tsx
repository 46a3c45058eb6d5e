// @vitest-environment happy-dom
import { act, useState } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setBridgeForTests, type PageBridge } from "../ipc";
import { closeDatabase, db, openDatabase, withTransaction } from "../db/database";
import { node, nodeTag } from "../db/schema";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { announceMemoChanges } from "../app/memoChanges";
import { mountView, unmountView } from "../kit/testMount";
import { HEAD_ROWS, loadMemoData, loadMemoHead, readMemoDataEarly, type MemoData } from "./loadMemos";
import { useMemoData } from "./useMemoData";

let t: TestDatabase;
/** Every state of the data the hook gave, in order. */
let states: (MemoData | null)[];
/** Set while the answers of the whole list's read are held back; releases them. */
let held: { release: () => void; arrived: Promise<void> } | null;

/** The whole list's reads sent to the host. */
let wholeReads: number;
/** The head's reads of its newest memos sent to the host. */
let headReads: number;
/** A call this names fails (with the bridge's error text) instead of reaching the database. */
let failing: ((cmd: string, query: string) => boolean) | null;
/** The stand-in bridge of the test (over the test database). */
let page: PageBridge;

/** What a place that changed memos does. */
const signalReload = () => announceMemoChanges();
/** What the frame does when it shows or hides the list. */
let showList: (shown: boolean) => void;

function Probe({ shownFirst = true }: { shownFirst?: boolean }) {
  const [active, setActive] = useState(shownFirst);
  showList = setActive;
  const { data } = useMemoData(active);
  if (states[states.length - 1] !== data) states.push(data);
  return null;
}

const NOW = 1_750_000_000;

beforeEach(async () => {
  t = await openTestDatabase();
  const insert = t.sqlite.prepare("INSERT INTO node (id, name, created_at, updated_at) VALUES (?, ?, ?, ?)");
  for (let i = 0; i < HEAD_ROWS * 3; i++) insert.run(`n-${String(i).padStart(3, "0")}`, `memo ${i}`, NOW - i * 60, NOW);
  t.sqlite.exec("INSERT INTO tag (id, name, color_hex) VALUES ('t', 'tag', '#000000')");
  t.sqlite.exec("INSERT INTO node_tag (node_id, tag_id) SELECT id, 't' FROM node WHERE id LIKE '%0'");
  states = [];
  held = null;
  wholeReads = 0;
  headReads = 0;
  failing = null;
  // The whole list's read is answered only when the test says so; the database has been
  // read by then, so writes made meanwhile arrive after that answer's state.
  const bridge = t.bridge;
  page = {
    ...bridge,
    invoke: async (cmd, args) => {
      const whole = cmd === "plugin:sql|select" && String(args?.query).includes("json_group_array");
      if (whole) wholeReads++;
      if (cmd === "plugin:sql|select" && isHeadRead(String(args?.query))) headReads++;
      if (failing?.(cmd, String(args?.query ?? ""))) throw "disk I/O error";
      const answer = await bridge.invoke(cmd, args);
      if (held && whole) {
        const gate = held;
        held = null;
        gate.release();
        await gate.arrived;
      }
      return answer;
    },
  };
  setBridgeForTests(page);
});

afterEach(async () => {
  await unmountView();
  await t.close();
});

/** The head's read of its newest memos (its other reads name them in a subquery). */
function isHeadRead(query: string): boolean {
  return /^select "id", .* from "node" .*limit/.test(query);
}

/** The first screen's data the hook gave. */
const headState = () => states.find((s) => s?.head);

/** Holds the next whole read's answer: resolves once that read has run, with its release. */
function holdWholeRead(): Promise<() => void> {
  return new Promise((ran) => {
    let release!: () => void;
    const arrived = new Promise<void>((r) => (release = r));
    held = { release: () => ran(release), arrived };
  });
}

async function settle(until: () => boolean): Promise<void> {
  for (let i = 0; i < 200 && !until(); i++) await act(() => new Promise((r) => setTimeout(r, 5)));
  expect(until()).toBe(true);
}

const last = () => states[states.length - 1];
const ids = (data: MemoData | null | undefined) => data?.rows.map((r) => r.node.id) ?? [];

describe("the memo list's data", () => {
  it("shows the head first, then the whole list, which starts with the head", async () => {
    await mountView(<Probe />);
    await settle(() => last()?.head === undefined && last() !== null);
    const head = states.find((s) => s?.head);
    expect(ids(head)).toHaveLength(HEAD_ROWS);
    expect(ids(last()).slice(0, HEAD_ROWS)).toEqual(ids(head));
    expect(last()).toEqual(await loadMemoData({ unlocked: false }));
  });

  it.each([
    ["a delete", "DELETE FROM node WHERE id = 'n-120'"],
    ["a new memo", `INSERT INTO node (id, name, created_at, updated_at) VALUES ('n-new', 'new', ${NOW + 60}, ${NOW})`],
    ["an edit and a new tag", "UPDATE node SET name = 'renamed' WHERE id = 'n-007'; INSERT INTO node_tag (node_id, tag_id) VALUES ('n-007', 't')"],
  ])("keeps %s made while the whole list is read, once", async (_, write) => {
    const whole = holdWholeRead();
    const mounted = mountView(<Probe />);
    const release = await whole;
    await mounted;
    expect(last()?.head).toBeDefined();
    // Another window writes after the read, and the change is announced.
    t.sqlite.exec(write);
    act(() => signalReload());
    release();
    const expected = await loadMemoData({ unlocked: false });
    await settle(() => last()?.head === undefined && ids(last()).join() === ids(expected).join());
    expect(new Set(ids(last())).size).toBe(ids(last()).length);
    expect(last()).toEqual(expected);
    // Nothing later replaces it with the earlier state.
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(last()).toEqual(expected);
  });

  it("takes the head's and the whole list's reads sent at start-up for its first load", async () => {
    readMemoDataEarly();
    await settle(() => headReads === 1 && wholeReads === 1);
    await mountView(<Probe />);
    await settle(() => last()?.head === undefined && last() !== null);
    expect(headReads).toBe(1);
    expect(wholeReads).toBe(1);
    expect(headState()).toEqual(await loadMemoHead({ unlocked: false }));
    expect(last()).toEqual(await loadMemoData({ unlocked: false }));
  });

  // The page's own writes issued after the early read wait for it: its answer lacks them.
  it.each([
    ["a new memo", () => db().insert(node).values({ id: "n-new", name: "new", createdAt: new Date((NOW + 60) * 1000) })],
    [
      "a transaction that tags a memo",
      () => withTransaction((tx) => tx.insert(nodeTag).values({ nodeId: "n-001", tagId: "t" }).then(() => undefined)),
    ],
  ])("reads the head and the whole list again when the page wrote after the start-up read: %s", async (_, write) => {
    readMemoDataEarly();
    await settle(() => headReads === 1 && wholeReads === 1);
    await write();
    await mountView(<Probe />);
    await settle(() => last()?.head === undefined && last() !== null);
    expect(headReads).toBe(2);
    expect(wholeReads).toBe(2);
    expect(headState()).toEqual(await loadMemoHead({ unlocked: false }));
    expect(last()).toEqual(await loadMemoData({ unlocked: false }));
  });

  it.each([
    ["the listing statement", (cmd: string, query: string) => cmd === "plugin:sql|select" && query.includes("json_group_array")],
    ["the tag rows read beside it", (cmd: string, query: string) => cmd === "plugin:sql|select" && /^select .* from "tag"/.test(query)],
    ["the head's newest memos", (cmd: string, query: string) => cmd === "plugin:sql|select" && isHeadRead(query)],
  ])("loads the head and the whole list as usual when the start-up read of %s failed", async (_, fails) => {
    let once = true;
    failing = (cmd, query) => {
      const now = once && fails(cmd, query);
      if (now) once = false;
      return now;
    };
    readMemoDataEarly();
    await settle(() => !once);
    await mountView(<Probe />);
    await settle(() => last()?.head === undefined && last() !== null);
    expect(headState()).toEqual(await loadMemoHead({ unlocked: false }));
    expect(last()).toEqual(await loadMemoData({ unlocked: false }));
  });

  it("sends no start-up read without a workspace, and the list reads when it loads", async () => {
    await closeDatabase();
    const calls: string[] = [];
    setBridgeForTests({
      ...page,
      invoke: (cmd, args) => {
        calls.push(cmd);
        return cmd === "get_db_connection_string" ? Promise.resolve(null) : page.invoke(cmd, args);
      },
    });
    readMemoDataEarly();
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(wholeReads).toBe(0);
    expect(calls).toEqual(["get_db_connection_string"]);
    setBridgeForTests(page);
    await openDatabase();
    await mountView(<Probe />);
    await settle(() => last()?.head === undefined && last() !== null);
    expect(wholeReads).toBe(1);
    expect(last()).toEqual(await loadMemoData({ unlocked: false }));
  });

  it("reads afresh when it is shown only later, and never shows what was read at start-up", async () => {
    readMemoDataEarly();
    await mountView(<Probe shownFirst={false} />);
    await settle(() => wholeReads === 1);
    t.sqlite.exec(`INSERT INTO node (id, name, created_at, updated_at) VALUES ('n-later', 'later', ${NOW + 60}, ${NOW})`);
    act(() => showList(true));
    const expected = await loadMemoData({ unlocked: false });
    await settle(() => last()?.head === undefined && last() !== null);
    expect(ids(last())[0]).toBe("n-later");
    expect(last()).toEqual(expected);
  });
});
