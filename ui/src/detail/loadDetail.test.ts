import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { embeddings, vault } from "../app/ports";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { createNode, deleteNode, getNode } from "../services/node.service";
import { seedDefaults, TAG_IDS } from "../services/seed.service";
import { addTagToNode } from "../services/nodeTag.service";
import { listImpliedTags } from "../services/impliedTag.service";
import { capturedAgo, urlShortForm } from "./detailText";
import { nameToSave, termsWith, urlToSave } from "./fieldRules";
import { loadDetail, saveMemo } from "./loadDetail";
import { dependentTags, removeTag } from "./tags/tagOperations";
import { tagRemovalWarning } from "./texts";

const hooks = {
  queueForReembedding: vi.fn(),
  ensureVaultUnlocked: vi.fn(async () => false),
};

let t: TestDatabase;
beforeEach(async () => {
  t = await openTestDatabase();
  embeddings.fill({ ...embeddings.absent, queueForReembedding: hooks.queueForReembedding });
  vault.fill({ ...vault.absent, session: { ...vault.absent.session, ensureUnlocked: hooks.ensureVaultUnlocked } });
  hooks.queueForReembedding.mockClear();
  hooks.ensureVaultUnlocked.mockClear();
});
afterEach(async () => {
  embeddings.clear();
  vault.clear();
  await t.close();
});

describe("the save rule", () => {
  test("writes only the named field, and queues a visible memo for embedding when asked", async () => {
    const memo = await createNode({ name: "Lisbon trip", note: "tram 28", url: "https://example.org/a" });
    const outcome = await saveMemo(memo.id, { name: "Lisbon" }, { reembed: true });
    expect(outcome.kind).toBe("saved");
    const stored = await getNode(memo.id);
    expect(stored).toMatchObject({ name: "Lisbon", note: "tram 28", url: "https://example.org/a" });
    expect(hooks.queueForReembedding).toHaveBeenCalledWith([memo.id]);

    hooks.queueForReembedding.mockClear();
    await saveMemo(memo.id, { url: null });
    expect(hooks.queueForReembedding).not.toHaveBeenCalled();
  });

  test("a failure answers the service's message and leaves the memo as it was", async () => {
    const memo = await createNode({ name: "Dated" });
    const outcome = await saveMemo(memo.id, { dateEnd: new Date(2030, 0, 2) });
    expect(outcome).toEqual({ kind: "failed", message: "Invalid node update" });
    expect((await getNode(memo.id))?.dateEnd).toBeNull();
  });

  test("name, address and search-term edits become saves only when they change something", () => {
    expect(nameToSave("   ", "Old")).toBeNull();
    expect(nameToSave("  Old  ", "Old")).toBeNull();
    expect(nameToSave(" New ", "Old")).toBe("New");
    expect(urlToSave("  ", "https://a.example")).toBeNull();
    expect(urlToSave(" https://a.example ", "https://a.example")).toBeUndefined();
    expect(urlToSave("", null)).toBeUndefined();
    expect(termsWith(["paris"], "Paris")).toBeNull();
    expect(termsWith(["paris"], "  ")).toBeNull();
    expect(termsWith(["paris"], " Lyon ")).toEqual(["paris", "Lyon"]);
  });
});

describe("loading", () => {
  test("a memo deleted elsewhere reads as missing on the next load", async () => {
    const memo = await createNode({ name: "Soon gone" });
    expect((await loadDetail(memo.id, false)).kind).toBe("ready");
    await deleteNode(memo.id);
    expect(await loadDetail(memo.id, false)).toEqual({ kind: "missing" });
  });

  test("a hidden memo with the vault locked shows as locked", async () => {
    const memo = await createNode({ name: "Hidden" });
    t.sqlite.prepare("UPDATE node SET hidden = 1 WHERE id = ?").run(memo.id);
    const state = await loadDetail(memo.id, false);
    expect(state.kind).toBe("hidden_locked");
  });

  test("the ready state carries the memo's tags, all memos that are not hidden and the link types", async () => {
    await seedDefaults();
    const memo = await createNode({ name: "Miles" });
    const other = await createNode({ name: "Kind of Blue" });
    const secret = await createNode({ name: "Secret" });
    t.sqlite.prepare("UPDATE node SET hidden = 1 WHERE id = ?").run(secret.id);
    await addTagToNode({ nodeId: memo.id, tagId: TAG_IDS.musician });
    const state = await loadDetail(memo.id, false);
    if (state.kind !== "ready") throw new Error(state.kind);
    expect(state.data.tags.map((x) => x.name)).toEqual(["musician", "person"]);
    expect(state.data.allNodes.map((n) => n.name).sort()).toEqual(["Kind of Blue", "Miles"]);
    expect(state.data.edgeTypes.some((e) => e.name === "related to")).toBe(true);
    expect(other.id).not.toBe(memo.id);
  });
});

describe("removing an implied tag", () => {
  test("warns with the tags that imply it and removes them all together", async () => {
    await seedDefaults();
    const memo = await createNode({ name: "Nina Simone" });
    await addTagToNode({ nodeId: memo.id, tagId: TAG_IDS.musician });
    const state = await loadDetail(memo.id, false);
    if (state.kind !== "ready") throw new Error(state.kind);
    const person = state.data.tags.find((x) => x.name === "person")!;
    const dependents = dependentTags(person.id, state.data.tags, state.data.impliedEdges);
    expect(tagRemovalWarning(person.name, dependents.map((x) => x.name))).toBe(
      "Removing person will also remove musician, because it implies person.",
    );
    expect(await removeTag(state.data.node, person.id, await listImpliedTags())).toEqual([]);
  });

  test("says 'they imply' for more than one dependent tag", () => {
    expect(tagRemovalWarning("person", ["musician", "author"])).toBe(
      "Removing person will also remove musician, author, because they imply person.",
    );
  });

  test("a tag that nothing on the memo implies has no dependents", async () => {
    await seedDefaults();
    const memo = await createNode({ name: "Nina Simone" });
    await addTagToNode({ nodeId: memo.id, tagId: TAG_IDS.musician });
    const state = await loadDetail(memo.id, false);
    if (state.kind !== "ready") throw new Error(state.kind);
    const musician = state.data.tags.find((x) => x.name === "musician")!;
    expect(dependentTags(musician.id, state.data.tags, state.data.impliedEdges)).toEqual([]);
  });
});

describe("texts of the aside", () => {
  test.each([
    [30_000, "just now"],
    [60_000, "1 minute ago"],
    [5 * 60_000, "5 minutes ago"],
    [60 * 60_000, "1 hour ago"],
    [3 * 86_400_000, "3 days ago"],
    [45 * 86_400_000, "2 months ago"],
    [400 * 86_400_000, "1 year ago"],
    [800 * 86_400_000, "2 years ago"],
  ])("%i ms ago reads %s", (ago, text) => {
    const now = Date.UTC(2030, 5, 1);
    expect(capturedAgo(new Date(now - ago), now)).toBe(text);
  });

  test.each([
    ["https://www.example.com/", "example.com"],
    ["https://www.example.com/a/b?q=1", "example.com/a/b?q=1"],
    ["https://news.example.org/2024/05/a-very-long-article-title-here", "news.example.org/2024/05/a-very-long-…"],
    ["not a url but quite a long piece of text indeed", "not a url but quite a long piece of t…"],
  ])("%s is shown as %s", (url, short) => {
    expect(urlShortForm(url)).toBe(short);
  });
});
