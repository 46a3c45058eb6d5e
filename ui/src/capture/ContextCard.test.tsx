// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, test } from "vitest";
import type { CapturedContext } from "../services/capturedContext";
import { ContextCard } from "./ContextCard";
import { present } from "../kit/captured/presentation";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;

beforeEach(() => {
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const NO_PORT = "Chromium has no debugging port open. Quit it and start it again with --remote-debugging-port=9222, then capture again.";

const playing = (artworkUrl: string): CapturedContext => ({
  kind: "now-playing",
  appName: "Spotify",
  source: "spotify",
  playerState: "playing",
  track: { name: "Song", artworkUrl },
} as CapturedContext);

describe("context card", () => {
  test("a picture that cannot load gives way to the kind's glyph", () => {
    act(() => root.render(<ContextCard presentation={present(playing("https://img.example/gone.png"))} />));
    const img = host.querySelector<HTMLImageElement>('[data-testid="capture-media-image"]');
    expect(img).not.toBeNull();
    act(() => {
      img!.dispatchEvent(new Event("error"));
    });
    expect(host.querySelector('[data-testid="capture-media-image"]')).toBeNull();
    expect(host.querySelector('[data-testid="capture-glyph"]')?.getAttribute("data-glyph")).toBe("disc");

    // Another track's picture is tried again.
    act(() => root.render(<ContextCard presentation={present(playing("https://img.example/next.png"))} />));
    expect(host.querySelector<HTMLImageElement>('[data-testid="capture-media-image"]')?.src).toBe("https://img.example/next.png");
  });

  test("a failure's own reason may wrap onto a second line", () => {
    const context: CapturedContext = {
      kind: "browser-tab",
      appName: "Chromium",
      url: null,
      title: "Docs",
      extraction: {
        kind: "failed",
        extractor: "generic",
        reason: NO_PORT,
      },
    } as CapturedContext;
    act(() => root.render(<ContextCard presentation={present(context)} />));
    expect(host.querySelector('[data-testid="capture-warning"]')?.className).toBe("capture-warn capture-warn--two-lines");
    // The flag to type stays whole on one line.
    expect(host.querySelector(".capture-warn__flag")?.textContent).toBe("--remote-debugging-port=9222");
    expect(host.querySelector(".capture-warn__text")?.textContent).toBe(NO_PORT);
  });
});
