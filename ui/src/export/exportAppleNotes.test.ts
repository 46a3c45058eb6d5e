import { describe, expect, it } from "vitest";

import { type NoteInput, type NoteResult, exportToAppleNotes, parseExportMap } from "./exportAppleNotes";
import type { ExportLink, ExportMemo, ExportSource } from "./exportMarkdown";
import type { ExportScope } from "./markdown";
import { memo } from "./testMemo";

interface World {
  memos: ExportMemo[];
  tags?: Record<string, string[]>;
  links?: ExportLink[];
  types?: { id: string; name: string }[];
  map?: string | null;
  /** What the host answers for the notes it is sent. */
  answer?: (notes: NoteInput[]) => NoteResult[] | Promise<NoteResult[]>;
}

async function run(scope: ExportScope, w: World) {
  const sent: NoteInput[][] = [];
  const written: string[] = [];
  const source: ExportSource = {
    listMemos: async () => w.memos,
    vaultUnlocked: () => true,
    readHidden: async () => {
      throw new Error("hidden memos are never read for the notes application");
    },
    tagNamesOfVisible: async (ids) => new Map(ids.map((id) => [id, w.tags?.[id] ?? []])),
    listLinks: async () => w.links ?? [],
    listLinkTypes: async () => w.types ?? [],
    imageRows: async () => new Map(),
    describeTime: (m) => (m.date ? m.date.toISOString().slice(0, 10) : ""),
  };
  const summary = await exportToAppleNotes(scope, source, {
    exportNotes: async (folder, notes) => {
      expect(folder).toBe("Quenlow");
      sent.push(notes);
      return w.answer ? w.answer(notes) : notes.map((n) => ({ memoId: n.memoId, noteId: `note-${n.memoId}`, created: !n.existingNoteId }));
    },
    readMap: async () => (w.map === undefined ? null : w.map),
    writeMap: async (text) => void written.push(text),
  });
  return { summary, sent, written };
}

describe("exportToAppleNotes", () => {
  it("sends visible memos by name with their bodies and stores the note ids", async () => {
    const { summary, sent, written } = await run(
      { kind: "selection", ids: ["m3", "m1", "h1", "gone", "m2"] },
      {
        memos: [
          memo("m1", "beta", { note: "Text ![x](corvel-image://" + "f".repeat(64) + ".png)", url: "https://b.org" }),
          memo("m2", "Alpha", { date: new Date("2026-03-01T00:00:00Z"), locationLabel: "Home", locationLat: 1.5, locationLng: 2 }),
          memo("m3", "beta"),
          memo("h1", "Secret", { hidden: true }),
        ],
        tags: { m1: ["idea", "my tag"] },
        links: [
          { fromNodeId: "m1", toNodeId: "h1", edgeTypeId: "t1" },
          { fromNodeId: "m1", toNodeId: "m2", edgeTypeId: "gone-type" },
          { fromNodeId: "m1", toNodeId: "m3", edgeTypeId: "t1" },
        ],
        types: [{ id: "t1", name: "relates to" }],
        map: `{"m3":"note-old","other":"kept"}`,
      },
    );
    expect(sent).toHaveLength(1);
    expect(sent[0].map((n) => [n.memoId, n.existingNoteId, n.name])).toEqual([
      ["m2", null, "Alpha"],
      ["m1", null, "beta"],
      ["m3", "note-old", "beta"],
    ]);
    expect(sent[0][0].bodyHtml).toBe("<h1>Alpha</h1><div>2026-03-01</div><div>Home (1.5, 2)</div>");
    expect(sent[0][1].bodyHtml).toBe(
      `<h1>beta</h1><div><a href="https://b.org">https://b.org</a></div><p>Text </p><div>#idea #my-tag</div>` +
        "<div><b>Links</b></div><div>link: Alpha</div><div>relates to: beta</div>",
    );
    expect(summary).toEqual({ created: 2, updated: 1, skippedHidden: 2, unmapped: 0 });
    expect(JSON.parse(written[0])).toEqual({ m3: "note-m3", other: "kept", m2: "note-m2", m1: "note-m1" });
  });

  it("does not call the host when no visible memo is in scope", async () => {
    const { summary, sent, written } = await run(
      { kind: "selection", ids: ["h1", "h2"] },
      { memos: [memo("h1", "A", { hidden: true }), memo("h2", "B", { hidden: true })] },
    );
    expect(summary).toEqual({ created: 0, updated: 0, skippedHidden: 2, unmapped: 0 });
    expect(sent).toHaveLength(0);
    expect(written).toHaveLength(0);
  });

  it("drops the entry of a created note without an id and counts it", async () => {
    const { summary, written } = await run(
      { kind: "all" },
      {
        memos: [memo("m1", "A"), memo("m2", "B"), memo("h", "H", { hidden: true })],
        map: `{"m1":"stale","m2":"n2"}`,
        answer: () => [
          { memoId: "m1", noteId: null, created: true },
          { memoId: "m2", created: false },
        ],
      },
    );
    expect(summary).toEqual({ created: 1, updated: 1, skippedHidden: 0, unmapped: 1 });
    expect(JSON.parse(written[0])).toEqual({ m2: "n2" });
  });

  it("writes nothing when the host fails", async () => {
    const failing = run(
      { kind: "single", id: "m1" },
      { memos: [memo("m1", "A")], answer: () => Promise.reject(new Error("Apple Notes export produced no output")) },
    );
    await expect(failing).rejects.toThrow("Apple Notes export produced no output");
  });
});

describe("parseExportMap", () => {
  it.each<[string | null, Record<string, string>]>([
    [null, {}],
    ["not json", {}],
    ["[1,2]", {}],
    ["null", {}],
    ["7", {}],
    [`{"a":"n1","b":5}`, { a: "n1" }],
  ])("%s", (text, want) => expect(Object.fromEntries(parseExportMap(text))).toEqual(want));
});
