import { describe, expect, test } from "vitest";
import { RESUME_STEP_KEY, failedTestOutcome, stepDone, takeResumeStepIndex } from "./steps";

function storageWith(value: string | null) {
  const items = new Map<string, string>();
  if (value !== null) items.set(RESUME_STEP_KEY, value);
  return {
    items,
    getItem: (k: string) => items.get(k) ?? null,
    removeItem: (k: string) => void items.delete(k),
  };
}

describe("takeResumeStepIndex", () => {
  test.each([
    ["absent", null, 0],
    ["the second step", "1", 1],
    ["the last step", "2", 2],
    ["not a number", "two", 0],
    ["empty", "", 0],
    ["above the last step", "7", 2],
    ["below the first step", "-3", 0],
    ["a fraction", "1.6", 1],
    ["infinite", "Infinity", 0],
  ])("%s", (_name, stored, expected) => {
    const storage = storageWith(stored);
    expect(takeResumeStepIndex(storage, true)).toBe(expected);
    // Read once: a later reload without a new switch starts at the first step.
    expect(storage.items.has(RESUME_STEP_KEY)).toBe(false);
  });

  test("without a database the stored index is left alone and the first step shows", () => {
    const storage = storageWith("1");
    expect(takeResumeStepIndex(storage, false)).toBe(0);
    expect(storage.items.get(RESUME_STEP_KEY)).toBe("1");
  });
});

describe("stepDone", () => {
  const base = { activePath: null, hasDatabase: false, classifierReady: false, testOutcome: null };
  test.each([
    ["workspace without a folder", "workspace", base, false],
    ["workspace with a folder", "workspace", { ...base, activePath: "/home/a/Notes" }, true],
    ["ai ready but no database", "ai", { ...base, classifierReady: true }, false],
    ["ai ready with a database", "ai", { ...base, hasDatabase: true, classifierReady: true }, true],
    ["capture blocked", "capture", { ...base, testOutcome: failedTestOutcome("no") }, false],
    ["capture ok", "capture", { ...base, testOutcome: { status: "ok", title: "Capture works" } }, true],
  ] as const)("%s", (_name, key, facts, expected) => {
    expect(stepDone(key, facts)).toBe(expected);
  });
});

test("a failed test capture carries the command's message, or a fixed one", () => {
  expect(failedTestOutcome("Command test_capture_context not found")).toEqual({
    status: "blocked",
    title: "Test capture couldn't run",
    detail: "Command test_capture_context not found",
  });
  expect(failedTestOutcome({ code: "x", message: "" }).detail).toBe("Unknown error");
});
