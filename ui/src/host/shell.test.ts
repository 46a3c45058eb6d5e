import { afterEach, beforeEach, expect, test, vi } from "vitest";
import type { PageBridge } from "../ipc";

// The page asks once: each test loads the modules afresh, as a new page would.
let ipc: typeof import("../ipc");
let shell: typeof import("./shell");

beforeEach(async () => {
  vi.resetModules();
  ipc = await import("../ipc");
  shell = await import("./shell");
});

afterEach(() => {
  ipc.setBridgeForTests(null);
  vi.restoreAllMocks();
});

/** A host whose answers to accelerate_window the test gives, one per call, when it likes. */
function heldHost() {
  const calls: string[] = [];
  const answers: { resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
  const bridge: PageBridge = {
    label: "main",
    invoke: (cmd) => {
      calls.push(cmd);
      return new Promise((resolve, reject) => answers.push({ resolve, reject }));
    },
    listen: () => 0,
    unlisten: () => {},
    emit: async () => {},
    emitTo: async () => {},
  };
  ipc.setBridgeForTests(bridge);
  return { calls, answers };
}

const settled = async (p: Promise<void>) => {
  let done = false;
  void p.then(() => (done = true));
  await new Promise((r) => setTimeout(r, 0));
  return done;
};

test("the views of a page share one call, and each waits until the host has switched", async () => {
  const host = heldHost();
  const graph = shell.accelerateWindow();
  const map = shell.accelerateWindow();
  expect(host.calls).toEqual(["accelerate_window"]);
  expect(await settled(graph)).toBe(false);
  expect(await settled(map)).toBe(false);

  host.answers[0].resolve(null);
  await expect(graph).resolves.toBeUndefined();
  await expect(map).resolves.toBeUndefined();
  // A view opened later finds it done.
  await shell.accelerateWindow();
  expect(host.calls).toEqual(["accelerate_window"]);
});

test("a refusal still lets the views draw, and is not asked again", async () => {
  const logged = vi.spyOn(console, "error").mockImplementation(() => {});
  const host = heldHost();
  const first = shell.accelerateWindow();
  host.answers[0].reject("window not found: main");
  await expect(first).resolves.toBeUndefined();
  await expect(shell.accelerateWindow()).resolves.toBeUndefined();
  expect(host.calls).toEqual(["accelerate_window"]);
  expect(logged).toHaveBeenCalledOnce();
});

test("without a host it resolves at once", async () => {
  await expect(shell.accelerateWindow()).resolves.toBeUndefined();
});
