import { afterEach, describe, expect, it, vi } from "vitest";
import { imageAddress, imageReference, poolImageAddress } from "./imageUrl";

const HASH = "0123456789abcdef".repeat(4);

afterEach(() => vi.unstubAllGlobals());

describe("imageAddress", () => {
  const cases: { protocol: string | null; source: string; expected: string }[] = [
    // The desktop web view loads the scheme itself.
    { protocol: "quenlow-app:", source: `corvel-image://${HASH}.png`, expected: `corvel-image://${HASH}.png` },
    // Pages of the headless host load it from the host's route.
    { protocol: "http:", source: `corvel-image://${HASH}.png`, expected: `/corvel-image/${HASH}.png` },
    { protocol: "https:", source: `corvel-image://${HASH}.webp`, expected: `/corvel-image/${HASH}.webp` },
    // Other addresses are never rewritten.
    { protocol: "http:", source: "https://example.test/a.png", expected: "https://example.test/a.png" },
    { protocol: "http:", source: "data:image/png;base64,AAAA", expected: "data:image/png;base64,AAAA" },
    { protocol: "http:", source: "CORVEL-IMAGE://x.png", expected: "CORVEL-IMAGE://x.png" },
    // No page at all (a worker or a test): nothing to map.
    { protocol: null, source: `corvel-image://${HASH}.png`, expected: `corvel-image://${HASH}.png` },
  ];
  for (const c of cases) {
    it(`${c.source} on ${c.protocol ?? "no page"}`, () => {
      if (c.protocol) vi.stubGlobal("location", { protocol: c.protocol });
      expect(imageAddress(c.source)).toBe(c.expected);
    });
  }

  it("builds the reference and its address from hash and extension", () => {
    expect(imageReference(HASH, "jpg")).toBe(`corvel-image://${HASH}.jpg`);
    vi.stubGlobal("location", { protocol: "http:" });
    expect(poolImageAddress(HASH, "jpg")).toBe(`/corvel-image/${HASH}.jpg`);
  });
});
