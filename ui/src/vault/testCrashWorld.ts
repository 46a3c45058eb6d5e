// Test support for the crash tests of hiding, unhiding and locking: a workspace made through
// the application's own services on the real host, a kill -9 of the host at a chosen call of
// the page, a new launch on the same folder, and the checks that nothing was lost and nothing
// of a hidden memo is left readable. Never imported by the pages.

import { readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, expect, vi } from "vitest";
import { images, vault } from "../app/ports";
import { installImages } from "../images/imageFeature";
import { installVault } from "./vaultFeature";
import { cleanUpPool } from "../services/imageRefs";
import { storeImage } from "../images/imageFeature";
import { createEdge } from "../services/edge.service";
import { createEdgeType } from "../services/edgeType.service";
import { createNode, getNode, listTagsOfNode, updateNode } from "../services/node.service";
import { addTagToNode } from "../services/nodeTag.service";
import { createTag } from "../services/tag.service";
import { parsePayload, readHidden, tagsOfHidden } from "./hiddenMemos";
import { loadVault, lock, openText, resetVaultStateForTests, setUpVault, unlockVault } from "./vaultService";
import { copyHome, HOST_CRASHED, startTestHost, type TestHost } from "./testHost";

export const PASSWORD = "correct horse";

/** The image and vault features for a crash test file, and its time limits. */
export function crashTestFile(): void {
  // A key derivation of 64 MiB at each set-up and unlock, two per crash point.
  vi.setConfig({ testTimeout: 1_200_000, hookTimeout: 120_000 });
  beforeAll(() => {
    installImages();
    installVault();
  });
  afterAll(() => {
    images.clear();
    vault.clear();
  });
}

/** What one memo must keep through every crash; its texts are what must never be readable while hidden. */
export interface Kept {
  id: string;
  fields: Record<string, unknown>;
  secrets: string[];
  tagNames: string[];
  linkIds: string[];
  images: string[];
}

export interface World {
  host: TestHost;
  memos: Kept[];
}

const png = (seed: number) => new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, seed, seed])], { type: "image/png" });

const FIELDS = [
  "name",
  "note",
  "url",
  "fileBookmark",
  "filePath",
  "locationLabel",
  "locationLat",
  "locationLng",
  "searchTerms",
  "date",
  "dateEnd",
  "recurrenceRule",
  "coverImageHash",
] as const;

const fieldsOf = (row: Record<string, unknown>) =>
  Object.fromEntries(FIELDS.map((f) => [f, row[f] instanceof Date ? (row[f] as Date).toISOString() : row[f]]));

/**
 * A fresh workspace with a vault and `count` memos, each with every field, two tags, a cover,
 * a note picture, a link to a visible tagged memo and one from it; `hidden` hides them first.
 */
export async function makeWorld(count: number, hidden: boolean): Promise<World> {
  const host = await startTestHost();
  resetVaultStateForTests();
  await setUpVault(PASSWORD);
  const type = await createEdgeType({ name: "cites", colorHex: "#336699" });
  const [travel, plans] = [await createTag({ name: "Travel", colorHex: "#aa0000" }), await createTag({ name: "Plans", colorHex: "#00aa00" })];
  const open = await createNode({ name: "Open memo" });
  await addTagToNode({ nodeId: open.id, tagId: travel.id });
  const memos: Kept[] = [];
  for (let i = 0; i < count; i++) {
    const word = `Quokka${i}x${Date.now() % 100000}`;
    const cover = await storeImage(png(2 * i + 1), "png");
    const inline = await storeImage(png(2 * i + 2), "png");
    const memo = await createNode({
      name: `${word} secret trip`,
      note: `The code is ${word}-note ![](corvel-image://${inline.hash}.png)`,
      url: `https://example.org/${word}-url`,
      date: new Date("2026-03-01T10:00:00Z"),
      dateEnd: new Date("2026-03-04T10:00:00Z"),
      recurrenceRule: "FREQ=YEARLY;INTERVAL=1",
      fileReference: { bookmark: "Ym9va21hcms=", path: `/home/me/${word}-file.pdf` },
      location: { label: `${word} harbour`, lat: 52.52, lng: 13.4 },
      searchTerms: [`${word}-term`],
    });
    await updateNode({ id: memo.id, note: memo.note });
    const withCover = await updateNode({ id: memo.id, coverImageHash: cover.hash });
    await addTagToNode({ nodeId: memo.id, tagId: travel.id });
    await addTagToNode({ nodeId: memo.id, tagId: plans.id });
    const out = await createEdge({ fromNodeId: memo.id, toNodeId: open.id, edgeTypeId: type.id });
    const into = await createEdge({ fromNodeId: open.id, toNodeId: memo.id, edgeTypeId: type.id });
    memos.push({
      id: memo.id,
      fields: fieldsOf(withCover as unknown as Record<string, unknown>),
      secrets: [word],
      tagNames: ["Plans", "Travel"],
      linkIds: [out.id, into.id].sort(),
      images: [cover.hash, inline.hash].sort(),
    });
  }
  if (hidden) for (const m of memos) await updateNode({ id: m.id, hidden: true });
  return { host, memos };
}

/** Runs `operation` with the host killed at its `point`th call; answers the host of the next launch. */
export async function crashAt(world: World, point: number, operation: (w: World) => Promise<unknown>): Promise<TestHost> {
  world.host.crashAtCall(point);
  await operation(world).catch((error: unknown) => {
    if (!(error instanceof Error) || !String(error.message).includes(HOST_CRASHED)) {
      // A service may wrap the failure in its own exception; it must still be the crash.
      if (!world.host.crashed) throw error;
    }
  });
  expect(world.host.crashed, `no crash at call ${point}`).toBe(true);
  // The next launch: a fresh page, the vault's state read, the pool's clean-up as the main
  // window runs it, then the user unlocks.
  const host = await world.host.restart();
  resetVaultStateForTests();
  await loadVault({ dropHostKey: true });
  await cleanUpPool();
  return host;
}

async function poolFiles(host: TestHost): Promise<{ plain: string[]; vault: string[] }> {
  const listing = (await host.invoke("image_list_files")) as { plain: { hash: string }[]; vault: string[] };
  return { plain: listing.plain.map((p) => p.hash), vault: listing.vault };
}

/** Every file under the workspace folder whose bytes hold one of `texts`. */
function filesHolding(folder: string, texts: string[]): string[] {
  const found: string[] = [];
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else {
        const bytes = readFileSync(path);
        for (const t of texts) if (bytes.includes(t)) found.push(`${name}: ${t}`);
      }
    }
  };
  walk(folder);
  return found;
}

/** Nothing of a hidden memo is readable anywhere in the workspace folder. */
export async function expectNoPlaintext(host: TestHost, memos: Kept[], where: string): Promise<void> {
  const hiddenIds = new Set((await host.select<{ id: string }>("SELECT id FROM node WHERE hidden = 1")).map((r) => r.id));
  const hidden = memos.filter((m) => hiddenIds.has(m.id));
  expect(filesHolding(host.workspace, hidden.flatMap((m) => m.secrets)), where).toEqual([]);
  const { plain } = await poolFiles(host);
  // A picture a visible memo also uses keeps its plain file; these memos share none.
  expect(plain.filter((h) => hidden.some((m) => m.images.includes(h))), where).toEqual([]);
}

/** While unlocked: each memo is whole, hidden or visible, with its pictures where its state needs them. */
export async function expectWhole(host: TestHost, memos: Kept[], where: string): Promise<void> {
  const { plain, vault } = await poolFiles(host);
  for (const m of memos) {
    const row = await getNode(m.id);
    expect(row, where).not.toBeNull();
    if (row!.hidden) {
      expect(fieldsOf((await readHidden(row!)) as unknown as Record<string, unknown>), where).toEqual(m.fields);
      expect((await tagsOfHidden(m.id)).map((t) => t.name), where).toEqual(m.tagNames);
      const [stored] = await host.select<{ p: string }>("SELECT encrypted_payload AS p FROM node WHERE id = ?", [m.id]);
      const payload = parsePayload(await openText(stored.p));
      expect(payload.v === 2 ? payload.edges.map((e) => e.id).sort() : [], where).toEqual(m.linkIds);
      for (const h of m.images) expect(vault, `${where}: vault copy of ${h}`).toContain(h);
    } else {
      expect(fieldsOf(row as unknown as Record<string, unknown>), where).toEqual(m.fields);
      expect((await listTagsOfNode(m.id)).map((t) => t.name), where).toEqual(m.tagNames);
      const links = await host.select<{ id: string }>("SELECT id FROM edge WHERE from_node_id = ? OR to_node_id = ?", [m.id, m.id]);
      expect(links.map((l) => l.id).sort(), where).toEqual(m.linkIds);
      for (const h of m.images) expect(plain, `${where}: plain copy of ${h}`).toContain(h);
    }
  }
}

export interface CrashCase {
  name: string;
  /** How many memos the world has, and whether they start hidden. */
  count: number;
  hidden: boolean;
  run: (w: World) => Promise<unknown>;
}

/**
 * Kills the host at every call the operation makes, each time in a fresh copy of one world
 * made once; after the next launch nothing of a hidden memo is readable, an unlock finds every
 * memo whole, a memo left hidden unhides whole, and after a lock nothing is readable either.
 */
export async function crashAtEveryCall({ name, count, hidden, run }: CrashCase): Promise<number> {
  const seed = await makeWorld(count, hidden);
  await seed.host.stop(true);
  // Each copy starts as the page of a fresh launch that the user unlocked.
  const fresh = async (): Promise<World> => {
    const host = await startTestHost(copyHome(seed.host.home));
    resetVaultStateForTests();
    await loadVault({ dropHostKey: true });
    await unlockVault(PASSWORD);
    return { host, memos: seed.memos };
  };
  try {
    const calm = await fresh();
    const before = calm.host.calls;
    await run(calm);
    const calls = calm.host.calls - before;
    await calm.host.stop();
    expect(calls).toBeGreaterThan(0);
    for (let point = 1; point <= calls; point++) {
      const where = `${name}, crash at call ${point} of ${calls}`;
      const world = await fresh();
      const host = await crashAt(world, point, run);
      try {
        await expectNoPlaintext(host, world.memos, `${where}, after the launch`);
        await unlockVault(PASSWORD);
        await expectWhole(host, world.memos, where);
        for (const m of world.memos) if ((await getNode(m.id))?.hidden) await updateNode({ id: m.id, hidden: false });
        await expectWhole(host, world.memos, `${where}, unhidden afterwards`);
        for (const m of world.memos) await updateNode({ id: m.id, hidden: true });
        await lock();
        await expectNoPlaintext(host, world.memos, `${where}, hidden again and locked`);
      } finally {
        await host.stop();
      }
    }
    return calls;
  } finally {
    rmSync(seed.host.home, { recursive: true, force: true });
  }
}
