// The preview card (block `node-preview-card`) of the memo chosen in the graph, map or
// timeline: name, tags, the note's first lines, the actions and the memo's neighbours.

import { useEffect, useState, type CSSProperties } from "react";
import type { EdgeRecord } from "../../../db/schema";
import { Icon } from "../../../kit/Icon";
import type { MemoRow } from "../../memoRow";
import { TagChip } from "../../../kit/tags/TagChip";
import { VIEW_TEXTS } from "../viewTexts";
import { notePreview, previewLinks } from "./previewModel";
import "./preview-card.css";

export interface PreviewCardProps {
  row: MemoRow;
  shown: ReadonlyMap<string, MemoRow>;
  edges: readonly EdgeRecord[];
  focusNodeId: string | null;
  onOpen: (id: string) => void;
  onClose: () => void;
  /** Each action is left out when null. */
  onFocus: ((id: string) => void) | null;
  onExpand: ((id: string) => void) | null;
  onHide: ((id: string) => void) | null;
  onDelete: (id: string) => void;
  className?: string;
}

export function PreviewCard(props: PreviewCardProps) {
  const { row, shown, edges, focusNodeId } = props;
  const node = row.node;
  const [confirming, setConfirming] = useState(false);
  useEffect(() => setConfirming(false), [node.id]);
  const links = previewLinks(node.id, shown, edges);
  const note = notePreview(node.note);
  const classes = ["node-preview-card"];
  if (props.className) classes.push(props.className);

  return (
    <aside className={classes.join(" ")} data-testid="preview-card" aria-label={VIEW_TEXTS.selected}>
      <div className="node-preview-card__head">
        <span className="kit-eyebrow node-preview-card__eyebrow">{VIEW_TEXTS.selected}</span>
        {node.hidden && (
          <span className="node-preview-card__hidden" title={VIEW_TEXTS.hiddenTitle}>
            {VIEW_TEXTS.hidden}
          </span>
        )}
        <button type="button" className="node-preview-card__close" aria-label={VIEW_TEXTS.close} title={VIEW_TEXTS.close} onClick={props.onClose}>
          <Icon name="x" size={14} />
        </button>
      </div>
      <button type="button" className="node-preview-card__name" onClick={() => props.onOpen(node.id)}>
        {node.name || VIEW_TEXTS.untitled}
      </button>
      {row.tags.length > 0 && (
        <div className="node-preview-card__tags">
          {row.tags.map((t) => (
            <TagChip key={t.id} tag={t} />
          ))}
        </div>
      )}
      {note && <p className="node-preview-card__note">{note}</p>}
      {confirming ? (
        <div className="node-preview-card__confirm" role="group" aria-label={VIEW_TEXTS.deleteQuestion}>
          <span>{VIEW_TEXTS.deleteQuestion}</span>
          <button type="button" className="node-preview-card__action" onClick={() => setConfirming(false)} autoFocus>
            {VIEW_TEXTS.cancel}
          </button>
          <button
            type="button"
            className="node-preview-card__action node-preview-card__action--danger"
            onClick={() => {
              setConfirming(false);
              props.onDelete(node.id);
            }}
          >
            {VIEW_TEXTS.delete}
          </button>
        </div>
      ) : (
        <div className="node-preview-card__actions">
          {props.onFocus && node.id !== focusNodeId && (
            <button type="button" className="node-preview-card__action" onClick={() => props.onFocus!(node.id)}>
              {VIEW_TEXTS.focus}
            </button>
          )}
          {props.onExpand && focusNodeId !== null && (
            <button type="button" className="node-preview-card__action" onClick={() => props.onExpand!(node.id)}>
              {VIEW_TEXTS.expand}
            </button>
          )}
          {props.onHide && !node.hidden && (
            <button type="button" className="node-preview-card__action" onClick={() => props.onHide!(node.id)}>
              {VIEW_TEXTS.hide}
            </button>
          )}
          <button type="button" className="node-preview-card__action node-preview-card__action--danger" onClick={() => setConfirming(true)}>
            {VIEW_TEXTS.delete}
          </button>
        </div>
      )}
      <div className="node-preview-card__links">
        <span className="node-preview-card__count">{VIEW_TEXTS.links(links.count)}</span>
        {links.neighbours.map((n) => (
          <button
            key={n.edgeId}
            type="button"
            className="node-preview-card__neighbour"
            style={{ "--neighbour-color": n.color } as CSSProperties}
            onClick={() => props.onOpen(n.id)}
          >
            {n.direction === "out" ? "→" : "←"} {n.name || VIEW_TEXTS.untitled}
          </button>
        ))}
      </div>
    </aside>
  );
}
