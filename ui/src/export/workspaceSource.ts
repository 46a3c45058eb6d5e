// The export's view of the open workspace, over the memo, link and image services and the
// vault's view of hidden memos.

import { vault } from "../app/ports";
import type { NodeRecord } from "../db/schema";
import { listEdgeTypes } from "../services/edgeType.service";
import { listImagesByHashes } from "../services/image.service";
import { describeMemoTime, listEdges, listNodes, listTagsOfNodes } from "../services/node.service";
import type { ExportMemo, ExportSource, HiddenExportRead } from "./exportMarkdown";

const namesInOrder = (tags: readonly { name: string }[]) =>
  tags.map((t) => t.name).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));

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
    async readHidden(memos) {
      const read = await vault.get().view.readForExport(memos.map((m) => records.get(m.id) ?? (m as NodeRecord)));
      return new Map<string, HiddenExportRead>(
        read.map(({ node, tags, outgoing }) => [
          node.id,
          {
            memo: node as ExportMemo,
            tagNames: namesInOrder(tags),
            outgoing: outgoing.map((l) => ({ fromNodeId: node.id, toNodeId: l.otherNodeId, edgeTypeId: l.edgeTypeId })),
          },
        ]),
      );
    },
    async tagNamesOfVisible(ids) {
      const tags = await listTagsOfNodes(ids);
      return new Map([...tags].map(([id, list]) => [id, namesInOrder(list)]));
    },
    listLinks: () => listEdges(),
    listLinkTypes: () => listEdgeTypes(),
    imageRows: (hashes) => listImagesByHashes(hashes),
    describeTime: (memo) =>
      describeMemoTime({ date: memo.date, dateEnd: memo.dateEnd, recurrenceRule: memo.recurrenceRule }),
  };
}
