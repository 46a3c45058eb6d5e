// The memo browser's data: the workspace's memos, tags and links, loaded while the browser is
// shown and again on every reload and every change of memos, plus the capture shortcut the empty state names. The first
// load paints the head of the list first and decodes the whole list once that is on screen;
// later loads keep the shown list until the whole new one is read.

import { useCallback, useRef, useState } from "react";
import { memoChanges } from "../app/memoChanges";
import { useVaultStatus } from "../app/ports";
import { useStore } from "../core/store";
import { vocabularySeeded } from "../services/seed.service";
import { getSetting } from "../db/settings";
import { failureMessage } from "../ipc";
import { dropEarlyMemoData, loadMemoHead, startMemoData, type MemoData } from "./loadMemos";
import { TEXTS } from "./texts";
import { useLiveEffect } from "../kit";

export interface MemoDataState {
  data: MemoData | null;
  loadError: string | null;
  reload: () => void;
  captureShortcut: string | null;
}

export function useMemoData(active: boolean): MemoDataState {
  const vault = useVaultStatus();
  const changes = useStore(memoChanges);
  // The list may have read the vocabulary before the launch seeding added to it.
  const seeded = useStore(vocabularySeeded);
  const [data, setData] = useState<MemoData | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [reloadCount, setReloadCount] = useState(0);
  const reload = useCallback(() => setReloadCount((n) => n + 1), []);
  const [captureShortcut, setCaptureShortcut] = useState<string | null>(null);
  const shown = useRef(false);

  useLiveEffect((live) => {
    if (!active) {
      // Read at start-up for a list drawn first; a list shown later reads afresh.
      if (!shown.current) dropEarlyMemoData();
      return;
    }
    setLoadError(null);
    const options = { unlocked: vault.unlocked };
    const whole = (read = startMemoData(options)) =>
      read().then(
        (next) => {
          if (!live()) return;
          shown.current = true;
          setData(next);
        },
        (error) => live() && setLoadError(failureMessage(error, TEXTS.loadFailed)),
      );
    if (shown.current) void whole();
    else {
      const head = loadMemoHead(options);
      // The whole list's reads go out right behind the head's, for the host to read beside
      // them (on a connection of its own) while the head is read and painted; the answer is
      // decoded on this thread, so only once the head is on screen.
      const read = startMemoData(options);
      head.then(
        (first) => {
          if (!live()) return;
          // A reload from here on keeps the head shown until the whole new list is read.
          shown.current = true;
          setData(first);
          afterNextPaint(() => live() && void whole(read));
        },
        () => live() && void whole(read),
      );
    }
  }, [active, vault.unlocked, reloadCount, changes, seeded]);

  useLiveEffect((live) => {
    if (!active) return;
    getSetting("globalShortcut").then(
      (value) => live() && setCaptureShortcut(value),
      () => {},
    );
  }, [active, changes, seeded]);

  return { data, loadError, reload, captureShortcut };
}

/** A hidden window may paint no frame at all: the whole list is read after this at the latest. */
const PAINT_WAIT_MS = 100;

/** Runs `then` once, after the browser has painted the frame being prepared and run the tasks
 *  that frame's own callbacks queued (its start-up marks), or after a wait. */
function afterNextPaint(then: () => void): void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    then();
  };
  const timer = setTimeout(once, PAINT_WAIT_MS);
  if (typeof requestAnimationFrame === "function")
    requestAnimationFrame(() =>
      setTimeout(
        () =>
          setTimeout(() => {
            clearTimeout(timer);
            once();
          }, 0),
        0,
      ),
    );
}
