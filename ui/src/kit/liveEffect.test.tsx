// @vitest-environment happy-dom
import { act, useState } from "react";
import { afterEach, expect, test } from "vitest";
import { useBusyAction, useLiveEffect, useReadOnce } from "./liveEffect";
import { mountView, settle, unmountView } from "./testMount";

afterEach(unmountView);

/** A promise the test answers when it chooses. */
function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

test("a read's answer lands only while its inputs are the ones it was started for", async () => {
  const reads = new Map<string, ReturnType<typeof deferred<string>>>();
  let setKey!: (k: string) => void;
  let cleanups = 0;
  function Reader() {
    const [key, set] = useState("a");
    setKey = set;
    const [shown, setShown] = useState("none");
    useLiveEffect(
      (live) => {
        const read = deferred<string>();
        reads.set(key, read);
        read.promise.then((v) => live() && setShown(v));
        return () => cleanups++;
      },
      [key],
    );
    return <p data-testid="shown">{shown}</p>;
  }
  const box = await mountView(<Reader />);
  await act(async () => setKey("b"));
  reads.get("b")!.resolve("answer for b");
  await settle();
  reads.get("a")!.resolve("answer for a");
  await settle();
  expect(box.querySelector("[data-testid=shown]")!.textContent).toBe("answer for b");
  expect(cleanups).toBe(1);
  await unmountView();
  expect(cleanups).toBe(2);
});

test("a read answered after the view has gone sets nothing", async () => {
  const read = deferred<string>();
  const landed: string[] = [];
  function Reader() {
    useLiveEffect((live) => {
      read.promise.then((v) => live() && landed.push(v));
    }, []);
    return null;
  }
  await mountView(<Reader />);
  await unmountView();
  read.resolve("late");
  await settle();
  expect(landed).toEqual([]);
});

test("a read once shows its answer, and nothing when it fails", async () => {
  function Reader({ read }: { read: () => Promise<string> }) {
    return <p data-testid="value">{useReadOnce(read) ?? "unread"}</p>;
  }
  const ok = await mountView(<Reader read={async () => "4.2.0"} />);
  expect(ok.querySelector("[data-testid=value]")!.textContent).toBe("4.2.0");
  await unmountView();
  const failed = await mountView(<Reader read={() => Promise.reject(new Error("no answer"))} />);
  expect(failed.querySelector("[data-testid=value]")!.textContent).toBe("unread");
});

test("an action is busy until it settles, either way, and its failure reads through the caller's text", async () => {
  let action!: ReturnType<typeof useBusyAction>;
  function Actor() {
    action = useBusyAction();
    return null;
  }
  await mountView(<Actor />);
  const describe = (e: unknown) => `failed: ${(e as Error).message}`;

  const first = deferred<void>();
  let running!: Promise<void>;
  await act(async () => {
    running = action.run(() => first.promise, describe);
  });
  expect(action.busy).toBe(true);
  await act(async () => first.reject(new Error("disk full")));
  await act(async () => running);
  expect(action).toMatchObject({ busy: false, error: "failed: disk full" });

  // The next run starts with no error shown, and a success leaves none.
  const second = deferred<void>();
  await act(async () => {
    running = action.run(() => second.promise, describe);
  });
  expect(action).toMatchObject({ busy: true, error: null });
  await act(async () => second.resolve());
  await act(async () => running);
  expect(action).toMatchObject({ busy: false, error: null });

  // A failure the caller has dealt with itself shows no error.
  await act(async () => action.run(() => Promise.reject(new Error("gone")), () => null));
  expect(action).toMatchObject({ busy: false, error: null });
});
