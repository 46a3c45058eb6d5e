// The memo browser's data: the workspace's memos, tags and links, loaded while the browser is
// shown and again on every reload, plus the capture shortcut the empty state names.

import { useCallback, useEffect, useState } from "react";
import { useVaultStatus } from "../app/ports";
import { getSetting } from "../db/settings";
import { failureMessage } from "../ipc";
import { loadMemoData, type MemoData } from "./loadMemos";
import { TEXTS } from "./texts";

export interface MemoDataState {
  data: MemoData | null;
  loadError: string | null;
  reload: () => void;
  captureShortcut: string | null;
}

export function useMemoData(active: boolean, reloadSignal: number): MemoDataState {
  const vault = useVaultStatus();
  const [data, setData] = useState<MemoData | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [reloadCount, setReloadCount] = useState(0);
  const reload = useCallback(() => setReloadCount((n) => n + 1), []);
  const [captureShortcut, setCaptureShortcut] = useState<string | null>(null);

  useEffect(() => {
    if (!active) return;
    let live = true;
    setLoadError(null);
    loadMemoData({ unlocked: vault.unlocked }).then(
      (next) => live && setData(next),
      (error) => live && setLoadError(failureMessage(error, TEXTS.loadFailed)),
    );
    return () => {
      live = false;
    };
  }, [active, vault.unlocked, reloadCount, reloadSignal]);

  useEffect(() => {
    if (!active) return;
    let live = true;
    getSetting("globalShortcut").then(
      (value) => live && setCaptureShortcut(value),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [active, reloadSignal]);

  return { data, loadError, reload, captureShortcut };
}
