// The review of a classification draft (list form): memos and links to keep or drop, tags to
// remove or add, search terms and gap fills to refuse, links to add. It never writes the draft;
// it reports the edited draft and its counts to the card.

import { useEffect, useMemo, useState } from "react";
import { Icon } from "../kit";
import { TagChip } from "../memos/TagChip";
import { TagPicker } from "../memos/TagPicker";
import { describeMemoTime, recurrenceToRule, shortUrl } from "../services/node.service";
import { randomPaletteColor } from "../services/palette";
import { createTag, type TagRecord } from "../services/tag.service";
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
import { plural } from "./texts";
import type { DraftClassification, NodeRef, ProposedNode } from "./types";

export const NEUTRAL = "oklch(0.72 0.01 250)";

export interface DraftReviewProps {
  itemId: string;
  draft: DraftClassification;
  captured: string;
  coverImageUrl?: string | null;
  onEditedDraftChange(draft: DraftClassification, counts: ReviewCounts): void;
}

function timeOf(memo: { date: string | null; dateEnd: string | null; recurrence: ProposedNode["recurrence"] }): string | null {
  const date = memo.date ? new Date(memo.date) : null;
  if (!date || Number.isNaN(date.getTime())) return null;
  const end = memo.dateEnd ? new Date(memo.dateEnd) : null;
  let rule: string | null = null;
  try {
    rule = memo.recurrence ? recurrenceToRule(memo.recurrence) : null;
  } catch {
    rule = null;
  }
  return describeMemoTime({ date, dateEnd: end && !Number.isNaN(end.getTime()) ? end : null, recurrenceRule: rule });
}

export function DraftReview({ itemId, draft, captured, onEditedDraftChange }: DraftReviewProps) {
  const [state, setState] = useState<ReviewState>(() => keptReviewState(itemId, draft));
  const [data, setData] = useState<ReviewData | null>(null);
  const [createdTags, setCreatedTags] = useState<TagRecord[]>([]);
  const [openWhy, setOpenWhy] = useState<Set<string>>(new Set());
  const [allWhy, setAllWhy] = useState(false);

  useEffect(() => {
    let live = true;
    setState(keptReviewState(itemId, draft));
    loadReviewData(draft).then(
      (next) => live && setData(next),
      (error) => console.warn("[draftReview] could not read the workspace:", error),
    );
    return () => {
      live = false;
    };
  }, [itemId, draft]);

  const tags = useMemo(() => [...(data?.tags ?? []), ...createdTags], [data, createdTags]);
  const tagById = useMemo(() => new Map(tags.map((t) => [t.id, t])), [tags]);
  const visibleById = useMemo(() => new Map((data?.visible ?? []).map((m) => [m.id, m])), [data]);

  useEffect(() => {
    if (!data) return;
    keepReviewState(itemId, draft, state);
    onEditedDraftChange(buildEditedDraft(draft, state, data.linkKeys), countsFor(draft, state, data));
    // The callback is the card's; only the review's own inputs start a report.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [data, state, draft, itemId]);

  if (!data) return <div className="draft-review draft-review--loading">…</div>;

  const proposedTag = (id: string) => draft.proposedTags?.find((t) => t.tempId === id);
  const tagView = (id: string) => {
    const known = tagById.get(id);
    if (known) return { name: known.name, colorHex: known.colorHex, isNew: false };
    const proposed = proposedTag(id);
    if (proposed) return { name: proposed.name, colorHex: NEUTRAL, isNew: true };
    return { name: `unknown (${id})`, colorHex: NEUTRAL, isNew: false };
  };
  const typeView = (id: string) => {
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

  const total = draft.proposedNodes.length + draft.proposedEdges.length;
  const keptCount = draft.proposedNodes.filter((n) => !state.removedNodes.has(n.tempId)).length +
    draft.proposedEdges.filter((_, i) => !state.removedEdges.has(i)).length;
  const everything = allKept(draft, state);

  // Memos a link may join: kept proposed memos (matched ones under their id), then visible memos.
  const choices: { ref: NodeRef; name: string; key: string }[] = [];
  for (const n of draft.proposedNodes) {
    if (state.removedNodes.has(n.tempId)) continue;
    const ref: NodeRef = n.matchedExistingNodeId ? { kind: "existing", nodeId: n.matchedExistingNodeId } : { kind: "temp", tempId: n.tempId };
    choices.push({ ref, name: n.name, key: n.matchedExistingNodeId ?? `temp:${n.tempId}` });
  }
  const listed = new Set(choices.map((c) => c.key));
  for (const memo of data.visible) if (!listed.has(memo.id)) choices.push({ ref: { kind: "existing", nodeId: memo.id }, name: memo.name, key: memo.id });

  return (
    <div className="draft-review" data-testid="draft-review">
      <div className="draft-review__bar">
        <label className="draft-review__all">
          <input type="checkbox" checked={everything} onChange={() => setState((s) => toggleAll(draft, s))} />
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
          const onMemo = new Set((memo.matchedExistingNodeId && data.tagsOfMatched.get(memo.matchedExistingNodeId)?.map((t) => t.id)) || []);
          const removedTags = state.removedTags.get(memo.tempId) ?? new Set<string>();
          const added = [...(state.addedTags.get(memo.tempId) ?? [])];
          const removedTerms = state.removedSearchTerms.get(memo.tempId) ?? new Set<string>();
          const refused = state.removedUpdates.get(memo.tempId) ?? new Set<string>();
          const updates = matched && memo.proposedUpdates ? gapUpdates(memo.proposedUpdates, matched, (d) => timeOf({ date: d, dateEnd: memo.proposedUpdates?.dateEnd ?? null, recurrence: memo.proposedUpdates?.recurrence ?? null }) ?? d) : [];
          const time = timeOf(memo);
          const host = memo.url ? shortUrl(memo.url) : null;
          const offered = tags.filter((t) => !(memo.proposedTagIds.includes(t.id) && !removedTags.has(t.id)) && !added.includes(t.id) && !onMemo.has(t.id));
          const why = allWhy || openWhy.has(memo.tempId);
          return (
            <div key={memo.tempId} className={`draft-review__memo${dropped ? " draft-review__memo--dropped" : ""}`} data-testid="review-memo">
              <div className="draft-review__row">
                <input
                  type="checkbox"
                  checked={!dropped}
                  aria-label={dropped ? `Re-add memo ${memo.name}` : `Remove memo ${memo.name}`}
                  onChange={() => setState((s) => toggleNode(s, memo.tempId))}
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
                {memo.rationale && (
                  <button type="button" className="draft-review__why" onClick={() => setOpenWhy((s) => toggleKey(s, memo.tempId))}>
                    why
                  </button>
                )}
              </div>
              {matched && <div className="draft-review__matches">matches existing: {matched.name}</div>}
              {!dropped && (
                <div className="draft-review__tags" data-testid="review-tags">
                  {[...onMemo]
                    .filter((id) => !memo.proposedTagIds.includes(id) && !added.includes(id))
                    .map((id) => {
                      const t = tagView(id);
                      return (
                        <span key={`on-${id}`} className="draft-review__tag draft-review__tag--already" title="Already on this memo">
                          <TagChip tag={t} /> <em>already</em>
                        </span>
                      );
                    })}
                  {memo.proposedTagIds.map((id) => {
                    const t = tagView(id);
                    const off = removedTags.has(id);
                    return (
                      <span key={`p-${id}`} className={`draft-review__tag${off ? " draft-review__tag--dropped" : ""}${t.isNew ? " draft-review__tag--new" : ""}`}>
                        <TagChip tag={t} title={t.isNew ? "New tag - created when you approve this draft" : undefined} />
                        {t.isNew && <em>new</em>}
                        {!off && onMemo.has(id) && <em>already</em>}
                        <button
                          type="button"
                          className="draft-review__toggle"
                          aria-label={off ? `Re-add tag ${t.name}` : `Remove tag ${t.name}`}
                          onClick={() => setState((s) => toggleProposedTag(s, memo.tempId, id))}
                        >
                          {off ? "+" : "×"}
                        </button>
                      </span>
                    );
                  })}
                  {added.map((id) => {
                    const t = tagView(id);
                    return (
                      <span key={`a-${id}`} className="draft-review__tag draft-review__tag--added">
                        <TagChip tag={t} onRemove={() => setState((s) => removeAddedTag(s, memo.tempId, id))} removeLabel={`Remove tag ${t.name}`} />
                        <em>added</em>
                      </span>
                    );
                  })}
                  <TagPicker
                    label="tag"
                    tags={offered}
                    existingNames={new Set(tags.map((t) => t.name.toLowerCase()))}
                    onPick={(tag) => setState((s) => addTag(s, memo, tag.id))}
                    onCreate={async (name) => {
                      const trimmed = name.trim();
                      if (!trimmed) return;
                      const tag = await createTag({ name: trimmed, colorHex: randomPaletteColor() });
                      setCreatedTags((list) => [...list, tag]);
                      setState((s) => addTag(s, memo, tag.id));
                    }}
                  />
                </div>
              )}
              {!dropped && memo.searchTerms.length > 0 && (
                <div className="draft-review__terms">
                  <span className="draft-review__label">search</span>
                  {memo.searchTerms.map((term) => (
                    <button
                      key={term}
                      type="button"
                      className={`draft-review__term${removedTerms.has(term) ? " draft-review__term--dropped" : ""}`}
                      onClick={() => setState((s) => toggleSearchTerm(s, memo.tempId, term))}
                    >
                      {term}
                    </button>
                  ))}
                </div>
              )}
              {!dropped && updates.length > 0 && (
                <div className="draft-review__updates">
                  <span className="draft-review__label">fills gaps on the existing memo</span>
                  {updates.map((u) => (
                    <div key={u.key} className={`draft-review__update${refused.has(u.key) ? " draft-review__update--dropped" : ""}`}>
                      <span className="draft-review__label">{u.label}</span> <span>{u.value}</span>
                      <button type="button" className="draft-review__toggle" onClick={() => setState((s) => toggleUpdate(s, memo.tempId, u.key))}>
                        {refused.has(u.key) ? "+" : "×"}
                      </button>
                    </div>
                  ))}
                </div>
              )}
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
                onChange={() => setState((s) => toggleEdge(s, index))}
              />
              <span>{endName(edge.fromRef)}</span>
              <TagChip tag={type} className={type.isNew ? "draft-review__type--new" : undefined} />
              <Icon name="arrowRight" size={12} />
              <strong>{endName(edge.toRef)}</strong>
              {linkExists(draft, edge, data.linkKeys) && <span className="draft-review__note">already exists</span>}
            </div>
          );
        })}
        {state.addedEdges.map((edge, index) => (
          <div key={`added-${index}`} className="draft-review__link draft-review__link--added" data-testid="review-added-link">
            <span>{endName(edge.fromRef)}</span>
            <TagChip tag={typeView(edge.edgeTypeId)} />
            <Icon name="arrowRight" size={12} />
            <strong>{endName(edge.toRef)}</strong>
            <span className="draft-review__note">added</span>
            <button type="button" className="draft-review__toggle" aria-label="Remove added link" onClick={() => setState((s) => removeAddedLink(s, index))}>
              ×
            </button>
          </div>
        ))}
        {choices.length >= 2 && (
          <LinkForm choices={choices} edgeTypes={data.edgeTypes} onAdd={(from, type, to) => setState((s) => addLink(s, from, type, to))} />
        )}
      </section>
      <p className="draft-review__captured">
        Captured {captured} · {plural(draft.proposedNodes.length, "memo")} · {plural(draft.proposedEdges.length, "link")}
      </p>
    </div>
  );
}

function toggleKey(set: Set<string>, key: string): Set<string> {
  const next = new Set(set);
  if (next.has(key)) next.delete(key);
  else next.add(key);
  return next;
}

interface Choice {
  ref: NodeRef;
  name: string;
  key: string;
}

function MemoChooser({ choices, value, onChange, label }: { choices: Choice[]; value: Choice | null; onChange(c: Choice | null): void; label: string }) {
  const [query, setQuery] = useState("");
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(0);
  if (value)
    return (
      <button type="button" className="draft-review__chosen" onClick={() => onChange(null)} aria-label={`${label}: ${value.name}`}>
        {value.name} ×
      </button>
    );
  const shown = choices.filter((c) => c.name.toLowerCase().includes(query.toLowerCase())).slice(0, 8);
  return (
    <span className="draft-review__chooser">
      <input
        aria-label={label}
        value={query}
        placeholder={label}
        onFocus={() => setOpen(true)}
        onChange={(e) => {
          setQuery(e.target.value);
          setOpen(true);
          setHighlight(0);
        }}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown") setHighlight((h) => (shown.length ? (h + 1) % shown.length : 0));
          else if (e.key === "ArrowUp") setHighlight((h) => (shown.length ? (h - 1 + shown.length) % shown.length : 0));
          else if (e.key === "Enter" && shown[highlight]) onChange(shown[highlight]);
          else if (e.key === "Escape" && open) {
            setOpen(false);
            e.stopPropagation();
            return;
          } else return;
          e.preventDefault();
        }}
      />
      {open && (
        <span className="draft-review__options" role="listbox">
          {shown.length === 0 && <span className="draft-review__empty">No matching memos.</span>}
          {shown.map((c, i) => (
            <button
              key={c.key}
              type="button"
              role="option"
              aria-selected={i === highlight}
              className={`draft-review__option${i === highlight ? " draft-review__option--on" : ""}`}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => onChange(c)}
            >
              {c.name}
            </button>
          ))}
        </span>
      )}
    </span>
  );
}

function LinkForm({ choices, edgeTypes, onAdd }: { choices: Choice[]; edgeTypes: { id: string; name: string }[]; onAdd(from: NodeRef, type: string, to: NodeRef): void }) {
  const [open, setOpen] = useState(false);
  const [from, setFrom] = useState<Choice | null>(null);
  const [to, setTo] = useState<Choice | null>(null);
  const [type, setType] = useState("");
  const close = () => {
    setOpen(false);
    setFrom(null);
    setTo(null);
    setType("");
  };
  if (!open)
    return (
      <button type="button" className="draft-review__add-link" onClick={() => setOpen(true)}>
        <Icon name="plus" size={12} /> Add link
      </button>
    );
  const ready = from && to && type && from.key !== to.key;
  return (
    <div
      className="draft-review__link-form"
      data-testid="review-link-form"
      onKeyDown={(e) => {
        if (e.key === "Escape") close();
      }}
    >
      <MemoChooser label="Source memo" choices={choices} value={from} onChange={setFrom} />
      <select aria-label="Link type" value={type} onChange={(e) => setType(e.target.value)}>
        <option value="">{edgeTypes.length ? "Link type…" : "No link types yet"}</option>
        {edgeTypes.map((t) => (
          <option key={t.id} value={t.id}>
            {t.name}
          </option>
        ))}
      </select>
      <Icon name="arrowRight" size={12} />
      <MemoChooser label="Target memo" choices={choices.filter((c) => c.key !== from?.key)} value={to} onChange={setTo} />
      <button
        type="button"
        disabled={!ready}
        onClick={() => {
          if (!ready) return;
          onAdd(from.ref, type, to.ref);
          close();
        }}
      >
        Add
      </button>
      <button type="button" onClick={close}>
        Cancel
      </button>
    </div>
  );
}
