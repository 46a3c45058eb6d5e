import { useEffect } from "react";
import { usePort } from "../core/port";
import { setupGate, workspaceUnavailable } from "../app/screens";
import { useStartupMark } from "../kit/startupMarks";
import { takeReopenMarker } from "../kit/reopenMarker";
import { showMainWindow } from "../kit/windowControl";

let shownAtLaunch = false;

/** Runs once per page: a page reloads to start over. */
export function once(work: () => void): void {
  if (shownAtLaunch) return;
  shownAtLaunch = true;
  work();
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
