// The main window with a workspace: a script of its own, which the setup gate alone does not load.

import { useState } from "react";
import { usePort } from "../core/port";
import { getOnboardingCompleted } from "../host/workspace";
import { setupGate } from "../app/screens";
import { useLiveEffect } from "../kit";
import { Frame } from "./Frame";
import { once } from "./MainWindow";
import { showAtLaunch } from "./showAtLaunch";
import { showMainWindow } from "../kit/windowControl";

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
