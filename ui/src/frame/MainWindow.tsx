import { useEffect, useState } from "react";
import { usePort } from "../core/port";
import { getOnboardingCompleted } from "../host/workspace";
import { setupGate, workspaceUnavailable } from "../app/screens";
import { Frame } from "./Frame";
import { useStartupMark } from "../kit/startupMarks";
import { showAtLaunch } from "./showAtLaunch";
import { takeReopenMarker } from "../kit/reopenMarker";
import { showMainWindow } from "../kit/windowControl";
import { useLiveEffect } from "../kit";

let shownAtLaunch = false;

/** Runs once per page: a page reloads to start over. */
function once(work: () => void): void {
  if (shownAtLaunch) return;
  shownAtLaunch = true;
  work();
}

/** The main window with an open database: the frame, and the setup gate over it while
 *  onboarding is not completed. */
export function MainFrame() {
  const [gateOpen, setGateOpen] = useState(false);
  const SetupGate = usePort(setupGate);
  useLiveEffect((live) => {
    once(() => void showAtLaunch());
    getOnboardingCompleted().then(
      (completed) => {
        if (!live() || completed !== false) return;
        void showMainWindow();
        setGateOpen(true);
      },
      () => {
        // Without an answer the frame stays usable; the gate is not forced on the user.
      },
    );
  }, []);
  return <Frame gate={gateOpen ? <SetupGate mode="gate" onFinish={() => setGateOpen(false)} /> : null} />;
}

/** The main window without a workspace: only the setup gate. Choosing a workspace reloads
 *  the page, so finishing does nothing here. */
export function GateOnly() {
  const SetupGate = usePort(setupGate);
  useStartupMark("firstFrame", true);
  useEffect(() => {
    once(() => {
      takeReopenMarker();
      void showMainWindow();
    });
  }, []);
  return <SetupGate mode="gate" onFinish={() => {}} />;
}

/** The main window whose workspace database cannot be opened. */
export function Unavailable({ openError }: { openError: string }) {
  const WorkspaceUnavailable = usePort(workspaceUnavailable);
  useStartupMark("firstFrame", true);
  useEffect(() => {
    once(() => {
      takeReopenMarker();
      void showMainWindow();
    });
  }, []);
  return <WorkspaceUnavailable openError={openError} />;
}
