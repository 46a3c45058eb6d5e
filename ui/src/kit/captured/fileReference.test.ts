import { afterEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests, type PageBridge } from "../../ipc";
import type { CapturedContext } from "../../services/capturedContext";
import { capturedDocumentPath, captureFileReference } from "./fileReference";

/** A host that knows `file_bookmark_create` only when given an answer for it. */
function hostWith(bookmark: ((path: string) => string) | null): { bridge: PageBridge; calls: string[] } {
  const calls: string[] = [];
  const bridge: PageBridge = {
    label: "main",
    invoke: async (cmd, args) => {
      calls.push(cmd);
      if (cmd === "file_bookmark_create" && bookmark) return bookmark((args as { path: string }).path);
      throw `Command ${cmd} not found`;
    },
    listen: () => 0,
    unlisten: () => {},
    emit: async () => null,
    emitTo: async () => null,
  };
  return { bridge, calls };
}

const app = (path: string | null): CapturedContext => ({
  kind: "app",
  appName: "Viewer",
  bundlePath: null,
  bundleId: null,
  windowTitle: null,
  selectedText: null,
  document: { name: "report.pdf", path },
});
const page = (url: string): CapturedContext => ({ kind: "browser-tab", appName: "Chromium", url, title: null, extraction: { kind: "generic", warnings: [] } });

const draft = () => ({
  proposedNodes: [
    { tempId: "a", isPrimary: true, matchedExistingNodeId: "existing" },
    { tempId: "b", isPrimary: false, matchedExistingNodeId: null },
    { tempId: "c", isPrimary: true, matchedExistingNodeId: null },
  ],
  proposedLinks: [],
});

afterEach(() => {
  setBridgeForTests(null);
  vi.restoreAllMocks();
});

describe("the captured document's path", () => {
  it.each<[string, CapturedContext, string | null]>([
    ["an app document's absolute path", app("/home/me/report.pdf"), "/home/me/report.pdf"],
    ["a relative app path", app("report.pdf"), null],
    ["a local page, decoded, without query or fragment", page("file:///home/me/My%20Report.pdf?x=1#p2"), "/home/me/My Report.pdf"],
    ["a local page with a host name", page("file://localhost/tmp/a.html"), "/tmp/a.html"],
    ["a badly encoded local page stays as written", page("file:///tmp/100%.html"), "/tmp/100%.html"],
    ["a web page", page("https://example.org/a.pdf"), null],
    ["a bare file address", page("file://"), null],
    ["another kind", { kind: "self", appName: "Quenlow" }, null],
  ])("%s", (_name, context, expected) => {
    expect(capturedDocumentPath(context)).toBe(expected);
  });
});

describe("captureFileReference", () => {
  it("attaches the bookmark to the first primary memo that is new", async () => {
    const { bridge } = hostWith((path) => `bm:${path}`);
    setBridgeForTests(bridge);
    const result = await captureFileReference(draft(), app("/home/me/report.pdf"));
    expect(result.proposedNodes.map((m) => ("fileReference" in m ? m.fileReference : undefined))).toEqual([
      undefined,
      undefined,
      { bookmark: "bm:/home/me/report.pdf", path: "/home/me/report.pdf" },
    ]);
  });

  it("leaves the draft as it was when the bookmark cannot be made, and says so without the path", async () => {
    const { bridge, calls } = hostWith(null);
    setBridgeForTests(bridge);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const before = draft();
    const result = await captureFileReference(before, app("/home/me/secret-plans.pdf"));
    expect(calls).toEqual(["file_bookmark_create"]);
    expect(result).toBe(before);
    expect(result).toEqual(draft());
    expect(warn).toHaveBeenCalledTimes(1);
    expect(JSON.stringify(warn.mock.calls)).not.toContain("secret-plans");
  });

  it("asks nothing of the host without a path or without a new primary memo", async () => {
    const { bridge, calls } = hostWith((p) => p);
    setBridgeForTests(bridge);
    const onlyMatched = { proposedNodes: [{ isPrimary: true, matchedExistingNodeId: "x" }] };
    expect(await captureFileReference(onlyMatched, app("/a.pdf"))).toBe(onlyMatched);
    const d = draft();
    expect(await captureFileReference(d, app("a.pdf"))).toBe(d);
    expect(calls).toEqual([]);
  });
});
