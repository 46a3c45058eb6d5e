import { describe, expect, test } from "vitest";
import { testCaptureVerdict } from "./captureTestVerdict";

describe("testCaptureVerdict", () => {
  test.each([
    ["no answer", null, { status: "blocked", title: "Capture couldn't run", detail: undefined }],
    ["an answer without a kind", { appName: "Files" }, { status: "blocked", title: "Capture couldn't run", detail: undefined }],
    ["the host's error", { kind: "error", message: "no display" }, { status: "blocked", title: "Capture couldn't run", detail: "no display" }],
    ["Quenlow in front", { kind: "self", appName: "Quenlow" }, { status: "self", title: "Quenlow was in front" }],
    ["a page that could not be read", { kind: "browser-tab", appName: "Chromium", extraction: { kind: "failed", reason: "blocked" } }, { status: "blocked", title: "Couldn't read the page in Chromium", detail: "blocked" }],
    ["a browser tab", { kind: "browser-tab", appName: "Chromium", title: "Docs", url: "https://a.example" }, { status: "ok", title: "Captured from Chromium", detail: "Docs" }],
  ])("%s", (_name, answer, expected) => {
    expect(testCaptureVerdict(answer)).toMatchObject(expected);
  });
});
