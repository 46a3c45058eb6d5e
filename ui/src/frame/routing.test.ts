import { describe, expect, test } from "vitest";
import { chooseRoute } from "./routing";

const NONE = { available: false, openError: null };
const OPEN = { available: true, openError: null };
const BROKEN = { available: false, openError: "unable to open database file" };

describe("chooseRoute", () => {
  test.each([
    ["capture", OPEN, { kind: "capture" }],
    [
      "capture",
      BROKEN,
      {
        kind: "capture-notice",
        message:
          "Your workspace folder can't be opened, so nothing can be saved right now. Open the main window to fix it.",
      },
    ],
    ["capture", NONE, { kind: "capture-notice", message: "Set up your data location in the main window first." }],
    ["main", BROKEN, { kind: "unavailable", openError: "unable to open database file" }],
    ["main", OPEN, { kind: "frame" }],
    ["main", NONE, { kind: "gate" }],
    // Any label but "capture" is the main window.
    ["other", OPEN, { kind: "frame" }],
  ] as const)("%s with %j", (label, state, route) => {
    expect(chooseRoute(label, state)).toEqual(route);
  });
});
