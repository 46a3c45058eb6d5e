// The features in this build: each fills its ports once, before the first render.

import { installEmbeddings } from "./ai/embeddings/embeddingFeature";
import { installClassificationQueue } from "./ai/queue/queueFeature";
import { installCapture } from "./capture/captureFeature";
import { installDetail } from "./detail/detailFeature";
import { installDrafts } from "./drafts/draftsFeature";
import { installExport } from "./export/exportFeature";
import { installImages } from "./images/imageFeature";
import { installImports } from "./import/importFeature";
import { installMcp } from "./mcp/mcpFeature";
import { installMemos } from "./memos/memosFeature";
import { installGraphView } from "./memos/views/graph/graphFeature";
import { installPalette } from "./palette/paletteFeature";
import { installSettings } from "./settings/settingsFeature";
import { installWorkspace } from "./settings/workspace/workspaceFeature";
import { installSetup } from "./setup/setupFeature";
import { installTagsLinks } from "./tagsLinks/tagsLinksFeature";
import { installGlobalShortcut } from "./shortcuts/globalShortcutFeature";
import { installUpdates } from "./update/updateFeature";
import { installVault } from "./vault/vaultFeature";

const INSTALLERS: readonly (() => void)[] = [
  installMemos,
  installDetail,
  installImages,
  installVault,
  installEmbeddings,
  installGlobalShortcut,
  installSettings,
  installSetup,
  installPalette,
  installCapture,
  installDrafts,
  installMcp,
  installUpdates,
  installClassificationQueue,
  installImports,
  installGraphView,
  installExport,
  installTagsLinks,
  installWorkspace,
];

let installed = false;

export function installFeatures(): void {
  if (installed) return;
  installed = true;
  for (const install of INSTALLERS) install();
}
