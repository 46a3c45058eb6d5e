// The review of an edit draft: every proposed operation on existing memos, each to drop or
// re-add. Reports the edited edit draft and its counts to the card.

import { useEffect, useMemo, useState } from "react";
import { listEdgeTypes, type EdgeTypeRecord } from "../services/edgeType.service";
import type { EdgeRecord } from "../services/edge.service";
import { listImpliedTags, type Implication } from "../services/impliedTag.service";
import { listEdgesByIds, listNamesOfNodes, listTagsOfNodes } from "../services/node.service";
import { listTags, type TagRecord } from "../services/tag.service";
import { TagChip } from "../kit/tags/TagChip";
import { buildEditedEditDraft, editCounts, emptyEditReviewState, impliersOnMemo, pairKey, toggleDrop, type EditCounts, type EditReviewState } from "./editReview";
import { applySuggestionsToEditDraft } from "../services/ai/applySuggestions";
import { Icon, useLiveEffect } from "../kit";
import type { SuggestionState, VocabularySuggestions } from "../app/draftQueue";
import { ProposedChip, SUGGESTION_TEXTS } from "./SuggestionReview";
import { acceptedOf, noDecisions, type DecisionActions, type Decisions, type SuggestionKind } from "./suggestionDecisions";
import { plural, removesImpliers, TEXTS } from "./texts";
import { FIELD_EDIT_KEYS, type EditDraft, type MemoFieldEdits } from "./types";

const UNKNOWN_COLOR = "#888";

const states = new Map<string, { draft: EditDraft; state: EditReviewState }>();

export function forgetEditReviewState(itemId: string): void {
  states.delete(itemId);
}

/** The label of one field change, as the review lists it. */
export function fieldEditLabel(field: keyof MemoFieldEdits, set: MemoFieldEdits): string {
  const value = set[field];
  const day = (text: string) => {
    const date = new Date(text);
    return Number.isNaN(date.getTime()) ? text : date.toLocaleDateString(undefined, { dateStyle: "medium" });
  };
  switch (field) {
    case "name":
      return `Rename to “${set.name}”`;
    case "note": {
      if (value === null) return "Clear the note";
      const note = set.note!;
      return `Replace the note: “${note.length > 80 ? `${note.slice(0, 80)}…` : note}”`;
    }
    case "url":
      return value === null ? "Clear the web address" : `Set the web address to ${set.url}`;
    case "date":
      return value === null ? "Clear the date" : `Set the date to ${day(set.date!)}`;
    case "dateEnd":
      return value === null ? "Clear the end date" : `Set the end date to ${day(set.dateEnd!)}`;
    case "recurrenceRule":
      return value === null ? "Clear the recurrence" : `Set the recurrence to ${set.recurrenceRule}`;
    case "location":
      return set.location === null || set.location === undefined
        ? "Clear the location"
        : `Set the location to ${set.location.label ?? `${set.location.lat}, ${set.location.lng}`}`;
    case "fileReference":
      return set.fileReference ? `Reference the file ${set.fileReference.path}` : "Remove the file reference";
  }
}

interface Vocabulary {
  tags: Map<string, TagRecord>;
  types: Map<string, EdgeTypeRecord>;
  /** Names of the memos the draft and its suggestions name, hidden ones as such. */
  memos: Map<string, { name: string }>;
  links: Map<string, EdgeRecord>;
  /** Tag ids of each memo that loses a tag, and the implications between tags. */
  memoTags: Map<string, string[]>;
  implications: Implication[];
}

/** Memos the draft names directly (links to remove add their ends once read). */
function memoIdsOf(editDraft: EditDraft, suggestions: VocabularySuggestions | null): string[] {
  const ids = new Set<string>();
  for (const e of editDraft.memoEdits) ids.add(e.memoId);
  for (const l of editDraft.addLinks) ids.add(l.fromMemoId).add(l.toMemoId);
  for (const d of editDraft.deleteMemos ?? []) ids.add(d.memoId);
  for (const t of suggestions?.suggestedTags ?? []) for (const id of t.applyToNodeTempIds) ids.add(id);
  for (const t of suggestions?.suggestedEdgeTypes ?? [])
    for (const { fromRef, toRef } of t.applyToEdges)
      for (const ref of [fromRef, toRef] as { kind?: string; nodeId?: unknown }[])
        if (ref?.kind === "existing" && typeof ref.nodeId === "string") ids.add(ref.nodeId);
  return [...ids];
}

/** What the review shows of the workspace: only the memos and links the draft names. */
async function readVocabulary(editDraft: EditDraft, suggestions: VocabularySuggestions | null): Promise<Vocabulary> {
  const [tags, types, links] = await Promise.all([listTags(), listEdgeTypes(), listEdgesByIds(editDraft.removeLinks.map((l) => l.linkId))]);
  const ids = memoIdsOf(editDraft, suggestions);
  for (const l of links) ids.push(l.fromNodeId, l.toNodeId);
  const losing = [...new Set(editDraft.memoEdits.filter((e) => e.removeTagIds.length > 0).map((e) => e.memoId))];
  const [names, memoTags, implications] = await Promise.all([listNamesOfNodes(ids), listTagsOfNodes(losing), listImpliedTags()]);
  return {
    memoTags: new Map([...memoTags].map(([id, tags]) => [id, tags.map((t) => t.id)])),
    implications,
    tags: new Map(tags.map((t) => [t.id, t])),
    types: new Map(types.map((t) => [t.id, t])),
    memos: new Map([...names].map(([id, m]) => [id, { name: m.hidden ? "(hidden memo)" : m.name }])),
    links: new Map(links.map((l) => [l.id, l])),
  };
}

export interface EditReviewProps {
  itemId: string;
  editDraft: EditDraft;
  onEditedDraftChange(editDraft: EditDraft, counts: EditCounts): void;
  /** Re-classification items: the suggestion pass, its state, and the decisions on it. */
  suggestion?: SuggestionState;
  onRunSuggestions?: () => void;
  suggestOnly?: boolean;
  decisions?: Decisions;
  decisionActions?: DecisionActions;
}

/** The edit draft with the accepted suggestions applied, when the pass is ready. */
export function withAcceptedSuggestions(editDraft: EditDraft, suggestion: SuggestionState | undefined, decisions: Decisions): EditDraft {
  if (suggestion?.phase !== "ready") return editDraft;
  const accepted = acceptedOf(decisions);
  if (accepted.tags.length + accepted.edgeTypes.length === 0) return editDraft;
  return applySuggestionsToEditDraft(editDraft, suggestion.suggestions as never, accepted.tags, accepted.edgeTypes);
}

export function EditReview({ itemId, editDraft, onEditedDraftChange, suggestion, onRunSuggestions, suggestOnly, decisions, decisionActions }: EditReviewProps) {
  const [state, setState] = useState<EditReviewState>(() => {
    const kept = states.get(itemId);
    return kept && kept.draft === editDraft ? kept.state : emptyEditReviewState();
  });
  const [data, setData] = useState<Vocabulary | null>(null);

  const readySuggestions = suggestion?.phase === "ready" ? (suggestion.suggestions as VocabularySuggestions) : null;
  useLiveEffect((live) => {
    readVocabulary(editDraft, readySuggestions).then(
      (vocabulary) => live() && setData(vocabulary),
      (error) => console.warn("[editReview] could not read the workspace:", error),
    );
  }, [editDraft, readySuggestions]);

  const edited = useMemo(
    () => withAcceptedSuggestions(buildEditedEditDraft(editDraft, state), suggestion, decisions ?? noDecisions()),
    [editDraft, state, suggestion, decisions],
  );
  useEffect(() => {
    states.set(itemId, { draft: editDraft, state });
    onEditedDraftChange(edited, editCounts(edited));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [edited]);

  const memoName = (id: string) => data?.memos.get(id)?.name ?? `(unknown memo ${id})`;
  const tagChip = (id: string) => {
    const t = data?.tags.get(id);
    const proposed = editDraft.proposedTags?.find((p) => p.tempId === id);
    return { name: t?.name ?? proposed?.name ?? `(unknown tag ${id})`, colorHex: t?.colorHex ?? UNKNOWN_COLOR };
  };
  const flip = <K extends keyof EditReviewState>(set: K, key: EditReviewState[K] extends Set<infer V> ? V : never) =>
    setState((s) => toggleDrop(s, set, key));
  const toggle = (dropped: boolean, dropLabel: string, addLabel: string, onClick: () => void) => (
    <button type="button" className="agent-edits-review__toggle" aria-label={dropped ? addLabel : dropLabel} onClick={onClick}>
      {dropped ? "+" : "×"}
    </button>
  );
  const linkOps = editDraft.addLinks.length + editDraft.removeLinks.length;
  const deletions = editDraft.deleteMemos ?? [];

  return (
    <div className="agent-edits-review" data-testid="edit-review">
      {editDraft.rationale && <p className="agent-edits-review__rationale">{editDraft.rationale}</p>}
      {editDraft.memoEdits.length > 0 && (
        <section className="agent-edits-review__section">
          <h4 className="agent-edits-review__heading">
            Memo edits <span>{plural(editDraft.memoEdits.length, "memo")}</span>
          </h4>
          {editDraft.memoEdits.map((edit, index) => {
            const chip = (kind: "addTags" | "removeTags", id: string) => {
              const set = kind === "addTags" ? "droppedAddTags" : "droppedRemoveTags";
              const dropped = state[set].has(pairKey(edit.memoId, id));
              const t = tagChip(id);
              const verb = kind === "addTags" ? "add" : "remove";
              return (
                <span key={`${kind}-${id}`} className={`agent-edits-review__chip${dropped ? " agent-edits-review__chip--dropped" : ""}`}>
                  {kind === "addTags" ? "+" : "−"} <TagChip tag={t} />
                  {toggle(dropped, `Drop ${verb} ${t.name}`, `Re-add ${verb} ${t.name}`, () => flip(set, pairKey(edit.memoId, id)))}
                </span>
              );
            };
            const term = (kind: "add" | "remove", value: string) => {
              const set = kind === "add" ? "droppedAddSearchTerms" : "droppedRemoveSearchTerms";
              const dropped = state[set].has(pairKey(edit.memoId, value));
              return (
                <span key={`${kind}-${value}`} className={`agent-edits-review__chip${dropped ? " agent-edits-review__chip--dropped" : ""}`}>
                  {kind === "add" ? "+" : "−"} <span className="agent-edits-review__term">{value}</span>
                  {toggle(dropped, `Drop ${kind} search term ${value}`, `Re-add ${kind} search term ${value}`, () => flip(set, pairKey(edit.memoId, value)))}
                </span>
              );
            };
            return (
              <div key={`${edit.memoId}-${index}`} className="agent-edits-review__memo" data-testid="edit-memo">
                <div className="agent-edits-review__name">{memoName(edit.memoId)}</div>
                {edit.set &&
                  FIELD_EDIT_KEYS.filter((f) => edit.set![f] !== undefined).map((field) => {
                    const dropped = state.droppedFieldEdits.has(pairKey(edit.memoId, field));
                    return (
                      <div key={field} className={`agent-edits-review__field${dropped ? " agent-edits-review__field--dropped" : ""}`}>
                        <span className="agent-edits-review__marker">~</span> {fieldEditLabel(field, edit.set!)}
                        {toggle(dropped, `Drop ${field} edit`, `Re-add ${field} edit`, () => flip("droppedFieldEdits", pairKey(edit.memoId, field)))}
                      </div>
                    );
                  })}
                <div className="agent-edits-review__chips">
                  {edit.addTagIds.map((id) => chip("addTags", id))}
                  {edit.removeTagIds.map((id) => chip("removeTags", id))}
                  {edit.addSearchTerms.map((t) => term("add", t))}
                  {edit.removeSearchTerms.map((t) => term("remove", t))}
                </div>
                {data &&
                  edit.removeTagIds.map((id) => {
                    const impliers = impliersOnMemo(id, data.memoTags.get(edit.memoId) ?? [], data.implications);
                    if (impliers.length === 0 || state.droppedRemoveTags.has(pairKey(edit.memoId, id))) return null;
                    return (
                      <p key={`implied-${id}`} className="agent-edits-review__note" data-testid="edit-removes-impliers">
                        {removesImpliers(tagChip(id).name, impliers.map((t) => tagChip(t).name))}
                      </p>
                    );
                  })}
              </div>
            );
          })}
        </section>
      )}
      {linkOps > 0 && (
        <section className="agent-edits-review__section">
          <h4 className="agent-edits-review__heading">
            Link edits <span>{plural(linkOps, "op")}</span>
          </h4>
          {editDraft.addLinks.map((link, index) => {
            const dropped = state.droppedAddLinkIndices.has(index);
            const type = data?.types.get(link.edgeTypeId);
            const proposed = editDraft.proposedEdgeTypes?.find((p) => p.tempId === link.edgeTypeId);
            return (
              <div key={`add-${index}`} className={`agent-edits-review__link${dropped ? " agent-edits-review__link--dropped" : ""}`}>
                + {data?.memos.get(link.fromMemoId)?.name ?? link.fromMemoId}{" "}
                <TagChip tag={{ name: type?.name ?? proposed?.name ?? `(unknown link-type ${link.edgeTypeId})`, colorHex: type?.colorHex ?? UNKNOWN_COLOR }} />{" "}
                {data?.memos.get(link.toMemoId)?.name ?? link.toMemoId}
                {toggle(dropped, "Drop link", "Re-add link", () => flip("droppedAddLinkIndices", index))}
              </div>
            );
          })}
          {editDraft.removeLinks.map(({ linkId }) => {
            const dropped = state.droppedRemoveLinkIds.has(linkId);
            const link = data?.links.get(linkId);
            const type = link ? data?.types.get(link.edgeTypeId) : undefined;
            return (
              <div key={`remove-${linkId}`} className={`agent-edits-review__link${dropped ? " agent-edits-review__link--dropped" : ""}`}>
                − {link ? memoName(link.fromNodeId) : "?"}{" "}
                <TagChip tag={{ name: type?.name ?? "(removed link-type)", colorHex: type?.colorHex ?? UNKNOWN_COLOR }} />{" "}
                {link ? memoName(link.toNodeId) : "?"}
                {toggle(dropped, "Drop link removal", "Re-add link removal", () => flip("droppedRemoveLinkIds", linkId))}
              </div>
            );
          })}
        </section>
      )}
      {deletions.length > 0 && (
        <section className="agent-edits-review__section">
          <h4 className="agent-edits-review__heading">
            Deletions <span>{plural(deletions.length, "memo")}</span>
          </h4>
          {deletions.map((d) => {
            const dropped = state.droppedDeleteMemoIds.has(d.memoId);
            const name = memoName(d.memoId);
            return (
              <div key={d.memoId} className={`agent-edits-review__delete${dropped ? " agent-edits-review__delete--dropped" : ""}`}>
                <span>Delete “{name}”</span>
                {toggle(dropped, `Drop deletion of ${name}`, `Re-add deletion of ${name}`, () => flip("droppedDeleteMemoIds", d.memoId))}
                {d.rationale && <p className="agent-edits-review__rationale">{d.rationale}</p>}
              </div>
            );
          })}
        </section>
      )}
      {(suggestion || onRunSuggestions) && (
        <EditSuggestions
          suggestion={suggestion}
          onRun={onRunSuggestions}
          suggestOnly={!!suggestOnly}
          decisions={decisions ?? noDecisions()}
          actions={decisionActions}
          memoName={(id) => data?.memos.get(id)?.name ?? "memo"}
        />
      )}
    </div>
  );
}

function EditSuggestions({
  suggestion,
  onRun,
  suggestOnly,
  decisions,
  actions,
  memoName,
}: {
  suggestion?: SuggestionState;
  onRun?: () => void;
  suggestOnly: boolean;
  decisions: Decisions;
  actions?: DecisionActions;
  memoName(id: string): string;
}) {
  if (!suggestion)
    return (
      <div className="agent-edits-suggest agent-edits-suggest--prompt">
        <div>
          <strong>Need a tag or link type that doesn't exist yet?</strong>
          <p>Let the AI propose brand-new tags and link types for these memos, built only on approval.</p>
        </div>
        <button type="button" className="agent-edits-suggest__run" onClick={onRun}>
          <Icon name="sparkle" size={12} /> {TEXTS.proposeVocabulary}
        </button>
      </div>
    );
  const ready: VocabularySuggestions | null = suggestion.phase === "ready" ? suggestion.suggestions : null;
  const n = ready ? ready.suggestedTags.length + ready.suggestedEdgeTypes.length : 0;
  const accepted = [...decisions.tags.values(), ...decisions.edgeTypes.values()].filter((v) => v === "accepted").length;
  const card = (kind: SuggestionKind, tempId: string, name: string, description: string | null, uses: string, rationale: string | null) => {
    const noun = kind === "tags" ? "tag" : "link type";
    const decision = decisions[kind].get(tempId);
    if (decision === "declined")
      return (
        <div key={tempId} className="agent-edits-suggest__declined" data-testid="suggestion-card" data-decision="declined">
          {SUGGESTION_TEXTS.declined} <ProposedChip name={name} tempId={tempId} />
          <button type="button" aria-label={`Undo declining ${noun} ${name}`} onClick={() => actions?.decide(kind, tempId, null)}>
            {SUGGESTION_TEXTS.undo}
          </button>
        </div>
      );
    return (
      <div
        key={tempId}
        className={`agent-edits-suggest__card${decision === "accepted" ? " agent-edits-suggest__card--accepted" : ""}`}
        data-testid="suggestion-card"
        data-decision={decision ?? "open"}
      >
        <div className="agent-edits-suggest__card-head">
          <span className="agent-edits-suggest__kind">
            <Icon name="sparkle" size={11} /> {kind === "tags" ? SUGGESTION_TEXTS.newTag : SUGGESTION_TEXTS.newType}
          </span>
          <ProposedChip name={name} tempId={tempId} />
          <span className="suggestion-review__spacer" />
          {decision === "accepted" ? (
            <>
              <span className="suggestion-card__accepted">
                <Icon name="check" size={12} /> {SUGGESTION_TEXTS.accepted}
              </span>
              <button type="button" aria-label={`Undo accepting ${noun} ${name}`} onClick={() => actions?.decide(kind, tempId, null)}>
                {SUGGESTION_TEXTS.undo}
              </button>
            </>
          ) : (
            <>
              <button type="button" aria-label={`Decline ${noun} ${name}`} onClick={() => actions?.decide(kind, tempId, "declined")}>
                {SUGGESTION_TEXTS.decline}
              </button>
              <button type="button" className="suggestion-card__accept" aria-label={`Accept ${noun} ${name}`} onClick={() => actions?.decide(kind, tempId, "accepted")}>
                <Icon name="plus" size={12} /> {SUGGESTION_TEXTS.accept}
              </button>
            </>
          )}
        </div>
        {description && <p className="agent-edits-suggest__text">{description}</p>}
        <p className="agent-edits-suggest__uses">{uses}</p>
        {rationale && <p className="agent-edits-suggest__text">{rationale}</p>}
      </div>
    );
  };
  const endName = (ref: { kind: string; nodeId?: string }) => (ref.kind === "existing" && ref.nodeId ? memoName(ref.nodeId) : "memo");
  return (
    <section className="agent-edits-suggest" data-testid="edit-suggestions">
      <header className="agent-edits-suggest__head">
        <Icon name="sparkle" size={13} />
        <strong>{SUGGESTION_TEXTS.title}</strong>
        {ready && <span className="suggestion-review__count">{n}</span>}
        <span className="suggestion-review__spacer" />
        {n > 0 && (
          <>
            <span className="suggestion-review__accepted">{accepted} accepted</span>
            <button type="button" onClick={actions?.acceptAll}>
              {SUGGESTION_TEXTS.acceptAll}
            </button>
            <button type="button" onClick={actions?.declineAll}>
              {SUGGESTION_TEXTS.declineAll}
            </button>
          </>
        )}
        {suggestion.phase !== "suggesting" && onRun && (
          <button type="button" onClick={onRun}>
            {SUGGESTION_TEXTS.rerun}
          </button>
        )}
      </header>
      {suggestion.phase === "suggesting" && <p className="suggestion-loading__line">{SUGGESTION_TEXTS.looking}</p>}
      {suggestion.phase === "error" && (
        <div className="suggestion-state suggestion-state--error" role="alert">
          <Icon name="alert" size={16} />
          <strong>{suggestion.title}</strong>
          {suggestion.detail && <p>{suggestion.detail}</p>}
          {suggestion.hint && <p className="suggestion-state__hint">{suggestion.hint}</p>}
          {onRun && (
            <button type="button" onClick={onRun}>
              {SUGGESTION_TEXTS.tryAgain}
            </button>
          )}
        </div>
      )}
      {ready && n === 0 && (
        <div className="suggestion-state">
          <strong>{SUGGESTION_TEXTS.fits}</strong>
          <p>
            {suggestOnly
              ? "Every selected memo can be filed with your current tags and link types. No new vocabulary is needed."
              : "No new vocabulary is needed for these memos beyond your current tags and link types."}
          </p>
        </div>
      )}
      {ready &&
        ready.suggestedTags.map((t) =>
          card("tags", t.tempId, t.name, t.description, `Adds to ${plural(t.applyToNodeTempIds.length, "memo")}: ${t.applyToNodeTempIds.map(memoName).join(", ")}`, t.rationale),
        )}
      {ready &&
        ready.suggestedEdgeTypes.map((t) =>
          card(
            "edgeTypes",
            t.tempId,
            t.name,
            t.description,
            `Types ${plural(t.applyToEdges.length, "link")}: ${t.applyToEdges
              .map((pair) => `${endName(pair.fromRef as { kind: string; nodeId?: string })} → ${endName(pair.toRef as { kind: string; nodeId?: string })}`)
              .join("; ")}`,
            t.rationale,
          ),
        )}
    </section>
  );
}
