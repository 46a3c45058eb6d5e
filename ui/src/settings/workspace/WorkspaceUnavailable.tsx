// The main window when the active workspace cannot be opened (its folder is gone, its path is
// refused, or its migration failed): why, and the ways back to a workspace.

import { useState } from "react";
import { switchWorkspace } from "../../db/database";
import { checkDbExistsAtPath, getDataSourceConfig, pickWorkspaceFolder } from "../../host/workspace";
import { errorText } from "../../ipc";
import { Icon, SetButton, useLiveEffect } from "../../kit";
import { UNAVAILABLE_TEXTS as T } from "./texts";
import "./workspace-unavailable.css";

/** The known folders other than the active one that still hold a workspace (asked all at once). */
export async function otherWorkspaces(active: string | null, known: readonly string[], exists = checkDbExistsAtPath): Promise<string[]> {
  const others = known.filter((path) => path !== active);
  const found = await Promise.all(others.map((path) => exists(path).catch(() => false)));
  return others.filter((_, i) => found[i]);
}

export function WorkspaceUnavailable({ openError }: { openError: string }) {
  const [active, setActive] = useState<string | null>(null);
  const [others, setOthers] = useState<string[]>([]);
  const [switching, setSwitching] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useLiveEffect((live) => {
    void (async () => {
      try {
        const config = await getDataSourceConfig();
        if (!live()) return;
        setActive(config.activePath);
        const found = await otherWorkspaces(config.activePath, config.knownPaths);
        if (live()) setOthers(found);
      } catch (e) {
        if (live()) setError(errorText(e));
      }
    })();
  }, []);

  // A successful switch reloads the page; only a failure comes back here.
  const switchTo = async (path: string) => {
    setSwitching(true);
    try {
      await switchWorkspace(path);
    } catch (e) {
      setError(errorText(e));
      setSwitching(false);
    }
  };

  const pick = async (): Promise<string | null> => {
    setError(null);
    try {
      return await pickWorkspaceFolder();
    } catch (e) {
      setError(errorText(e));
      return null;
    }
  };

  const locate = async () => {
    const path = await pick();
    if (!path) return;
    try {
      if (!(await checkDbExistsAtPath(path))) {
        setError(T.notFound);
        return;
      }
    } catch (e) {
      setError(errorText(e));
      return;
    }
    await switchTo(path);
  };

  const startNew = async () => {
    const path = await pick();
    if (path) await switchTo(path);
  };

  return (
    <div className="frame-standalone ws-unavailable" data-testid="workspace-unavailable">
      <div className="frame-standalone__card ws-unavailable__card">
        <div className="frame-standalone__tile frame-standalone__tile--bad">
          <Icon name="alert" size={20} />
        </div>
        <h1 className="frame-standalone__title">{T.title}</h1>
        <p className="ws-unavailable__text">{T.intro}</p>
        <p className="ws-unavailable__path" data-testid="workspace-unavailable-path">
          {active ?? ""}
        </p>
        <p className="ws-unavailable__reason" data-testid="workspace-unavailable-reason">
          {openError}
        </p>
        <p className="ws-unavailable__text">{T.explanation}</p>
        {error && (
          <p className="ws-unavailable__error" role="alert">
            {error}
          </p>
        )}
        <div className="ws-unavailable__actions">
          <SetButton variant="secondary" disabled={switching} onClick={() => void startNew()}>
            {T.startNew}
          </SetButton>
          <SetButton variant="primary" disabled={switching} onClick={() => void locate()}>
            {T.locate}
          </SetButton>
        </div>
        {others.length > 0 && (
          <div className="ws-unavailable__others" data-testid="workspace-unavailable-others">
            <p className="ws-unavailable__text">{T.others}</p>
            {others.map((path) => (
              <button key={path} type="button" className="ws-unavailable__other" title={path} disabled={switching} onClick={() => void switchTo(path)}>
                <Icon name="arrowRight" size={13} />
                <span>{path}</span>
              </button>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
