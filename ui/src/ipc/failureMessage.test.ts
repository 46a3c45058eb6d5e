import { describe, expect, it } from "vitest";
import { ValidationException, failureWithIssues } from "../core/errors";
import { errorText, failureMessage } from ".";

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

describe("errorText", () => {
  it.each([
    ["an error's message", new Error("disk full"), "disk full"],
    ["a host error record's message", { code: "io", message: "read failed" }, "read failed"],
    ["a plain text", "plain text", "plain text"],
    ["a value without a message", 42, "42"],
  ])("reads %s as %j", (_case, error, shown) => {
    expect(errorText(error)).toBe(shown);
  });
});

describe("failureWithIssues", () => {
  it.each([
    ["a validation failure's issues", new ValidationException("Invalid", [{ path: "name", message: "Name is required" }, { path: "x", message: "Too long" }]), "Name is required, Too long"],
    ["a validation failure without issues", new ValidationException("Invalid input"), "Invalid input"],
    ["any other failure", new Error(""), "Failed"],
  ])("shows %s as %j", (_case, error, shown) => {
    expect(failureWithIssues(error, "Failed")).toBe(shown);
  });
});
