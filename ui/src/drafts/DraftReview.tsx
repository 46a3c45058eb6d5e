// The review of a classification draft: memos and links to keep or drop, tags to remove or
// add, search terms and gap fills to refuse, links to add, shown as a graph or as a list. It
// never writes the draft; it reports the edited draft and its counts to the card.

import { useEffect, useMemo, useState } from "react";
import { Icon, useLiveEffect } from "../kit";
import { TagChip } from "../kit/tags/TagChip";
import { shortUrl } from "../services/node.service";
import { randomPaletteColor } from "../services/palette";
import { createTag, type TagRecord } from "../services/tag.service";
import { DraftGraphView } from "./DraftGraphView";
import {
  addLink,
  addTag,
  allKept,
  buildEditedDraft,
  gapUpdates,
  isCascadeDropped,
  linkExists,
  removeAddedLink,
  removeAddedTag,
  toggleAll,
  toggleEdge,
  toggleNode,
  toggleProposedTag,
  toggleSearchTerm,
  toggleUpdate,
  type ReviewCounts,
  type ReviewState,
} from "./review";
import { countsFor, keepReviewState, keptReviewState, loadReviewData, type ReviewData } from "./reviewData";
import { Avatar, DuplicateBlock, GapList, LinkForm, NEUTRAL, TagEditor, timeOf, type Choice, type TagView } from "./reviewParts";
import type { ReviewModel } from "./reviewModel";
import type { ReviewView } from "./reviewView";
import { plural } from "./texts";
import type { DraftClassification, NodeRef, ProposedNode } from "./types";

export { NEUTRAL };

export interface DraftReviewProps {
  itemId: string;
  draft: DraftClassification;
  captured: string;
  coverImageUrl?: string | null;
  view: ReviewView;
  /** Shown as a one-line bar with this hint, expanded again by `onExpand`. */
  collapsed?: { hint: string; onExpand(): void } | null;
  onEditedDraftChange(draft: DraftClassification, counts: ReviewCounts): void;
}

export function DraftReview({ itemId, draft, captured, coverImageUrl, view, collapsed, onEditedDraftChange }: DraftReviewProps) {
  const [state, setState] = useState<ReviewState>(() => keptReviewState(itemId, draft));
  const [data, setData] = useState<ReviewData | null>(null);
  const [createdTags, setCreatedTags] = useState<TagRecord[]>([]);

  useLiveEffect((live) => {
    setState(keptReviewState(itemId, draft));
    loadReviewData(draft).then(
      (next) => live() && setData(next),
      (error) => console.warn("[draftReview] could not read the workspace:", error),
    );
  }, [itemId, draft]);

  const tags = useMemo(() => [...(data?.tags ?? []), ...createdTags], [data, createdTags]);
  const tagById = useMemo(() => new Map(tags.map((t) => [t.id, t])), [tags]);

  useEffect(() => {
    if (!data) return;
    keepReviewState(itemId, draft, state);
    onEditedDraftChange(buildEditedDraft(draft, state, data.linkKeys), countsFor(draft, state, data));
    // The callback is the card's; only the review's own inputs start a report.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [data, state, draft, itemId]);

  const model = useMemo<ReviewModel | null>(() => {
    if (!data) return null;
    const visibleById = new Map(data.visible.map((m) => [m.id, m]));
    const tagView = (id: string): TagView => {
      const known = tagById.get(id);
      if (known) return { name: known.name, colorHex: known.colorHex, isNew: false };
      const proposed = draft.proposedTags?.find((t) => t.tempId === id);
      if (proposed) return { name: proposed.name, colorHex: NEUTRAL, isNew: true };
      return { name: `unknown (${id})`, colorHex: NEUTRAL, isNew: false };
    };
    const typeView = (id: string): TagView => {
      const known = data.edgeTypes.find((t) => t.id === id);
      if (known) return { name: known.name, colorHex: known.colorHex, isNew: false };
      const proposed = draft.proposedEdgeTypes?.find((t) => t.tempId === id);
      if (proposed) return { name: proposed.name, colorHex: NEUTRAL, isNew: true };
      return { name: "link", colorHex: NEUTRAL, isNew: false };
    };
    const endName = (ref: NodeRef) => {
      if (ref.kind === "existing")
        return data.memos.get(ref.nodeId)?.name ?? visibleById.get(ref.nodeId)?.name ?? `existing memo (${ref.nodeId})`;
      return draft.proposedNodes.find((n) => n.tempId === ref.tempId)?.name ?? `unknown (${ref.tempId})`;
    };
    const choices: Choice[] = [];
    for (const n of draft.proposedNodes) {
      if (state.removedNodes.has(n.tempId)) continue;
      const ref: NodeRef = n.matchedExistingNodeId ? { kind: "existing", nodeId: n.matchedExistingNodeId } : { kind: "temp", tempId: n.tempId };
      choices.push({ ref, name: n.name, key: n.matchedExistingNodeId ?? `temp:${n.tempId}` });
    }
    const listed = new Set(choices.map((c) => c.key));
    for (const memo of data.visible) if (!listed.has(memo.id)) choices.push({ ref: { kind: "existing", nodeId: memo.id }, name: memo.name, key: memo.id });

    const onMemo = (memo: ProposedNode) =>
      new Set((memo.matchedExistingNodeId && data.tagsOfMatched.get(memo.matchedExistingNodeId)?.map((t) => t.id)) || []);
    const gaps = (memo: ProposedNode) => {
      const matched = memo.matchedExistingNodeId ? data.memos.get(memo.matchedExistingNodeId) : undefined;
      if (!matched || !memo.proposedUpdates) return [];
      const u = memo.proposedUpdates;
      return gapUpdates(u, matched, (d) => timeOf({ date: d, dateEnd: u.dateEnd ?? null, recurrence: u.recurrence ?? null }) ?? d);
    };
    const avatarColor = (tagIds: readonly string[]) => {
      for (const id of tagIds) {
        const known = tagById.get(id);
        if (known) return known.colorHex;
      }
      return NEUTRAL;
    };
    const tagEditor = (memo: ProposedNode) => (
      <TagEditor
        memo={memo}
        onMemo={onMemo(memo)}
        removed={state.removedTags.get(memo.tempId) ?? new Set()}
        added={[...(state.addedTags.get(memo.tempId) ?? [])]}
        tags={tags}
        tagView={tagView}
        onToggleProposed={(id) => setState((s) => toggleProposedTag(s, memo.tempId, id))}
        onRemoveAdded={(id) => setState((s) => removeAddedTag(s, memo.tempId, id))}
        onAdd={(id) => setState((s) => addTag(s, memo, id))}
        onCreate={async (name) => {
          const tag = await createTag({ name, colorHex: randomPaletteColor() });
          setCreatedTags((list) => [...list, tag]);
          setState((s) => addTag(s, memo, tag.id));
        }}
      />
    );
    return {
      draft,
      state,
      data,
      captured,
      coverImageUrl: coverImageUrl ?? null,
      tags,
      update: setState,
      tagView,
      typeView,
      endName,
      choices,
      onMemo,
      gaps,
      avatarColor,
      tagEditor,
    };
  }, [data, draft, state, tags, tagById, captured, coverImageUrl]);

  if (!model) return <div className="draft-review draft-review--loading">…</div>;

  if (collapsed)
    return (
      <button type="button" className="draft-review draft-review--collapsed" data-testid="draft-review" onClick={collapsed.onExpand}>
        <span className="draft-review__chevron">▸</span>
        <Icon name={view === "map" ? "graph" : "list"} size={14} />
        <strong>{view === "map" ? "Graph review" : "List review"}</strong>
        <span className="draft-review__count">
          {plural(draft.proposedNodes.length, "memo")} · {plural(draft.proposedEdges.length, "link")}
        </span>
        <span className="draft-review__collapsed-hint">{collapsed.hint} · tap to expand</span>
      </button>
    );

  return view === "map" ? <DraftGraphView model={model} /> : <DraftListView model={model} />;
}

function toggleKey(set: Set<string>, key: string): Set<string> {
  const next = new Set(set);
  if (next.has(key)) next.delete(key);
  else next.add(key);
  return next;
}

function DraftListView({ model }: { model: ReviewModel }) {
  const { draft, state, data, update, tagView, typeView, endName } = model;
  const [openWhy, setOpenWhy] = useState<Set<string>>(new Set());
  const [openEdit, setOpenEdit] = useState<Set<string>>(new Set());
  const [allWhy, setAllWhy] = useState(false);
  useEffect(() => {
    setOpenWhy(new Set());
    setOpenEdit(new Set());
  }, [draft]);

  const total = draft.proposedNodes.length + draft.proposedEdges.length;
  const keptCount =
    draft.proposedNodes.filter((n) => !state.removedNodes.has(n.tempId)).length + draft.proposedEdges.filter((_, i) => !state.removedEdges.has(i)).length;
  const everything = allKept(draft, state);
  const endOf = (ref: NodeRef) => {
    const memo = ref.kind === "temp" ? draft.proposedNodes.find((n) => n.tempId === ref.tempId) : undefined;
    const existing = ref.kind === "existing" ? data.memos.get(ref.nodeId) ?? data.visible.find((m) => m.id === ref.nodeId) : undefined;
    const tagIds = memo ? memo.proposedTagIds : [];
    return (
      <span className="draft-review__end">
        <Avatar
          url={memo?.url ?? existing?.url ?? null}
          tagNames={tagIds.map((id) => tagView(id).name)}
          locationLabel={memo?.location?.label ?? existing?.locationLabel ?? null}
          colorHex={model.avatarColor(tagIds)}
          size={18}
        />
        {endName(ref)}
      </span>
    );
  };

  return (
    <div className="draft-review draft-review--list" data-testid="draft-review">
      <div className="draft-review__bar">
        <label className="draft-review__all">
          <input type="checkbox" checked={everything} onChange={() => update((s) => toggleAll(draft, s))} />
          {everything ? `All ${total} selected` : `${keptCount} of ${total} selected`}
        </label>
        <button type="button" className="draft-review__why-all" onClick={() => setAllWhy((v) => !v)}>
          {allWhy ? "Hide reasoning" : "Show all reasoning"}
        </button>
      </div>

      <section className="draft-review__section">
        <h4 className="draft-review__heading">
          Memos <span className="draft-review__count">{draft.proposedNodes.length || "None proposed"}</span>
        </h4>
        {draft.proposedNodes.map((memo) => {
          const dropped = state.removedNodes.has(memo.tempId);
          const matched = memo.matchedExistingNodeId ? data.memos.get(memo.matchedExistingNodeId) : undefined;
          const removedTerms = state.removedSearchTerms.get(memo.tempId) ?? new Set<string>();
          const refused = state.removedUpdates.get(memo.tempId) ?? new Set<string>();
          const updates = model.gaps(memo);
          const time = timeOf(memo);
          const host = memo.url ? shortUrl(memo.url) : null;
          const why = allWhy || openWhy.has(memo.tempId);
          const editing = openEdit.has(memo.tempId) && !dropped;
          const removedTags = state.removedTags.get(memo.tempId) ?? new Set<string>();
          const onMemo = model.onMemo(memo);
          const chips = [
            ...[...onMemo].filter((id) => !memo.proposedTagIds.includes(id)),
            ...memo.proposedTagIds.filter((id) => !removedTags.has(id)),
            ...[...(state.addedTags.get(memo.tempId) ?? [])].filter((id) => !onMemo.has(id) && !memo.proposedTagIds.includes(id)),
          ];
          return (
            <div key={memo.tempId} className={`draft-review__memo${dropped ? " draft-review__memo--dropped" : ""}`} data-testid="review-memo">
              <div className="draft-review__row">
                <input
                  type="checkbox"
                  checked={!dropped}
                  aria-label={dropped ? `Re-add memo ${memo.name}` : `Remove memo ${memo.name}`}
                  onChange={() => update((s) => toggleNode(s, memo.tempId))}
                />
                <Avatar
                  url={memo.url}
                  tagNames={memo.proposedTagIds.map((id) => tagView(id).name)}
                  locationLabel={memo.location?.label ?? null}
                  colorHex={model.avatarColor(memo.proposedTagIds)}
                  cover={memo.isPrimary ? model.coverImageUrl : null}
                />
                <span className="draft-review__name">{memo.name}</span>
                {memo.matchedExistingNodeId && <span className="draft-review__note">already exists</span>}
                {memo.isPrimary && <span className="draft-review__note draft-review__note--primary">primary</span>}
                {host && <span className="draft-review__host">{host}</span>}
                {time && <span className="draft-review__time">{time}</span>}
                {memo.fileReference && (
                  <span className="draft-review__file" title={memo.fileReference.path}>
                    {memo.fileReference.path.split("/").pop()}
                  </span>
                )}
                {!editing &&
                  chips.map((id) => {
                    const t = tagView(id);
                    return (
                      <span key={id} className={`draft-review__tag${t.isNew ? " draft-review__tag--new" : ""}`}>
                        <TagChip tag={t} />
                        {t.isNew && <em>new</em>}
                      </span>
                    );
                  })}
                {memo.rationale && (
                  <button type="button" className="draft-review__why" onClick={() => setOpenWhy((s) => toggleKey(s, memo.tempId))}>
                    why
                  </button>
                )}
                {!dropped && (
                  <button
                    type="button"
                    className="draft-review__pen"
                    aria-label={`Edit memo ${memo.name}`}
                    aria-pressed={editing}
                    onClick={() => setOpenEdit((s) => toggleKey(s, memo.tempId))}
                  >
                    <Icon name="pen" size={12} />
                  </button>
                )}
              </div>
              {matched && <div className="draft-review__matches">matches existing: {matched.name}</div>}
              {!dropped && <DuplicateBlock found={data.duplicates.get(memo.tempId)} />}
              {editing && memo.note && <p className="draft-review__memo-note">{memo.note}</p>}
              {editing && model.tagEditor(memo)}
              {editing && memo.searchTerms.length > 0 && (
                <div className="draft-review__terms">
                  <span className="draft-review__label">search</span>
                  {memo.searchTerms.map((term) => (
                    <button
                      key={term}
                      type="button"
                      className={`draft-review__term${removedTerms.has(term) ? " draft-review__term--dropped" : ""}`}
                      onClick={() => update((s) => toggleSearchTerm(s, memo.tempId, term))}
                    >
                      {term}
                    </button>
                  ))}
                </div>
              )}
              {!dropped && updates.length > 0 && <GapList updates={updates} refused={refused} onToggle={(key) => update((s) => toggleUpdate(s, memo.tempId, key))} />}
              {why && memo.rationale && <p className="draft-review__rationale">{memo.rationale}</p>}
            </div>
          );
        })}
      </section>

      <section className="draft-review__section">
        <h4 className="draft-review__heading">
          Links <span className="draft-review__count">{draft.proposedEdges.length}</span>
        </h4>
        {draft.proposedEdges.length + state.addedEdges.length === 0 && <p className="draft-review__empty">None proposed</p>}
        {draft.proposedEdges.map((edge, index) => {
          const cascade = isCascadeDropped(state, edge);
          const dropped = cascade || state.removedEdges.has(index);
          const type = typeView(edge.edgeTypeId);
          return (
            <div key={index} className={`draft-review__link${dropped ? " draft-review__link--dropped" : ""}`} data-testid="review-link">
              <input
                type="checkbox"
                checked={!dropped}
                disabled={cascade}
                aria-label={dropped ? "Re-add link" : "Remove link"}
                onChange={() => update((s) => toggleEdge(s, index))}
              />
              {endOf(edge.fromRef)}
              <TagChip tag={type} className={type.isNew ? "draft-review__type--new" : undefined} />
              <Icon name="arrowRight" size={12} />
              <strong>{endOf(edge.toRef)}</strong>
              {linkExists(draft, edge, data.linkKeys) && <span className="draft-review__note">already exists</span>}
              {edge.rationale && (
                <button type="button" className="draft-review__why" onClick={() => setOpenWhy((s) => toggleKey(s, `link:${index}`))}>
                  why
                </button>
              )}
              {(allWhy || openWhy.has(`link:${index}`)) && edge.rationale && <p className="draft-review__rationale">{edge.rationale}</p>}
            </div>
          );
        })}
        {state.addedEdges.map((edge, index) => (
          <div key={`added-${index}`} className="draft-review__link draft-review__link--added" data-testid="review-added-link">
            {endOf(edge.fromRef)}
            <TagChip tag={typeView(edge.edgeTypeId)} />
            <Icon name="arrowRight" size={12} />
            <strong>{endOf(edge.toRef)}</strong>
            <span className="draft-review__note">added</span>
            <button type="button" className="draft-review__toggle" aria-label="Remove added link" onClick={() => update((s) => removeAddedLink(s, index))}>
              ×
            </button>
          </div>
        ))}
        <LinkForm choices={model.choices} edgeTypes={data.edgeTypes} onAdd={(from, type, to) => update((s) => addLink(s, from, type, to))} />
      </section>
      <p className="draft-review__captured">
        Captured {model.captured} · {plural(draft.proposedNodes.length, "memo")} · {plural(draft.proposedEdges.length, "link")}
      </p>
    </div>
  );
}
