import { describe, expect, it } from "vitest";
import { parse, parseDocument } from "yaml";

import {
  allocateFileName,
  exportFolderOf,
  locationText,
  noteImageRefs,
  relativeHref,
  renderMemoMarkdown,
  rewriteNoteImages,
  scopeLabel,
  slugify,
  yamlValue,
  type MemoDocument,
} from "./markdown";

const HASH = "a".repeat(64);

describe("file names", () => {
  it.each([
    ["Idea", "idea"],
    ["Café Déjà", "cafe-deja"],
    ["  Hello,   World!  ", "hello-world"],
    ["!!!", "memo"],
    ["東京", "memo"],
    ["", "memo"],
    ["ﬁle №5", "file-o5"],
    ["--a--b--", "a-b"],
    ["ÅNGSTRÖM 2024", "angstrom-2024"],
  ])("slugify(%j) = %j", (name, slug) => expect(slugify(name)).toBe(slug));

  it("takes the first free number and remembers what it gave", () => {
    const taken = new Set(["idea.md", "idea-2.md", "notes/memo.md"]);
    const given = ["Idea", "Idea", "???", "東京", "notes"].map((n) => allocateFileName(n, taken));
    expect(given).toEqual(["idea-3.md", "idea-4.md", "memo.md", "memo-2.md", "notes.md"]);
    expect(taken.has("idea-4.md")).toBe(true);
  });

  it.each([
    [{ kind: "all" } as const, "/home/u/out/", "/home/u/out/quenlow-export", "all memos"],
    [{ kind: "single", id: "m" } as const, "/home/u/out", "/home/u/out", "memo"],
    [{ kind: "selection", ids: ["a"] } as const, "/x//", "/x/quenlow-export", "1 memo"],
    [{ kind: "selection", ids: ["a", "b"] } as const, "/x", "/x/quenlow-export", "2 memos"],
  ])("folder and label of %j", (scope, chosen, folder, label) => {
    expect(exportFolderOf(scope, chosen)).toBe(folder);
    expect(scopeLabel(scope)).toBe(label);
  });
});

describe("relativeHref", () => {
  it.each([
    ["a.md", "attachments/x.png", "./attachments/x.png"],
    ["sub/a.md", "attachments/x.png", "../attachments/x.png"],
    ["a.md", "b c.md", "./b%20c.md"],
    ["x/y/a.md", "x/z/b.md", "../z/b.md"],
    ["x/y/a.md", "x/y/b.md", "./b.md"],
    ["a.md", "x/y/b.md", "./x/y/b.md"],
    ["a/b/c.md", "d.md", "../../d.md"],
    ["a.md", "50% #1.md", "./50%%20#1.md"],
  ])("%s → %s", (from, to, href) => expect(relativeHref(from, to)).toBe(href));
});

describe("yamlValue", () => {
  it.each([
    ["Plain name", "Plain name"],
    ["", '""'],
    ["true", '"true"'],
    ["No", '"No"'],
    ["~", '"~"'],
    ["123", '"123"'],
    ["-x", '"-x"'],
    ["?q", '"?q"'],
    [".dot", '".dot"'],
    ["+1", '"+1"'],
    ["a: b", '"a: b"'],
    ["say \"hi\"", '"say \\"hi\\""'],
    ["back\\slash 'q'", '"back\\\\slash \'q\'"'],
    [" lead", '" lead"'],
    ["trail\t", '"trail\\t"'],
    ["line\nfeed", '"line\\nfeed"'],
    ["=", '"="'],
    ["<<", '"<<"'],
    ["a=b <<c", "a=b <<c"],
    ["tab\tinside", '"tab\\tinside"'],
    ["nel\u0085 ls\u2028 ps\u2029", '"nel\\N ls\\L ps\\P"'],
    ["cr\r\nlf", '"cr\\r\\nlf"'],
    ["bell\u0007 del\u007f c1\u0090", '"bell\\x07 del\\x7f c1\\x90"'],
    ["emoji 😀 stays", "emoji 😀 stays"],
    ["https://x.org/a?b=1", '"https://x.org/a?b=1"'],
    ["Version 2", "Version 2"],
    ["ünïcode ok", "ünïcode ok"],
  ])("%j → %s", (text, yaml) => expect(yamlValue(text)).toBe(yaml));

  // Whatever the text, a strict YAML 1.2 reader gets it back unchanged, alone and in a list.
  const strict = (source: string) => {
    const doc = parseDocument(source, { strict: true, uniqueKeys: true });
    expect([...doc.errors, ...doc.warnings].map((e) => e.message)).toEqual([]);
    return doc.toJS();
  };
  it.each([
    "Plain name", "true", "123", "-x", "a: b", 'say "hi"', "back\\slash", " lead", "a # b",
    "[x]", "{y}", "&a *b !c |d >e", "%p @q `r` ,s", "NULL", "off", "1e3", "ünïcode",
    "=", "<<", "a\tb", "\tlead", "trail\t", "a\nb", "a\n\nb", "a\n b", "a \n b", "x\r\ny", "a\rb",
    "a\u2028b", "a\u2029b", "a\u0085b", "nul\u0000", "esc\u001b[0m", "\u007f", "c1\u009f", "nbsp\u00a0",
    "\ufeffbom", "bad\ufffe", "lone \ud800 half", "😀", "---", "...", "- x", "? q", ": c", "~x", "0x1F", ".inf",
    "\\", "\\n literal", '"', "'", "a\\tb",
  ])("reads back %j", (text) => {
    expect(strict(`name: ${yamlValue(text)}\n`)).toEqual({ name: text });
    expect(strict(`tags: [${yamlValue(text)}, ${yamlValue("b")}]\n`)).toEqual({ tags: [text, "b"] });
    expect(parse(`name: ${yamlValue(text)}\n`)).toEqual({ name: text });
  });
});

const base: MemoDocument = {
  id: "0192-ab",
  name: "Plain",
  tagNames: [],
  timeText: null,
  url: null,
  locationText: null,
  coverHref: null,
  noteBody: null,
  links: [],
  hidden: false,
};

function frontMatter(text: string): unknown {
  const m = /^---\n([\s\S]*?)\n---\n/.exec(text);
  expect(m).not.toBeNull();
  return parse(m![1]);
}

describe("renderMemoMarkdown", () => {
  it("writes the smallest file with nothing but a name", () => {
    expect(renderMemoMarkdown(base)).toBe("---\nquenlow-id: 0192-ab\nname: Plain\n---\n# Plain\n");
  });

  it("writes every field in order, and the front matter reads back", () => {
    const text = renderMemoMarkdown({
      ...base,
      name: "Trip [draft]: true",
      tagNames: ["travel", "2024", "a, b"],
      timeText: "05/03/2025 → 06/03/2025",
      url: "https://example.org/x?y=1#z",
      locationText: "Lisbon (38.7223, -9.1393)",
      coverHref: "./attachments/c.png",
      noteBody: "\n  First line\n\nSecond  \n",
      links: [
        { typeName: "part of", targetName: "Plan [v2]", targetHref: "./plan.md" },
        { typeName: "link", targetName: "Elsewhere", targetHref: "../x%20y.md" },
      ],
      hidden: true,
    });
    expect(text).toBe(
      [
        "---",
        "quenlow-id: 0192-ab",
        'name: "Trip [draft]: true"',
        'tags: [travel, "2024", "a, b"]',
        'date: "05/03/2025 → 06/03/2025"',
        'url: "https://example.org/x?y=1#z"',
        'location: "Lisbon (38.7223, -9.1393)"',
        'cover: "./attachments/c.png"',
        "hidden: true",
        "---",
        "# Trip \\[draft\\]: true",
        "",
        "![Trip \\[draft\\]: true](./attachments/c.png)",
        "",
        "First line\n\nSecond",
        "",
        "## Links",
        "",
        "- part of: [Plan \\[v2\\]](./plan.md)",
        "- link: [Elsewhere](../x%20y.md)",
        "",
      ].join("\n"),
    );
    expect(frontMatter(text)).toEqual({
      "quenlow-id": "0192-ab",
      name: "Trip [draft]: true",
      tags: ["travel", "2024", "a, b"],
      date: "05/03/2025 → 06/03/2025",
      url: "https://example.org/x?y=1#z",
      location: "Lisbon (38.7223, -9.1393)",
      cover: "./attachments/c.png",
      hidden: true,
    });
  });

  it.each([
    ["an empty url", { url: "" }],
    ["a blank note", { noteBody: "  \n\t" }],
  ])("leaves out %s", (_what, change) => {
    expect(renderMemoMarkdown({ ...base, ...change })).toBe(renderMemoMarkdown(base));
  });
});

describe("locations and note images", () => {
  it.each([
    ["Lisbon", 38.7223, -9.1393, "Lisbon (38.7223, -9.1393)"],
    ["Lisbon", null, null, "Lisbon"],
    [null, 0.1 + 0.2, 0, "(0.30000000000000004, 0)"],
    ["", 1, null, null],
    [null, null, null, null],
  ])("locationText(%j, %j, %j)", (label, lat, lng, text) => expect(locationText(label, lat, lng)).toBe(text));

  it("links pool images to their copies and lists each once", () => {
    const other = "b".repeat(64);
    const note = `![a](corvel-image://${HASH}.png) ![b](corvel-image://${other}.jpeg)\n![again](corvel-image://${HASH}.png)` +
      ` corvel-image://${HASH.toUpperCase()}.png corvel-image://${HASH}.toolongext`;
    expect(noteImageRefs(note)).toEqual([
      { hash: HASH, ext: "png" },
      { hash: other, ext: "jpeg" },
      { hash: HASH, ext: "toolonge" },
    ]);
    expect(rewriteNoteImages(note, "notes/a.md")).toBe(
      `![a](../attachments/${HASH}.png) ![b](../attachments/${other}.jpeg)\n![again](../attachments/${HASH}.png)` +
        ` corvel-image://${HASH.toUpperCase()}.png ../attachments/${HASH}.toolongext`,
    );
  });
});
