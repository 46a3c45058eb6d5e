// The features in this build: each fills its ports once, before the first render.

import { installEmbeddings } from "../ai/embeddingFeature";
import { installImages } from "../images/imageFeature";
import { installMcp } from "../mcp/mcpFeature";

const INSTALLERS: readonly (() => void)[] = [installImages, installEmbeddings, installMcp];

let installed = false;

export function installFeatures(): void {
  if (installed) return;
  installed = true;
  for (const install of INSTALLERS) install();
}
