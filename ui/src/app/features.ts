// The features in this build: each fills its ports once, before the first render.

import { installImages } from "../images/imageFeature";

const INSTALLERS: readonly (() => void)[] = [installImages];

let installed = false;

export function installFeatures(): void {
  if (installed) return;
  installed = true;
  for (const install of INSTALLERS) install();
}
