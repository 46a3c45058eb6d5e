import { describe, expect, it } from "vitest";
import { captureVerdict } from "./verdict";

describe("captureVerdict", () => {
  it.each([
    [{ kind: "self", appName: "Quenlow" }, "self", "Quenlow was in front",
      "Bring the app or browser you want to capture from to the front, then run the test again."],
    [{ kind: "error", message: "quenlow-automation timed out after 10 seconds" }, "blocked", "Capture couldn't run",
      "quenlow-automation timed out after 10 seconds"],
    [{ kind: "browser-tab", appName: "Chromium", url: "https://a.example/", title: null,
       extraction: { kind: "failed", extractor: "generic", reason: "Start it with a debugging port." } },
      "blocked", "Couldn't read the page in Chromium", "Start it with a debugging port."],
    [{ kind: "browser-tab", appName: "Chromium", url: "https://a.example/", title: "",
       extraction: { kind: "generic" } }, "ok", "Captured from Chromium", "https://a.example/"],
    [{ kind: "browser-tab", appName: "Chromium", url: null, title: null, extraction: { kind: "generic" } },
      "ok", "Captured from Chromium", null],
    [{ kind: "now-playing", appName: "Spotify", track: { name: "Song" } }, "ok", "Captured from Spotify", "Song"],
    [{ kind: "note", appName: "Notes", title: "Diary" }, "ok", "Captured from Notes", "Diary"],
    [{ kind: "mail", appName: "Mail", subject: "Hello" }, "ok", "Captured from Mail", "Hello"],
    [{ kind: "app", appName: "Evince", document: null }, "ok", "Captured from Evince", null],
    [{ kind: "app", appName: "Evince", document: { name: "a.pdf", path: "/a.pdf" } }, "ok", "Captured from Evince", "a.pdf"],
  ])("%j", (ctx, status, title, detail) => {
    expect(captureVerdict(ctx)).toEqual({ status, title, detail });
  });
});
