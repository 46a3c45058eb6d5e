import { useEffect, useState } from "react";
import { openDatabase, type DatabaseState } from "./db/database";
import { windowLabel } from "./ipc";
import { windowSeeThrough } from "./host/windows";
import { installInputNormaliser } from "./kit/inputNormaliser";
import { loadUiPrefsOnce } from "./kit/uiPrefs";
import { ViewBoundary } from "./kit/ViewBoundary";
import { CaptureNotice } from "./frame/CaptureNotice";
import { usePort } from "./core/port";
import { captureInterface } from "./app/screens";
import { GateOnly, MainFrame, Unavailable } from "./frame/MainWindow";
import { chooseRoute } from "./frame/routing";
import { readMemoDataEarly } from "./memos";
import { useLiveEffect } from "./kit";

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

/** Picks what this window shows once the database has been tried. */
export function App() {
  const [state, setState] = useState<DatabaseState | null>(null);
  const label = windowLabel();
  const CaptureInterface = usePort(captureInterface);

  useLiveEffect((live) => {
    if (label === "capture") makePageTransparent();
    openDatabase()
      .then(async (s) => {
        if (label !== "capture" && s.available) {
          // The main window's frame is drawn at its stored sidebar width from its first frame:
          // one read, ahead of every other statement of the page.
          const prefs = loadUiPrefsOnce().catch(() => {});
          // The memo list, which the frame shows first, is read while the frame is drawn.
          readMemoDataEarly();
          await prefs;
        }
        return s;
      })
      .then(
        (s) => live() && setState(s),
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
      return <MainFrame />;
  }
}
