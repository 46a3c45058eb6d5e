// The features in this build: each fills its ports once, before the first render.

import { installCapture } from "../capture/captureFeature";
import { installImages } from "../images/imageFeature";

const INSTALLERS: readonly (() => void)[] = [installImages, installCapture];

let installed = false;

export function installFeatures(): void {
  if (installed) return;
  installed = true;
  for (const install of INSTALLERS) install();
}
