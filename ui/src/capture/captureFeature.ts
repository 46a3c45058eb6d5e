// The capture panel's interface, in the window labelled "capture".

import { captureInterface } from "../app/screens";
import { lazyScreen } from "../kit/lazyScreen";

// A script of its own: the main window never draws it.
export function installCapture(): void {
  captureInterface.fill(lazyScreen(() => import("./CaptureWindow").then((m) => m.CaptureWindow)));
}
