import { describe, expect, it } from "vitest";
import { parse, parseDocument } from "yaml";

import {
  type CommitAnswer,
  type ExistingFile,
  type ExportDisk,
  type ExportFile,
  type ExportImage,
  type ExportLink,
  type ExportMemo,
  type ExportSource,
  type ImageRow,
  exportMarkdown,
} from "./exportMarkdown";
import type { ExportScope } from "./markdown";
import { memo } from "./testMemo";

const H1 = "1".repeat(64);
const H2 = "2".repeat(64);
const H3 = "3".repeat(64);

interface World {
  memos: ExportMemo[];
  unlocked?: boolean;
  decrypted?: Record<string, Partial<ExportMemo>>;
  tags?: Record<string, string[]>;
  links?: ExportLink[];
  hiddenLinks?: Record<string, ExportLink[]>;
  types?: { id: string; name: string }[];
  rows?: ImageRow[];
  scanned?: ExistingFile[];
  answer?: CommitAnswer;
}

// The workspace as plain data, and a disk that answers a fixed scan and records the commit.
function run(scope: ExportScope, w: World, chosen = "/home/u/Out/") {
  const calls: string[] = [];
  let committed: { folder: string; files: ExportFile[]; images: ExportImage[] } | null = null;
  const source: ExportSource = {
    listMemos: async () => w.memos,
    vaultUnlocked: () => w.unlocked ?? false,
    readHidden: async (memos) => {
      calls.push(`hidden ${memos.map((m) => m.id).join(",")}`);
      return new Map(
        memos.map((m) => [
          m.id,
          { memo: { ...m, ...(w.decrypted?.[m.id] ?? {}) }, tagNames: w.tags?.[m.id] ?? [], outgoing: w.hiddenLinks?.[m.id] ?? [] },
        ]),
      );
    },
    tagNamesOfVisible: async (ids) => {
      calls.push(`tags of ${ids.length}`);
      return new Map(ids.map((id) => [id, w.tags?.[id] ?? []]));
    },
    listLinks: async () => w.links ?? [],
    listLinkTypes: async () => w.types ?? [],
    imageRows: async (hashes) => {
      calls.push(`rows ${hashes.join(",")}`);
      return new Map((w.rows ?? []).filter((r) => hashes.includes(r.hash)).map((r) => [r.hash, r]));
    },
    describeTime: (m) => (m.date ? m.date.toISOString().slice(0, 10) : ""),
  };
  const disk: ExportDisk = {
    adoptLegacySubfolder: async (folder) => void calls.push(`adopt ${folder}`),
    scanFolder: async (folder) => {
      calls.push(`scan ${folder}`);
      return w.scanned ?? [];
    },
    commit: async (folder, files, images) => {
      committed = { folder, files, images };
      return w.answer ?? { filesWritten: files.length, imagesCopied: images.length, imagesMissing: 0 };
    },
  };
  return exportMarkdown(scope, chosen, source, disk).then((summary) => ({ summary, calls, committed: committed! }));
}

const fileAt = (files: ExportFile[], relPath: string) => files.find((f) => f.relPath === relPath)?.contents;
const frontOf = (text: string | undefined) => parse(/^---\n([\s\S]*?)\n---\n/.exec(text ?? "")![1]);

describe("exportMarkdown", () => {
  it("writes front matter that a strict YAML reader reads back to the values written", async () => {
    const awkward = [
      "=", "<<", "a\tb", "line\nfeed", "two\n\nbreaks", "x\r\ny", "nel\u0085", "ls\u2028", "ps\u2029", "nul\u0000",
      "true", "123", "-x", "a: b", 'say "hi"', "back\\slash", " lead", "a # b", "[x]", "- item", "? q", "---", "😀 ok",
      "Plain name",
    ];
    const memos = Array.from({ length: 1000 }, (_, i) =>
      memo(`m${i}`, `${awkward[i % awkward.length]}`, { url: `https://x.org/${awkward[(i + 3) % awkward.length]}` }),
    );
    const tags = Object.fromEntries(memos.map((m, i) => [m.id, [awkward[(i + 7) % awkward.length], "b"]]));
    const { committed } = await run({ kind: "all" }, { memos, tags });
    expect(committed.files).toHaveLength(1000);
    for (const file of committed.files) {
      const doc = parseDocument(/^---\n([\s\S]*?)\n---\n/.exec(file.contents)![1], { strict: true, uniqueKeys: true });
      expect([...doc.errors, ...doc.warnings].map((e) => e.message)).toEqual([]);
      const front = doc.toJS() as Record<string, unknown>;
      const m = memos.find((x) => x.id === front["quenlow-id"])!;
      expect(front).toEqual({ "quenlow-id": m.id, name: m.name, tags: tags[m.id], url: m.url });
    }
  });

  it("keeps the names of earlier files, numbers collisions and lists orphans", async () => {
    const { summary, calls, committed } = await run(
      { kind: "all" },
      {
        memos: [memo("m1", "Renamed now"), memo("m2", "Idea"), memo("m3", "Idea"), memo("m4", "Café Déjà")],
        scanned: [
          { relPath: "old-name.md", corvelId: "m1" },
          { relPath: "copy-of-old.md", corvelId: "m1" },
          { relPath: "idea.md", corvelId: null },
          { relPath: "notes/gone.md", corvelId: "deleted" },
          { relPath: "README.md", corvelId: null },
        ],
      },
    );
    expect(calls).toEqual(["tags of 4", "adopt /home/u/Out/", "scan /home/u/Out/quenlow-export"]);
    expect(committed.folder).toBe("/home/u/Out/quenlow-export");
    expect(committed.files.map((f) => f.relPath)).toEqual(["cafe-deja.md", "idea-2.md", "idea-3.md", "old-name.md"]);
    expect(frontOf(fileAt(committed.files, "idea-2.md"))).toEqual({ "quenlow-id": "m2", name: "Idea" });
    expect(summary).toEqual({
      memosExported: 4, imagesCopied: 0, imagesMissing: 0, orphans: ["notes/gone.md"], skippedHidden: 0, hiddenExported: 0,
      folder: "/home/u/Out/quenlow-export",
    });
  });

  it("writes links relative to each file and leaves out hidden targets", async () => {
    const { committed } = await run(
      { kind: "selection", ids: ["a", "b"] },
      {
        memos: [memo("a", "Alpha"), memo("b", "Beta"), memo("c", "Gamma Ray"), memo("h", "Secret", { hidden: true })],
        types: [{ id: "t1", name: "inspired by" }],
        links: [
          { fromNodeId: "a", toNodeId: "b", edgeTypeId: "t1" },
          { fromNodeId: "a", toNodeId: "c", edgeTypeId: "gone-type" },
          { fromNodeId: "a", toNodeId: "h", edgeTypeId: "t1" },
          { fromNodeId: "b", toNodeId: "a", edgeTypeId: "t1" },
          { fromNodeId: "c", toNodeId: "a", edgeTypeId: "t1" },
        ],
        scanned: [{ relPath: "sub/beta.md", corvelId: "b" }],
      },
    );
    expect(fileAt(committed.files, "alpha.md")).toContain(
      "## Links\n\n- inspired by: [Beta](./sub/beta.md)\n- link: [Gamma Ray](./gamma-ray.md)\n",
    );
    expect(fileAt(committed.files, "sub/beta.md")).toContain("- inspired by: [Alpha](../alpha.md)\n");
    expect(fileAt(committed.files, "alpha.md")).not.toContain("Secret");
  });

  it("records covers with a pool row and every note image once, beside the files", async () => {
    const note = `See ![x](corvel-image://${H2}.png) and ![y](corvel-image://${H2}.png), ![z](corvel-image://${H3}.gif)`;
    const { committed, calls } = await run(
      { kind: "single", id: "n" },
      {
        memos: [
          memo("n", "Notes", { coverImageHash: H1, note, locationLabel: "Porto", locationLat: 41.15, locationLng: -8.61 }),
          memo("o", "Other", { coverImageHash: H3 }),
        ],
        rows: [{ hash: H1, ext: "jpg", byteSize: 10 }, { hash: H3, ext: "gif", byteSize: 5 }],
        scanned: [{ relPath: "deep/notes.md", corvelId: "n" }],
      },
    );
    expect(calls).toEqual(["tags of 1", "scan /home/u/Out/", `rows ${H1}`]);  // a single memo adopts nothing
    expect(committed.folder).toBe("/home/u/Out/");
    expect(committed.images).toEqual([
      { hash: H1, ext: "jpg", relPath: `attachments/${H1}.jpg` },
      { hash: H2, ext: "png", relPath: `attachments/${H2}.png` },
      { hash: H3, ext: "gif", relPath: `attachments/${H3}.gif` },
    ]);
    const text = fileAt(committed.files, "deep/notes.md")!;
    expect(frontOf(text)).toMatchObject({ cover: `../attachments/${H1}.jpg`, location: "Porto (41.15, -8.61)" });
    expect(text).toContain(`![Notes](../attachments/${H1}.jpg)`);
    expect(text).toContain(`See ![x](../attachments/${H2}.png) and ![y](../attachments/${H2}.png)`);
  });

  it.each([
    { unlocked: false, files: ["open.md"], skippedHidden: 1, hiddenExported: 0 },
    { unlocked: true, files: ["decrypted-name.md", "open.md"], skippedHidden: 0, hiddenExported: 1 },
  ])("hidden memos with the vault unlocked: $unlocked", async ({ unlocked, files, skippedHidden, hiddenExported }) => {
    const world: World = {
      memos: [memo("v", "Open"), memo("h", "", { hidden: true })],
      unlocked,
      decrypted: { h: { name: "Decrypted name", note: "secret text" } },
      tags: { h: ["private"] },
      hiddenLinks: { h: [{ fromNodeId: "h", toNodeId: "v", edgeTypeId: "x" }] },
      links: [{ fromNodeId: "v", toNodeId: "h", edgeTypeId: "x" }],
    };
    const { summary, committed } = await run({ kind: "selection", ids: ["v", "h", "missing"] }, world);
    expect(committed.files.map((f) => f.relPath)).toEqual(files);
    expect(summary.skippedHidden).toBe(skippedHidden + 1);  // the missing id too
    expect(summary.hiddenExported).toBe(hiddenExported);
    // A visible memo never links to a hidden one, exported or not.
    expect(fileAt(committed.files, "open.md")).not.toContain("## Links");
    if (unlocked) {
      const text = fileAt(committed.files, "decrypted-name.md")!;
      expect(frontOf(text)).toEqual({ "quenlow-id": "h", name: "Decrypted name", tags: ["private"], hidden: true });
      expect(text).toContain("secret text\n\n## Links\n\n- link: [Open](./open.md)\n");
    }
    // "all" never counts hidden memos as skipped: they are simply not exportable.
    const all = await run({ kind: "all" }, world);
    expect(all.summary.skippedHidden).toBe(0);
  });

  it("reports the commit's counts, not its own", async () => {
    const { summary } = await run(
      { kind: "single", id: "a" },
      { memos: [memo("a", "A", { note: `corvel-image://${H2}.png` })], answer: { filesWritten: 1, imagesCopied: 0, imagesMissing: 1 } },
    );
    expect(summary).toMatchObject({ memosExported: 1, imagesCopied: 0, imagesMissing: 1 });
  });
});
