// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { announceMemoChanges, memoChanges } from "../app/memoChanges";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { mountView, settle, unmountView } from "../kit/testMount";
import { createNode, getNode } from "../services/node.service";
import { addTagToNode } from "../services/nodeTag.service";
import { createTag } from "../services/tag.service";
import { useMemoDetail } from "./useMemoDetail";

let t: TestDatabase;
let detail: ReturnType<typeof useMemoDetail>;

function Probe({ id }: { id: string }) {
  detail = useMemoDetail(id, { onFocusInGraph: () => {}, onExtracted: () => {} });
  return null;
}

beforeEach(async () => {
  t = await openTestDatabase();
});
afterEach(async () => {
  await unmountView();
  await t.close();
});

/** Makes every write of `table` of kind `on` fail in the database itself. */
const failWrites = (table: string, on: "INSERT" | "DELETE") =>
  t.sqlite.exec(`CREATE TRIGGER fail_${on} BEFORE ${on} ON ${table} BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END`);
const tagNames = () => detail.data?.tags.map((tag) => tag.name) ?? [];

describe("the memo detail's edits", () => {
  test.each([
    ["adding", "INSERT", [], async (tagId: string): Promise<void> => detail.tags.add(detail.data!.allTags.find((x) => x.id === tagId)!)],
    ["removing", "DELETE", ["travel"], async (tagId: string): Promise<void> => detail.tags.remove(detail.data!.tags.find((x) => x.id === tagId)!)],
  ] as const)("a failure %s a tag shows as the save error and changes nothing; the next edit clears it", async (_case, on, before, edit) => {
    const memo = await createNode({ name: "Lisbon" });
    const tag = await createTag({ name: "travel", colorHex: "#336699" });
    if (before.length > 0) await addTagToNode({ nodeId: memo.id, tagId: tag.id });
    await mountView(<Probe id={memo.id} />);
    expect(tagNames()).toEqual(before);

    failWrites("node_tag", on);
    await act(() => edit(tag.id));
    await settle();
    expect(detail.saveError).toContain("disk I/O error");
    expect(tagNames()).toEqual(before);

    t.sqlite.exec(`DROP TRIGGER fail_${on}`);
    await act(() => edit(tag.id));
    await settle();
    expect(detail.saveError).toBeNull();
    expect(tagNames()).toEqual(before.length > 0 ? [] : ["travel"]);
  });

  test("a change of memos announced elsewhere reads the memo again", async () => {
    const memo = await createNode({ name: "Lisbon" });
    await mountView(<Probe id={memo.id} />);
    t.sqlite.prepare("UPDATE node SET name = 'Lisboa' WHERE id = ?").run(memo.id);
    await act(async () => announceMemoChanges());
    await settle();
    expect(detail.node?.name).toBe("Lisboa");
  });

  test("a delete the database refuses stays beside the button; one it takes names the memo as deleted", async () => {
    const memo = await createNode({ name: "Lisbon" });
    await mountView(<Probe id={memo.id} />);
    failWrites("node", "DELETE");
    await act(() => detail.deletion.confirm());
    expect(detail.deletion.state).toMatchObject({ kind: "error", message: expect.stringContaining("disk I/O error") });
    expect(await getNode(memo.id)).not.toBeNull();

    t.sqlite.exec("DROP TRIGGER fail_DELETE");
    await act(() => detail.deletion.confirm());
    expect(await getNode(memo.id)).toBeNull();
    expect(memoChanges.get().deleted).toEqual([memo.id]);
  });
});
