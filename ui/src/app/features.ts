// The features in this build: each fills its ports once, before the first render.

import { installEmbeddings } from "../ai/embeddingFeature";
import { installCapture } from "../capture/captureFeature";
import { installExport } from "../export/exportFeature";
import { installImages } from "../images/imageFeature";
import { installMcp } from "../mcp/mcpFeature";
import { installPalette } from "../palette/paletteFeature";
import { installSettings } from "../settings/settingsFeature";
import { installSetup } from "../setup/setupFeature";
import { installGlobalShortcut } from "../shortcuts/globalShortcutFeature";

const INSTALLERS: readonly (() => void)[] = [
  installImages,
  installEmbeddings,
  installGlobalShortcut,
  installSettings,
  installSetup,
  installPalette,
  installCapture,
  installMcp,
  installExport,
];

let installed = false;

export function installFeatures(): void {
  if (installed) return;
  installed = true;
  for (const install of INSTALLERS) install();
}
