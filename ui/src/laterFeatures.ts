// The features the setup gate does not draw: a script of their own, which the main window with
// a workspace and the capture panel load before their first render (features.ts).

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
import { installWorkspace } from "./settings/workspace/workspaceFeature";
import { installTagsLinks } from "./tagsLinks/tagsLinksFeature";
import { installUpdates } from "./update/updateFeature";
import { installVault } from "./vault/vaultFeature";

export const LATER_INSTALLERS: readonly (() => void)[] = [
  installMemos,
  installDetail,
  installImages,
  installVault,
  installEmbeddings,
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
