import { useEffect, useState } from "react";
import { openDatabase, workspaceNamed, type DatabaseState } from "./db/database";
import { windowLabel } from "./ipc";
import { windowSeeThrough } from "./host/windows";
import { installInputNormaliser } from "./kit/inputNormaliser";
import { loadUiPrefsOnce } from "./kit/uiPrefs";
import { ViewBoundary } from "./kit/ViewBoundary";
import { CaptureNotice } from "./frame/CaptureNotice";
import { usePort } from "./core/port";
import { captureInterface } from "./app/screens";
import { GateOnly, Unavailable } from "./frame/MainWindow";
import { chooseRoute, type Route } from "./frame/routing";
import { readMemoDataEarly } from "./memos/loadMemos";
import { useLiveEffect } from "./kit";
import { afterStartupMark } from "./kit/startupMarks";
import { loadFeatures, loadWorkspaceWindow, type WorkspaceWindow } from "./features";

/** The capture panel is a transparent floating window: the page must not paint behind it.
 *  Where no compositor blends the window it is an opaque rectangle: the page then fills it,
 *  with square corners, instead of leaving a rounded card on black. */
function makePageTransparent(): void {
  for (const el of [document.documentElement, document.body]) {
    el.style.background = "transparent";
    el.style.overflow = "hidden";
  }
  windowSeeThrough().then(
    (seeThrough) => document.documentElement.classList.toggle("is-opaque-window", !seeThrough),
    () => {
      // A host that cannot tell keeps the see-through look.
    },
  );
}

/** What a route draws beyond the setup gate's features: the frame with every feature, or the
 *  features alone (the capture panel, the unavailable workspace's view); nothing for the gate,
 *  which loads the others once its first frame is painted (its later steps embed them). */
function loadRoute(route: Route): Promise<WorkspaceWindow | null> {
  if (route.kind === "frame") return loadWorkspaceWindow();
  if (route.kind === "capture" || route.kind === "unavailable") return loadFeatures().then(() => null);
  if (route.kind === "gate") afterStartupMark("firstFrame", () => void loadFeatures().catch(() => {}));
  return Promise.resolve(null);
}

/** Picks what this window shows once the database has been tried. */
export function App() {
  const [state, setState] = useState<DatabaseState | null>(null);
  const [workspaceWindow, setWorkspaceWindow] = useState<WorkspaceWindow | null>(null);
  const label = windowLabel();
  const CaptureInterface = usePort(captureInterface);

  useLiveEffect((live) => {
    if (label === "capture") makePageTransparent();
    // With a workspace named, the scripts this window draws it with load while its database opens.
    void workspaceNamed().then((named) => {
      if (named) (label === "capture" ? loadFeatures() : loadWorkspaceWindow()).catch(() => {});
    });
    openDatabase()
      .then(async (s) => {
        const route = chooseRoute(label, s);
        let prefs: Promise<void> | null = null;
        if (route.kind === "frame") {
          // The main window's frame is drawn at its stored sidebar width from its first frame:
          // one read, ahead of every other statement of the page.
          prefs = loadUiPrefsOnce().catch(() => {});
          // The memo list, which the frame shows first, is read while the frame's script loads
          // and the frame is drawn.
          readMemoDataEarly();
        }
        const loading = loadRoute(route);
        await prefs;
        return { s, loaded: await loading };
      })
      .then(
        ({ s, loaded }) => {
          if (!live()) return;
          setWorkspaceWindow(loaded);
          setState(s);
        },
        (error: unknown) => live() && setState({ available: false, openError: String(error) }),
      );
  }, [label]);

  // Fields rendered from here on have the system's text corrections off.
  useEffect(() => {
    if (state === null) return;
    return installInputNormaliser(document);
  }, [state]);

  if (state === null) return null;
  const route = chooseRoute(label, state);
  switch (route.kind) {
    case "capture":
      return (
        <ViewBoundary name="capture">
          <CaptureInterface />
        </ViewBoundary>
      );
    case "capture-notice":
      return <CaptureNotice message={route.message} />;
    case "unavailable":
      return <Unavailable openError={route.openError} />;
    case "gate":
      return <GateOnly />;
    case "frame":
      return workspaceWindow && <workspaceWindow.MainFrame />;
  }
}
