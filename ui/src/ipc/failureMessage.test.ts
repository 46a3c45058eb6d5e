import { describe, expect, it } from "vitest";
import { failureMessage } from ".";

describe("failureMessage", () => {
  it.each([
    ["an error's message", new Error("disk full"), "disk full"],
    ["a plain text", "plain text", "plain text"],
    ["a host error record's message", { code: "open_url", message: "Could not open the page: x" }, "Could not open the page: x"],
    ["an empty message", new Error(""), "Failed"],
    ["a blank text", "  ", "Failed"],
    ["nothing", undefined, "Failed"],
    ["a value without a message", 42, "Failed"],
  ])("shows %s as %j", (_case, error, shown) => {
    expect(failureMessage(error, "Failed")).toBe(shown);
  });
});
