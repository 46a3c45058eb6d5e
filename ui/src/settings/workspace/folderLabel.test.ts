import { describe, expect, it } from "vitest";
import { folderLabel } from "./WorkspaceSwitcher";

describe("folder label", () => {
  it.each([
    ["/home/u/Notes", "Notes"],
    ["/home/u/Notes/", "Notes"],
    ["/home/u/My Notes//", ""],
    ["/", ""],
    ["Notes", "Notes"],
  ])("%s → %j", (path, label) => expect(folderLabel(path)).toBe(label));
});
