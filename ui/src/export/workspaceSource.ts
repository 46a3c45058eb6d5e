// The export's view of the open workspace, over the memo, link and image services and the
// vault's view of hidden memos.

import { vault } from "../app/ports";
import type { NodeRecord } from "../db/schema";
import { listEdgeTypes } from "../services/edgeType.service";
import { listImagesByHashes } from "../services/image.service";
import { describeMemoTime, listEdges, listNodes, listTagsOfNode } from "../services/node.service";
import type { ExportMemo, ExportSource } from "./exportMarkdown";

/** `vaultUnlocked` reads the vault's state at the moment of the export. */
export function workspaceExportSource(vaultUnlocked: () => boolean): ExportSource {
  // The read view of a hidden memo needs its whole record, not only the fields the export reads.
  const records = new Map<string, NodeRecord>();
  return {
    async listMemos() {
      const nodes = await listNodes({ includeHidden: true });
      records.clear();
      for (const n of nodes) records.set(n.id, n);
      return nodes as ExportMemo[];
    },
    vaultUnlocked,
    readViewOfHidden: (memo) => vault.get().view.readView(records.get(memo.id) ?? (memo as NodeRecord)) as Promise<ExportMemo>,
    async tagNamesOf(memo) {
      const tags = memo.hidden ? await vault.get().view.tags(memo.id) : await listTagsOfNode(memo.id);
      return [...tags].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0)).map((t) => t.name);
    },
    listLinks: () => listEdges(),
    async outgoingLinksOfHidden(memo) {
      const connections = await vault.get().view.connections(memo.id);
      return connections
        .filter((c) => c.direction === "outgoing")
        .map((c) => ({ fromNodeId: memo.id, toNodeId: c.otherNodeId, edgeTypeId: c.edgeTypeId }));
    },
    listLinkTypes: () => listEdgeTypes(),
    imageRows: (hashes) => listImagesByHashes(hashes),
    describeTime: (memo) =>
      describeMemoTime({ date: memo.date, dateEnd: memo.dateEnd, recurrenceRule: memo.recurrenceRule }),
  };
}
