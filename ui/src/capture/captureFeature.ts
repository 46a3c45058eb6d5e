// The capture panel's interface, in the window labelled "capture".

import { captureInterface } from "../app/screens";
import { CaptureWindow } from "./CaptureWindow";

export function installCapture(): void {
  captureInterface.fill(CaptureWindow);
}
