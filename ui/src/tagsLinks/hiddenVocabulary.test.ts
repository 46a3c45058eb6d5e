// Deleting vocabulary that hidden memos use, against the real host and its vault: the counts,
// the risk, and the entry taken out of the hidden payloads before it is deleted.

import { afterAll, beforeAll, beforeEach, expect, test, vi } from "vitest";
import { vault } from "../app/ports";
import { createEdge } from "../services/edge.service";
import { createEdgeType, edgeTypeVocabulary, type EdgeTypeRecord } from "../services/edgeType.service";
import { createNode, updateNode } from "../services/node.service";
import { addTagToNode } from "../services/nodeTag.service";
import { createTag, tagVocabulary } from "../services/tag.service";
import { parsePayload } from "../vault/hiddenMemos";
import { startTestHost, type TestHost } from "../vault/testHost";
import { installVault } from "../vault/vaultFeature";
import { lock, openText, resetVaultStateForTests, setUpVault, unlockVault } from "../vault/vaultService";
import { TagsColumn, VocabularyColumn, type HiddenSide } from "./columns";

// Setting up and unlocking derive a key with Argon2 in the host: slow beside other suites.
vi.setConfig({ testTimeout: 120_000, hookTimeout: 120_000 });

let host: TestHost;
const PASSWORD = "correct horse";

beforeAll(async () => {
  host = await startTestHost();
  installVault();
}, 30_000);

afterAll(async () => {
  vault.clear();
  await host?.stop();
});

beforeEach(async () => {
  resetVaultStateForTests();
  await host.invoke("vault_lock");
  for (const table of ["edge", "node_tag", "node", "implied_tag", "tag", "edge_type", "vault"]) await host.execute(`DELETE FROM ${table}`);
  await setUpVault(PASSWORD);
});

/** The page's view of the vault, as the page builds it. */
function side(kind: "tag" | "linkType"): HiddenSide {
  const { session, vocabulary } = vault.get();
  return {
    unlocked: () => session.status.get().unlocked,
    anyHidden: vocabulary.anyHidden,
    counts: kind === "tag" ? vocabulary.tagCounts : vocabulary.linkTypeCounts,
    forget: kind === "tag" ? vocabulary.forgetTag : vocabulary.forgetLinkType,
  };
}

async function payloadOf(id: string) {
  const [row] = await host.select<{ p: string }>("SELECT encrypted_payload AS p FROM node WHERE id = ?", [id]);
  const payload = parsePayload(await openText(row.p));
  if (payload.v !== 2) throw new Error("old payload");
  return payload;
}

test("a tag on a hidden memo counts, asks first, and leaves the payload before it is deleted", async () => {
  const secret = await createTag({ name: "secret", colorHex: "#111111" });
  const plain = await createTag({ name: "plain", colorHex: "#222222" });
  const memo = await createNode({ name: "Diary" });
  await addTagToNode({ nodeId: memo.id, tagId: secret.id });
  await addTagToNode({ nodeId: memo.id, tagId: plain.id });
  await updateNode({ id: memo.id, hidden: true });

  const column = new TagsColumn(tagVocabulary, side("tag"));
  await column.load();
  await column.vaultChanged(true);
  expect(column.state.hasHidden).toBe(true);
  expect(Object.fromEntries(column.state.hiddenUsage)).toEqual({ [secret.id]: 1, [plain.id]: 1 });
  expect(column.risk(secret.id)).toBe("hidden");

  expect(await column.remove(secret.id)).toBe(true);
  expect((await payloadOf(memo.id)).tagIds).toEqual([plain.id]);
  expect(await host.select("SELECT id FROM tag ORDER BY name")).toEqual([{ id: plain.id }]);

  // Locked: the counts go, and any hidden memo makes a deletion ask.
  await lock();
  await column.vaultChanged(false);
  expect(column.state.hiddenUsage.size).toBe(0);
  expect(column.risk(plain.id)).toBe("locked");
  await column.remove(plain.id);
  await unlockVault(PASSWORD);
  // Deleted while locked, the tag stays in the payload: unhiding skips it.
  expect((await payloadOf(memo.id)).tagIds).toEqual([plain.id]);
});

test("a link type used by a hidden memo's link leaves the payload before it is deleted", async () => {
  const type = await createEdgeType({ name: "mentions", colorHex: "#333333" });
  const keep = await createEdgeType({ name: "cites", colorHex: "#444444" });
  const memo = await createNode({ name: "Letter" });
  const other = await createNode({ name: "Reply" });
  await createEdge({ fromNodeId: memo.id, toNodeId: other.id, edgeTypeId: type.id });
  await createEdge({ fromNodeId: other.id, toNodeId: memo.id, edgeTypeId: keep.id });
  await updateNode({ id: memo.id, hidden: true });

  const column = new VocabularyColumn<EdgeTypeRecord>(edgeTypeVocabulary, side("linkType"));
  await column.load();
  await column.vaultChanged(true);
  expect(column.state.hiddenUsage.get(type.id)).toBe(1);
  expect(await column.remove(type.id)).toBe(true);
  expect((await payloadOf(memo.id)).edges.map((e) => e.edgeTypeId)).toEqual([keep.id]);
});
