// Hidden memos against the real host: its SQLite file, its vault and its image pool.

import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, beforeEach, expect, test, vi } from "vitest";
import { loadDetail } from "../detail/loadDetail";
import { exportDisk } from "../export/exportCommands";
import { exportMarkdown } from "../export/exportMarkdown";
import { workspaceExportSource } from "../export/workspaceSource";
import { chooseOnePath } from "../host/files";
import { installImages, storeImage } from "../images/imageFeature";
import { images, vault } from "../app/ports";
import { hideMemos } from "../memos/selection/bulkActions";
import { loadMemoData } from "../memos/loadMemos";
import type { MemoRow } from "../memos/memoRow";
import { createEdge } from "../services/edge.service";
import { createEdgeType } from "../services/edgeType.service";
import { NotFoundException } from "../core/errors";
import { createNode, getNode, updateNode } from "../services/node.service";
import { addTagToNode } from "../services/nodeTag.service";
import { createTag } from "../services/tag.service";
import { installVault } from "./vaultFeature";
import { parsePayload, hiddenLinkTypeCounts, hiddenTagCounts, incomingHiddenLinks, tagsOfHidden, unhide } from "./hiddenMemos";
import { lock, openText, resetVault, resetVaultStateForTests, sealText, setUpVault, unlockVault, vaultState } from "./vaultService";
import { startTestHost, type TestHost } from "./testHost";

// Every set-up and unlock derives a key with 64 MiB of Argon2 in the host: slow while the
// other suites run beside these.
vi.setConfig({ testTimeout: 120_000, hookTimeout: 120_000 });

let host: TestHost;
const PASSWORD = "correct horse";
// A 1×1 PNG; distinct bytes per picture give distinct hashes.
const png = (seed: number) => new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47, seed])], { type: "image/png" });

beforeAll(async () => {
  host = await startTestHost();
  installImages();
  installVault();
}, 30_000);

afterAll(async () => {
  images.clear();
  vault.clear();
  await host?.stop();
});

beforeEach(async () => {
  resetVaultStateForTests();
  await host.invoke("vault_lock");
  for (const table of ["edge", "node_tag", "node_image", "node_embedding", "node", "image", "tag", "vault"])
    await host.execute(`DELETE FROM ${table}`);
  await setUpVault(PASSWORD);
});

async function poolFiles(kind: "plain" | "vault"): Promise<string[]> {
  const listing = (await host.invoke("image_list_files")) as { plain: { hash: string }[]; vault: string[] };
  return (kind === "plain" ? listing.plain.map((p) => p.hash) : listing.vault).sort();
}

async function payloadOf(id: string) {
  const [row] = await host.select<{ p: string }>("SELECT encrypted_payload AS p FROM node WHERE id = ?", [id]);
  return parsePayload(await openText(row.p));
}

const count = async (query: string, values: unknown[] = []) =>
  Number(((await host.select<{ n: number }>(query, values))[0] ?? { n: 0 }).n);

test("hiding seals every field, tag, link and image; unhiding brings them all back", async () => {
  const type = await createEdgeType({ name: "cites", colorHex: "#336699" });
  const [t1, t2] = [await createTag({ name: "Travel", colorHex: "#aa0000" }), await createTag({ name: "Berlin", colorHex: "#00aa00" })];
  const cover = await storeImage(png(1), "png");
  const inline = await storeImage(png(2), "PNG");
  expect(inline.ext).toBe("png");
  const memo = await createNode({
    name: "Secret trip",
    note: `Plans ![](corvel-image://${inline.hash}.png) twice ![](corvel-image://${inline.hash}.png)`,
    url: "https://example.org/trip",
    date: new Date("2026-03-01T10:00:00Z"),
    dateEnd: new Date("2026-03-04T10:00:00Z"),
    recurrenceRule: "FREQ=YEARLY;INTERVAL=1",
    fileReference: { bookmark: "Ym9va21hcms=", path: "/home/me/trip.pdf" },
    location: { label: "Berlin", lat: 52.52, lng: 13.4 },
    searchTerms: ["journey"],
  });
  await updateNode({ id: memo.id, note: memo.note });
  await updateNode({ id: memo.id, coverImageHash: cover.hash });
  const visible = await createNode({ name: "Open memo" });
  const other = await createNode({ name: "Other secret" });
  await addTagToNode({ nodeId: memo.id, tagId: t1.id });
  await addTagToNode({ nodeId: memo.id, tagId: t2.id });
  const toVisible = await createEdge({ fromNodeId: memo.id, toNodeId: visible.id, edgeTypeId: type.id });
  const fromOther = await createEdge({ fromNodeId: other.id, toNodeId: memo.id, edgeTypeId: type.id });
  await host.execute("INSERT INTO node_embedding (node_id, embedder_id, dimensions, vector_base64) VALUES (?, 'e1', 1, 'AACAPw==')", [memo.id]);
  expect(await count("SELECT count(*) AS n FROM node_image WHERE node_id = ?", [memo.id])).toBe(2);

  await updateNode({ id: other.id, hidden: true });
  const placeholder = await updateNode({ id: memo.id, hidden: true });

  expect(placeholder).toMatchObject({ name: "(hidden memo)", hidden: true, note: null, url: null, date: null, coverImageHash: null, searchTerms: [] });
  for (const table of ["node_tag", "node_embedding"]) expect(await count(`SELECT count(*) AS n FROM ${table} WHERE node_id = ?`, [memo.id])).toBe(0);
  expect(await count("SELECT count(*) AS n FROM edge")).toBe(0);
  expect(await poolFiles("plain")).toEqual([]);
  expect(await poolFiles("vault")).toEqual([cover.hash, inline.hash].sort());
  // Neither the database file nor its log keeps the old text.
  for (const file of ["quenlow.db", "quenlow.db-wal"]) {
    const path = join(host.workspace, file);
    if (existsSync(path)) expect(readFileSync(path).includes("Secret trip")).toBe(false);
  }
  expect((await tagsOfHidden(memo.id)).map((t) => t.name)).toEqual(["Berlin", "Travel"]);
  expect(await incomingHiddenLinks(other.id)).toEqual([{ id: fromOther.id, otherNodeId: memo.id, edgeTypeId: type.id, direction: "outgoing" }]);

  const restored = await updateNode({ id: memo.id, hidden: false });
  expect(restored).toMatchObject({
    name: "Secret trip",
    hidden: false,
    encryptedPayload: null,
    url: "https://example.org/trip",
    recurrenceRule: "FREQ=YEARLY;INTERVAL=1",
    fileBookmark: "Ym9va21hcms=",
    filePath: "/home/me/trip.pdf",
    locationLabel: "Berlin",
    locationLat: 52.52,
    locationLng: 13.4,
    searchTerms: ["journey"],
    coverImageHash: cover.hash,
  });
  expect(restored.note).toContain(inline.hash);
  expect(restored.date?.toISOString()).toBe("2026-03-01T10:00:00.000Z");
  expect(restored.dateEnd?.toISOString()).toBe("2026-03-04T10:00:00.000Z");
  expect(await count("SELECT count(*) AS n FROM node_tag WHERE node_id = ?", [memo.id])).toBe(2);
  // The link to the visible memo is back; the one from the still hidden memo stays in its payload.
  expect(await host.select("SELECT id, from_node_id AS f, to_node_id AS t FROM edge")).toEqual([{ id: toVisible.id, f: memo.id, t: visible.id }]);
  expect(await poolFiles("plain")).toEqual([cover.hash, inline.hash].sort());
  // The other hidden memo still refers to nothing of these images, so the vault copies go.
  expect(await poolFiles("vault")).toEqual([]);
});

test("a tag, link type and memo deleted while locked are skipped when unhiding", async () => {
  const keep = await createTag({ name: "Keep", colorHex: "#111111" });
  const gone = await createTag({ name: "Gone", colorHex: "#222222" });
  const type = await createEdgeType({ name: "mentions", colorHex: "#333333" });
  const memo = await createNode({ name: "Diary" });
  const target = await createNode({ name: "Target" });
  const stays = await createNode({ name: "Stays" });
  await addTagToNode({ nodeId: memo.id, tagId: keep.id });
  await addTagToNode({ nodeId: memo.id, tagId: gone.id });
  await createEdge({ fromNodeId: memo.id, toNodeId: target.id, edgeTypeId: type.id });
  const staysLink = await createEdge({ fromNodeId: stays.id, toNodeId: memo.id, edgeTypeId: type.id });
  await updateNode({ id: memo.id, hidden: true });
  await lock();

  // While locked the forget operations cannot reach the payload.
  await host.execute("DELETE FROM tag WHERE id = ?", [gone.id]);
  await host.execute("DELETE FROM node WHERE id = ?", [target.id]);

  await unlockVault(PASSWORD);
  const restored = await updateNode({ id: memo.id, hidden: false });
  expect(restored.name).toBe("Diary");
  expect(await host.select("SELECT tag_id AS id FROM node_tag WHERE node_id = ?", [memo.id])).toEqual([{ id: keep.id }]);
  expect(await host.select("SELECT id FROM edge")).toEqual([{ id: staysLink.id }]);
});

test("a failed seal leaves the memo visible and whole", async () => {
  const memo = await createNode({ name: "Visible", note: "text" });
  await host.invoke("vault_lock"); // the host lost its key, the page still believes it unlocked
  await expect(updateNode({ id: memo.id, hidden: true })).rejects.toMatchObject({ name: "VaultException", kind: "locked" });
  expect(await getNode(memo.id)).toMatchObject({ name: "Visible", note: "text", hidden: false, encryptedPayload: null });
});

test("hidden counts count a link between two hidden memos once and answer nothing while locked", async () => {
  const type = await createEdgeType({ name: "pairs", colorHex: "#444444" });
  const t = await createTag({ name: "Both", colorHex: "#555555" });
  const a = await createNode({ name: "A" });
  const b = await createNode({ name: "B" });
  await addTagToNode({ nodeId: a.id, tagId: t.id });
  await addTagToNode({ nodeId: b.id, tagId: t.id });
  await createEdge({ fromNodeId: a.id, toNodeId: b.id, edgeTypeId: type.id });
  await updateNode({ id: a.id, hidden: true });
  await updateNode({ id: b.id, hidden: true });

  expect(await hiddenTagCounts()).toEqual(new Map([[t.id, 2]]));
  expect(await hiddenLinkTypeCounts()).toEqual(new Map([[type.id, 1]]));
  await lock();
  expect(await hiddenTagCounts()).toEqual(new Map());
  expect(await hiddenLinkTypeCounts()).toEqual(new Map());
});

test("counts follow a payload rewritten behind the page, and a memo unhidden or deleted since the last read", async () => {
  const [t1, t2] = [await createTag({ name: "One", colorHex: "#555555" }), await createTag({ name: "Two", colorHex: "#666666" })];
  const a = await createNode({ name: "A" });
  const b = await createNode({ name: "B" });
  const c = await createNode({ name: "C" });
  for (const m of [a, b, c]) await addTagToNode({ nodeId: m.id, tagId: t1.id });
  for (const m of [a, b, c]) await updateNode({ id: m.id, hidden: true });
  expect(await hiddenTagCounts()).toEqual(new Map([[t1.id, 3]]));

  // Another writer seals a new payload for A of the same length: only the envelope differs.
  const payload = await payloadOf(a.id);
  const rewritten = { ...payload, tagIds: [t2.id] };
  await host.execute("UPDATE node SET encrypted_payload = ? WHERE id = ?", [await sealText(JSON.stringify(rewritten)), a.id]);
  await unhide(b.id);
  await host.execute("DELETE FROM node WHERE id = ?", [c.id]);
  expect(await hiddenTagCounts()).toEqual(new Map([[t2.id, 1]]));

  await lock();
  await unlockVault(PASSWORD);
  expect(await hiddenTagCounts()).toEqual(new Map([[t2.id, 1]]));
});

test("editing a hidden memo: a null start clears end and rule; a note edit drops the embedding, an address edit keeps it", async () => {
  const memo = await createNode({ name: "Plan", date: new Date("2026-01-01"), dateEnd: new Date("2026-01-02"), recurrenceRule: "FREQ=DAILY;INTERVAL=1" });
  await host.execute("INSERT INTO node_embedding (node_id, embedder_id, dimensions, vector_base64) VALUES (?, 'e1', 1, 'AACAPw==')", [memo.id]);
  await updateNode({ id: memo.id, hidden: true });

  const cleared = await updateNode({ id: memo.id, date: null });
  expect(cleared).toMatchObject({ name: "Plan", hidden: true, date: null, dateEnd: null, recurrenceRule: null });
  await updateNode({ id: memo.id, url: "https://example.org" });
  await expect(updateNode({ id: memo.id, coverImageHash: null })).rejects.toThrow("The cover image cannot be changed while the memo is hidden. Unhide it first.");
  await expect(updateNode({ id: memo.id, hidden: false, note: "x" })).rejects.toThrow("Combine unhide with field edits in a separate update.");
  expect((await payloadOf(memo.id)).embedding).toMatchObject({ embedderId: "e1" });
  await updateNode({ id: memo.id, note: "changed" });
  expect((await payloadOf(memo.id)).embedding).toBeNull();
});

test("reset deletes hidden memos, their images and the vault, and locks", async () => {
  const pic = await storeImage(png(9), "png");
  const secret = await createNode({ name: "Secret", note: `![](corvel-image://${pic.hash}.png)` });
  await updateNode({ id: secret.id, note: secret.note });
  const open = await createNode({ name: "Open" });
  await updateNode({ id: secret.id, hidden: true });
  expect(await poolFiles("vault")).toEqual([pic.hash]);

  expect(await resetVault()).toBe(1);
  expect(vaultState.get()).toMatchObject({ hasVault: false, isUnlocked: false });
  expect(await host.select("SELECT id FROM node")).toEqual([{ id: open.id }]);
  expect(await count("SELECT count(*) AS n FROM vault")).toBe(0);
  expect(await count("SELECT count(*) AS n FROM image")).toBe(0);
  expect(await poolFiles("vault")).toEqual([]);
  expect(await host.invoke("vault_is_unlocked")).toBe(false);
});

test("the memo list takes a hidden memo's tags from its payload while unlocked, and shows no hidden memo while locked", async () => {
  const [travel, berlin, dropped] = [
    await createTag({ name: "travel", colorHex: "#aa0000" }),
    await createTag({ name: "Berlin", colorHex: "#00aa00" }),
    await createTag({ name: "Dropped", colorHex: "#0000aa" }),
  ];
  const secret = await createNode({ name: "Secret trip" });
  const open = await createNode({ name: "Open memo" });
  for (const t of [travel, berlin, dropped]) await addTagToNode({ nodeId: secret.id, tagId: t.id });
  await addTagToNode({ nodeId: open.id, tagId: travel.id });
  await updateNode({ id: secret.id, hidden: true });
  // Deleted while locked: the payload still names it.
  await lock();
  await host.execute("DELETE FROM tag WHERE id = ?", [dropped.id]);

  const locked = await loadMemoData({ unlocked: false });
  expect(locked.rows.map((r) => r.node.name)).toEqual(["Open memo"]);

  await unlockVault(PASSWORD);
  const rows = (await loadMemoData({ unlocked: true })).rows;
  const tagsOf = (name: string) => rows.find((r) => r.node.name === name)?.tags.map((t) => t.name);
  expect(tagsOf("Secret trip")).toEqual(["Berlin", "travel"]);
  expect(tagsOf("Secret trip")).toEqual((await tagsOfHidden(secret.id)).map((t) => t.name));
  expect(tagsOf("Open memo")).toEqual(["travel"]);
});

test("a hidden memo linked with tagged visible memos opens, is edited, is exported with them and unhides whole", async () => {
  const about = await createEdgeType({ name: "about", colorHex: "#336699" });
  const places = await createTag({ name: "Places", colorHex: "#aa0000" });
  const letter = await createNode({ name: "Letter", note: "First draft", url: "https://example.org/letter", searchTerms: ["post"] });
  const lisbon = await createNode({ name: "Lisbon" });
  const tram = await createNode({ name: "Tram 28" });
  for (const m of [letter, lisbon, tram]) await addTagToNode({ nodeId: m.id, tagId: places.id });
  const out = await createEdge({ fromNodeId: letter.id, toNodeId: lisbon.id, edgeTypeId: about.id });
  const into = await createEdge({ fromNodeId: tram.id, toNodeId: letter.id, edgeTypeId: about.id });
  await updateNode({ id: letter.id, hidden: true });

  const detail = await loadDetail(letter.id, true);
  if (detail.kind !== "ready") throw new Error(`the detail did not open: ${JSON.stringify(detail)}`);
  expect(detail.data.node).toMatchObject({ name: "Letter", note: "First draft", hidden: true });
  expect(detail.data.tags.map((t) => t.name)).toEqual(["Places"]);
  const seen = detail.data.connections.map((c) => [c.direction, c.otherNode?.name, c.otherTags.map((t) => t.name)]).sort();
  expect(seen).toEqual([
    ["incoming", "Tram 28", ["Places"]],
    ["outgoing", "Lisbon", ["Places"]],
  ]);
  await updateNode({ id: letter.id, note: "Second draft" });

  const folder = mkdtempSync(join(tmpdir(), "quenlow-export-"));
  try {
    // The host writes only into a folder its chooser answered.
    await fetch(`${host.base}/__test/dialog?token=${host.token}`, { method: "POST", body: JSON.stringify([folder]) });
    expect(await chooseOnePath({ directory: true, title: "Export" })).toBe(folder);
    const summary = await exportMarkdown({ kind: "all" }, folder, workspaceExportSource(() => true), exportDisk);
    expect(summary).toMatchObject({ memosExported: 3, hiddenExported: 1, skippedHidden: 0 });
    const file = (name: string) => readFileSync(join(folder, "quenlow-export", name), "utf8");
    expect(file("letter.md")).toContain("hidden: true");
    expect(file("letter.md")).toContain("Second draft");
    expect(file("letter.md")).toContain("- about: [Lisbon](./lisbon.md)");
    // A visible memo lists its links to visible memos only; this one lives in the payload.
    expect(file("tram-28.md")).toContain("tags: [Places]");
    expect(file("tram-28.md")).not.toContain("Letter");
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }

  const restored = await updateNode({ id: letter.id, hidden: false });
  expect(restored).toMatchObject({ name: "Letter", note: "Second draft", url: "https://example.org/letter", searchTerms: ["post"], hidden: false });
  expect(await host.select("SELECT tag_id AS id FROM node_tag WHERE node_id = ?", [letter.id])).toEqual([{ id: places.id }]);
  const links = await host.select("SELECT id FROM edge ORDER BY id");
  expect(links).toEqual([{ id: out.id }, { id: into.id }].sort((x, y) => (x.id < y.id ? -1 : 1)));
});

test("a bulk hide keeps a link between two of its memos in both payloads and stops at a memo no longer there", async () => {
  const type = await createEdgeType({ name: "cites", colorHex: "#336699" });
  const travel = await createTag({ name: "Travel", colorHex: "#aa0000" });
  const picture = await storeImage(png(7), "png");
  const visible = await createNode({ name: "Open memo" });
  const [a, b, after] = [await createNode({ name: "First secret" }), await createNode({ name: "Second secret" }), await createNode({ name: "Late" })];
  await updateNode({ id: b.id, note: `![](corvel-image://${picture.hash}.png)` });
  await addTagToNode({ nodeId: a.id, tagId: travel.id });
  const between = await createEdge({ fromNodeId: a.id, toNodeId: b.id, edgeTypeId: type.id });
  const toVisible = await createEdge({ fromNodeId: b.id, toNodeId: visible.id, edgeTypeId: type.id });
  await host.execute("INSERT INTO node_embedding (node_id, embedder_id, dimensions, vector_base64) VALUES (?, 'e1', 1, 'AACAPw==')", [a.id]);
  const gone = await createNode({ name: "Deleted meanwhile" });
  await host.execute("DELETE FROM node WHERE id = ?", [gone.id]);
  const row = (id: string, hidden = false) => ({ node: { id, hidden } }) as unknown as MemoRow;

  const result = await hideMemos([row(a.id), row(visible.id, true), row(b.id), row(gone.id), row(after.id)]);

  // The row marked hidden is skipped; the missing memo stops the rest.
  expect(result.done).toEqual([a.id, b.id]);
  expect(result.error).toBeInstanceOf(NotFoundException);
  expect((await getNode(after.id))?.hidden).toBe(false);
  expect((await getNode(visible.id))?.hidden).toBe(false);
  const [pa, pb] = [await payloadOf(a.id), await payloadOf(b.id)];
  expect(pa).toMatchObject({ name: "First secret", tagIds: [travel.id], embedding: { embedderId: "e1", dimensions: 1, vectorBase64: "AACAPw==" } });
  expect(pa.v === 2 && pa.edges).toEqual([{ id: between.id, otherNodeId: b.id, edgeTypeId: type.id, direction: "outgoing" }]);
  expect(pb.v === 2 && [...pb.edges].sort((x, y) => x.id.localeCompare(y.id))).toEqual(
    [
      { id: between.id, otherNodeId: a.id, edgeTypeId: type.id, direction: "incoming" },
      { id: toVisible.id, otherNodeId: visible.id, edgeTypeId: type.id, direction: "outgoing" },
    ].sort((x, y) => x.id.localeCompare(y.id)),
  );
  for (const table of ["node_tag", "node_embedding"]) expect(await count(`SELECT count(*) AS n FROM ${table}`)).toBe(0);
  expect(await count("SELECT count(*) AS n FROM edge")).toBe(0);
  expect(await poolFiles("plain")).toEqual([]);
  expect(await poolFiles("vault")).toEqual([picture.hash]);
  // One checkpoint at the end: neither the database file nor its log keeps the old text.
  for (const file of ["quenlow.db", "quenlow.db-wal"]) {
    const path = join(host.workspace, file);
    if (existsSync(path)) expect(readFileSync(path).includes("First secret")).toBe(false);
  }

  await updateNode({ id: a.id, hidden: false });
  await updateNode({ id: b.id, hidden: false });
  expect((await host.select<{ id: string }>("SELECT id FROM edge ORDER BY id")).map((e) => e.id)).toEqual([between.id, toVisible.id].sort());
  expect(await count("SELECT count(*) AS n FROM node_tag WHERE node_id = ?", [a.id])).toBe(1);
});
