// The Tags column: the tags as a tree of their implications, each edited in place.

import { useMemo, useState, type CSSProperties } from "react";
import { Icon } from "../kit/Icon";
import { useStore } from "../core/store";
import { TagChip } from "../kit/tags/TagChip";
import { TagPicker } from "../kit/tags/TagPicker";
import type { TagRecord } from "../services/tag.service";
import type { TagsColumn, TagsColumnState } from "./columns";
import { ColumnFrame } from "./ColumnFrame";
import { DeleteControl } from "./DeleteControl";
import { ColorInput, HiddenCount, InlineInput, NAME_MAX, UsageButton } from "./fields";
import { impliedTagOptions, searchTags, tagTree, type TagTreeNode } from "./model";
import { TEXTS, UNKNOWN_TAG_COLOR } from "./texts";

const T = TEXTS.tags;

interface NodeContext {
  column: TagsColumn<TagRecord>;
  state: TagsColumnState<TagRecord>;
  byId: Map<string, TagRecord>;
  unlocked: boolean;
  onFilterByTag: (tagId: string) => void;
}

function TagName({ tag, column }: { tag: TagRecord; column: TagsColumn<TagRecord> }) {
  const [editing, setEditing] = useState(false);
  if (editing)
    return (
      <InlineInput
        className="tl-chip__input"
        value={tag.name}
        label={T.rename}
        maxLength={NAME_MAX}
        autoFocus
        onCommit={(text) => column.rename(tag.id, text)}
        onDone={() => setEditing(false)}
      />
    );
  return (
    <button type="button" className="tl-chip__name" title={T.rename} onClick={() => setEditing(true)}>
      {tag.name}
    </button>
  );
}

function TagNode({ node, ctx }: { node: TagTreeNode<TagRecord>; ctx: NodeContext }) {
  const { tag, depth } = node;
  const { column, state, byId } = ctx;
  const [open, setOpen] = useState(true);
  const uses = state.usage.get(tag.id) ?? 0;
  const hidden = ctx.unlocked ? state.hiddenUsage.get(tag.id) : undefined;
  const implied = state.implications.filter((p) => p.tagId === tag.id).map((p) => p.impliedId);
  const alsoImplies = depth > 0 ? node.parents.filter((p) => p.id !== node.nestingParent) : [];
  const options = useMemo(
    () => impliedTagOptions(tag.id, state.entries, state.implications),
    [tag.id, state.entries, state.implications],
  );
  const chipStyle = { "--tag-color": tag.colorHex } as CSSProperties;

  return (
    <li className={`tl-node tl-node--depth-${Math.min(depth, 1)}`} data-testid="tl-node" data-tag-id={tag.id}>
      <div className="tl-node__body">
        <div className="tl-node__row">
          {node.childCount > 0 ? (
            <button
              type="button"
              className="tl-node__chevron"
              aria-expanded={open}
              aria-label={open ? T.collapse(tag.name) : T.expand(tag.name)}
              onClick={() => setOpen(!open)}
            >
              <Icon name={open ? "chevron-down" : "chevron-right"} size={12} />
            </button>
          ) : (
            <span className={depth === 0 ? "tl-node__spacer" : "tl-node__connector"} aria-hidden="true" />
          )}
          <span className={`leading-tag leading-tag--${depth === 0 ? "lg" : "sm"} tl-chip`} style={chipStyle} data-testid="tl-chip">
            <span className="tl-chip__swatch">
              <span className="leading-tag__dot" aria-hidden="true" />
              <ColorInput
                className="tl-chip__color"
                value={tag.colorHex}
                title={T.editColor}
                label={TEXTS.colorOf(tag.name)}
                onChange={(color) => void column.recolor(tag.id, color)}
              />
            </span>
            <TagName tag={tag} column={column} />
          </span>
          {node.childCount > 0 && <span className="tl-node__badge">{T.impliedBy(node.childCount)}</span>}
          {alsoImplies.length > 0 && (
            <span className="tl-node__also">
              <span className="tl-label">{T.alsoImplies}</span>
              {alsoImplies.map((p) => (
                <TagChip key={p.id} tag={p} />
              ))}
            </span>
          )}
          <span className="tl-node__fill" />
          <UsageButton
            count={uses}
            text={T.uses(uses)}
            label={T.usesLabel(uses, tag.name)}
            title={T.usesTitle(tag.name)}
            onClick={() => ctx.onFilterByTag(tag.id)}
          />
          <HiddenCount count={hidden} title={T.hidden} />
          <DeleteControl
            name={tag.name}
            kind="tag"
            risk={() => column.risk(tag.id)}
            hiddenUses={() => column.state.hiddenUsage.get(tag.id) ?? 0}
            onDelete={() => column.remove(tag.id)}
          />
        </div>
        <div className="tl-node__details">
          <InlineInput
            className="tl-description"
            value={tag.description ?? ""}
            placeholder={TEXTS.descriptionPlaceholder}
            label={TEXTS.descriptionPlaceholder}
            onCommit={(text) => column.describe(tag.id, text)}
          />
          <span className="tl-node__implies" data-testid="tl-implies">
            <span className="tl-label">{T.implies}</span>
            {implied.map((id) => {
              const target = byId.get(id) ?? { name: T.unknown(id), colorHex: UNKNOWN_TAG_COLOR };
              return (
                <TagChip
                  key={id}
                  tag={target}
                  removeLabel={T.removeImplication(target.name)}
                  onRemove={() => void column.removeImplication(tag.id, id)}
                />
              );
            })}
            <TagPicker label={T.pickerLabel} tags={options} onPick={(t) => column.addImplication(tag.id, t.id)} />
          </span>
        </div>
      </div>
      {open && node.children.length > 0 && (
        <ul className="tl-tree tl-tree--nested">
          {node.children.map((child) => (
            <TagNode key={child.tag.id} node={child} ctx={ctx} />
          ))}
        </ul>
      )}
    </li>
  );
}

export function TagsColumnView({
  column,
  unlocked,
  onFilterByTag,
}: {
  column: TagsColumn<TagRecord>;
  unlocked: boolean;
  onFilterByTag: (tagId: string) => void;
}) {
  const state = useStore(column.store);
  const shown = useMemo(() => searchTags(state.entries, state.implications, state.query), [state.entries, state.implications, state.query]);
  const groups = useMemo(() => tagTree(shown, state.implications), [shown, state.implications]);
  const byId = useMemo(() => new Map(state.entries.map((t) => [t.id, t])), [state.entries]);
  const ctx: NodeContext = { column, state, byId, unlocked, onFilterByTag };
  return (
    <ColumnFrame column={column} texts={T} shown={shown.length} testId="tl-tags">
      <div className="tl-groups">
        {groups.map((group) => (
          <ul key={group.tag.id} className="tl-tree tl-group">
            <TagNode node={group} ctx={ctx} />
          </ul>
        ))}
      </div>
    </ColumnFrame>
  );
}
