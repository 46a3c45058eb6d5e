// The Drafts section: one card per queue item, newest first. A finished draft opens into its
// review; approving writes it into the graph and removes the card.
//
// Only the cards near the view are drawn, so a queue of thousands costs a screenful. A card
// that holds state of its own (open, saving, a typed refinement, suggestion decisions) or the
// keyboard focus stays drawn wherever the list is scrolled, so that state is never lost; and
// each card is drawn again only when its own item changes.

import { defaultRangeExtractor, useVirtualizer, type Range } from "@tanstack/react-virtual";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type FocusEvent } from "react";
import { usePort } from "../core/port";
import type { CapturedContext } from "../services/capturedContext";
import { present } from "../kit/captured/presentation";
import { Icon, showToast, StatusBadge, type BadgeTone } from "../kit";
import { createStore, useStore } from "../core/store";
import type { Timings } from "../services/ai/classifierTypes";
import { DraftReview } from "./DraftReview";
import { EditReview, forgetEditReviewState } from "./EditReview";
import { readReviewView, storeReviewView, type ReviewView } from "./reviewView";
import { SuggestionReview } from "./SuggestionReview";
import { acceptedOf, decide, decideAll, noDecisions, type DecisionActions, type Decisions } from "./suggestionDecisions";
import { TimingsSummary } from "./TimingsSummary";
import { editCounts, type EditCounts } from "./editReview";
import { approveDraft, approveEdits, withAcceptedSuggestions } from "./approve";
import { draftQueue, type DraftQueue, type DraftQueueItem } from "../app/draftQueue";
import { editedDraftForItem, forgetReviewState } from "./reviewData";
import type { ReviewCounts } from "./review";
import {
  ageText,
  approveLabel,
  couldNotSave,
  deepestMessage,
  editChangeTotal,
  editSaveLabel,
  editsFromAgent,
  fromAgent,
  plural,
  submittedBy,
  TEXTS,
  toastDetail,
  unsearchableNotice,
} from "./texts";
import type { DraftClassification, EditDraft } from "./types";
import "./drafts.css";

function useQueue(queue: DraftQueue): readonly DraftQueueItem[] {
  return useSyncExternalStore(queue.subscribe, queue.snapshot, queue.snapshot);
}

export function DraftsPage() {
  const queue = usePort(draftQueue);
  const items = useQueue(queue);
  const away = useStore(leaving);
  const sorted = useMemo(
    () => items.filter((item) => !away.has(item.id)).sort((a, b) => b.queuedAt - a.queuedAt),
    [items, away],
  );
  const [scrollArea, setScrollArea] = useState<HTMLDivElement | null>(null);
  return (
    <div className="draft-queue" data-testid="drafts-page" ref={setScrollArea}>
      <h1 className="draft-queue__title">{TEXTS.title}</h1>
      {sorted.length === 0 && <p className="draft-queue__empty">{TEXTS.empty}</p>}
      <DraftCards items={sorted} queue={queue} scrollArea={scrollArea} />
    </div>
  );
}

/** A collapsed card's height; open cards are measured as they are drawn. */
const CARD_ESTIMATE = 50;
const CARD_GAP = 8;

function DraftCards({ items, queue, scrollArea }: { items: readonly DraftQueueItem[]; queue: DraftQueue; scrollArea: HTMLDivElement | null }) {
  const listRef = useRef<HTMLDivElement>(null);
  const indexOf = useMemo(() => new Map(items.map((item, i) => [item.id, i])), [items]);

  // Cards that stay drawn out of view: those with state of their own, and the focused one.
  const [kept, setKept] = useState<ReadonlySet<string>>(() => new Set());
  const keep = useCallback((id: string, on: boolean) => {
    setKept((now) => {
      if (now.has(id) === on) return now;
      const next = new Set(now);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });
  }, []);
  const [focused, setFocused] = useState<string | null>(null);
  const focusedIndex = useRef(-1);

  const rangeExtractor = useCallback(
    (range: Range) => {
      const drawn = new Set(defaultRangeExtractor(range));
      for (const id of kept) {
        const i = indexOf.get(id);
        if (i !== undefined) drawn.add(i);
      }
      // The focused card with its neighbours: Tab and Shift+Tab go on to the cards beside it,
      // and the card taking its place when it leaves is there to take the focus.
      // A focused card that just left still marks its place until the focus has moved on.
      const f = focused === null ? undefined : (indexOf.get(focused) ?? Math.min(focusedIndex.current, range.count - 1));
      if (f !== undefined) for (const i of [f - 1, f, f + 1]) if (i >= 0 && i < range.count) drawn.add(i);
      return [...drawn].sort((a, b) => a - b);
    },
    [kept, focused, indexOf],
  );

  // Where the cards start in the scrolling page (below the title).
  const [scrollMargin, setScrollMargin] = useState(0);
  // Measured after every render on purpose (what sits above the cards can change height with no
  // state of this page changing); it sets the margin only when it moved, so it comes to rest.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- measured after every render on purpose
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list || !scrollArea) return;
    const top = list.getBoundingClientRect().top - scrollArea.getBoundingClientRect().top + scrollArea.scrollTop;
    if (Math.abs(top - scrollMargin) > 0.5) setScrollMargin(top);
  });

  const getScrollElement = useCallback(() => scrollArea, [scrollArea]);
  const getItemKey = useCallback((i: number) => items[i].id, [items]);
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement,
    estimateSize: () => CARD_ESTIMATE,
    getItemKey,
    gap: CARD_GAP,
    overscan: 8,
    scrollMargin,
    rangeExtractor,
  });

  // The focused card left (approved or discarded): the card now in its place takes the focus,
  // so the keyboard keeps its place in the list. Focus the page kept elsewhere stays there.
  useLayoutEffect(() => {
    if (focused === null || indexOf.has(focused)) {
      if (focused !== null) focusedIndex.current = indexOf.get(focused)!;
      return;
    }
    setFocused(null);
    const lost = !document.activeElement || document.activeElement === document.body;
    if (!lost || items.length === 0) return;
    const next = items[Math.min(focusedIndex.current, items.length - 1)];
    const card = listRef.current?.querySelector<HTMLElement>(`[data-item-id="${CSS.escape(next.id)}"]`);
    const target = card?.querySelector<HTMLButtonElement>(".draft-queue-card__header:not(:disabled), .draft-queue-card__collapse") ?? card;
    target?.focus();
  }, [focused, indexOf, items]);

  const onFocus = (e: FocusEvent) => {
    const card = (e.target as HTMLElement).closest<HTMLElement>("[data-item-id]");
    const id = card?.dataset.itemId ?? null;
    if (id !== null && id !== focused) setFocused(id);
  };
  const onBlur = (e: FocusEvent) => {
    // Focus that moves out of the list lets the card go; a card that vanishes under the focus
    // (no next target) is followed by the effect above.
    const next = e.relatedTarget as Node | null;
    if (next && !listRef.current?.contains(next)) setFocused(null);
  };

  return (
    <div
      ref={listRef}
      className="draft-queue__cards"
      style={{ height: virtualizer.getTotalSize() }}
      onFocus={onFocus}
      onBlur={onBlur}
    >
      {virtualizer.getVirtualItems().map((v) => (
        <div
          key={v.key}
          ref={virtualizer.measureElement}
          data-index={v.index}
          className="draft-queue__slot"
          style={{ transform: `translateY(${v.start - scrollMargin}px)` }}
        >
          <DraftCard item={items[v.index]} queue={queue} keep={keep} />
        </div>
      ))}
    </div>
  );
}

const isEditKind = (item: DraftQueueItem) => item.kind === "agent-edits" || item.kind === "reclassify";

function badgeOf(item: DraftQueueItem): { text: string; tone: BadgeTone; processing?: boolean } {
  if (item.kind === "agent") return { text: fromAgent(item.agentName ?? ""), tone: "neutral" };
  if (item.kind === "agent-edits") return { text: editsFromAgent(item.agentName ?? ""), tone: "neutral" };
  switch (item.status) {
    case "pending":
      return { text: TEXTS.queued, tone: "neutral" };
    case "running": {
      let text: string = item.kind === "reclassify" ? (item.suggestOnly ? TEXTS.proposing : TEXTS.reclassifying) : TEXTS.classifying;
      if (item.kind === "folder-import" && item.progress) text += ` (${item.progress.processed}/${item.progress.total})`;
      return { text, tone: "accent", processing: true };
    }
    case "success":
      return { text: TEXTS.ready, tone: "good" };
    default:
      return { text: TEXTS.failed, tone: "bad" };
  }
}

function summaryOf(item: DraftQueueItem): string | null {
  if (item.status !== "success") return null;
  if (item.kind === "reclassify" && item.suggestOnly) {
    const s = item.suggestion?.phase === "ready" ? item.suggestion.suggestions : null;
    const n = s ? s.suggestedTags.length + s.suggestedEdgeTypes.length : 0;
    return n === 0 ? TEXTS.noSuggestions : plural(n, "suggestion");
  }
  if (isEditKind(item)) {
    const d = item.editDraft;
    return `${plural(d?.memoEdits.length ?? 0, "memo")}, ${plural((d?.addLinks.length ?? 0) + (d?.removeLinks.length ?? 0), "link op")}`;
  }
  return `${plural(item.draft?.proposedNodes.length ?? 0, "memo")}, ${plural(item.draft?.proposedEdges.length ?? 0, "link")}`;
}

/** The capture's picture, for a classifier item: the image its context card shows. */
function coverOf(item: DraftQueueItem): string | null {
  if (item.kind !== "classifier" || !item.context) return null;
  try {
    const image = present(item.context as CapturedContext).image;
    return image && /^https?:\/\//i.test(image) ? image : null;
  } catch {
    return null;
  }
}

// Whether an item shows its suggestion panel instead of the full review, kept for the life of
// the page with the draft it was opened on: a replaced draft closes it.
const panels = new Map<string, unknown>();
const panelOpen = (item: DraftQueueItem) => panels.has(item.id) && panels.get(item.id) === (item.draft ?? item.editDraft);

// Cards being approved leave the page at once, while their write runs; the item leaves the
// queue when the write commits. A card whose write failed comes back open, with the error.
const leaving = createStore<ReadonlySet<string>>(new Set());
const failedSaves = new Map<string, string>();

function setLeaving(id: string, on: boolean) {
  leaving.update((now) => {
    const next = new Set(now);
    if (on) next.add(id);
    else next.delete(id);
    return next;
  });
}

function forget(id: string) {
  forgetReviewState(id);
  forgetEditReviewState(id);
  panels.delete(id);
  failedSaves.delete(id);
}

const VIEWS: { view: ReviewView; label: string; icon: "graph" | "list" }[] = [
  { view: "map", label: "Graph", icon: "graph" },
  { view: "list", label: "List", icon: "list" },
];

function ViewSwitch({ view, onChoose }: { view: ReviewView; onChoose(view: ReviewView): void }) {
  return (
    <div className="draft-queue-card__views" role="group" aria-label="Review view">
      {VIEWS.map((v) => (
        <button key={v.view} type="button" className="draft-queue-card__view" aria-pressed={view === v.view} onClick={() => onChoose(v.view)}>
          <Icon name={v.icon} size={12} /> {v.label}
        </button>
      ))}
    </div>
  );
}

interface DraftCardProps {
  item: DraftQueueItem;
  queue: DraftQueue;
  /** Asks the list to keep this card drawn while it holds state of its own. */
  keep(id: string, on: boolean): void;
}

/** Drawn again only when its own item changes, not when another card comes or goes. */
const DraftCard = memo(function DraftCard({ item, queue, keep }: DraftCardProps) {
  const [expandedState, setExpanded] = useState(() => failedSaves.has(item.id));
  const [saveState, setSaveState] = useState<"idle" | "saving" | "error">(() => (failedSaves.has(item.id) ? "error" : "idle"));
  const [saveError, setSaveError] = useState(() => failedSaves.get(item.id) ?? "");
  const [refine, setRefine] = useState("");
  const edited = useRef<{ draft: DraftClassification; counts: ReviewCounts } | null>(null);
  const editedEdits = useRef<{ editDraft: EditDraft; counts: EditCounts } | null>(null);
  const [counts, setCounts] = useState<ReviewCounts | null>(null);
  const [edits, setEdits] = useState<EditCounts | null>(null);
  const [view, setView] = useState<ReviewView>(readReviewView);
  const [decisions, setDecisions] = useState<Decisions>(noDecisions);
  const [, redraw] = useState(0);
  const suggestions = item.suggestion?.phase === "ready" ? item.suggestion.suggestions : null;

  useEffect(() => {
    setDecisions(noDecisions());
  }, [suggestions]);

  const suggestionsOpen = panelOpen(item);
  const setPanel = (open: boolean) => {
    if (open) panels.set(item.id, item.draft ?? item.editDraft);
    else panels.delete(item.id);
    redraw((n) => n + 1);
  };
  const chooseView = (next: ReviewView) => {
    storeReviewView(next);
    setView(next);
    setPanel(false);
  };
  const runSuggestions = () => {
    setPanel(true);
    queue.runVocabularySuggestions(item.id);
  };
  const decisionActions: DecisionActions = {
    decide: (kind, tempId, value) => setDecisions((d) => decide(d, kind, tempId, value)),
    acceptAll: () => suggestions && setDecisions(decideAll(suggestions, "accepted")),
    declineAll: () => suggestions && setDecisions(decideAll(suggestions, "declined")),
  };
  const accepted = suggestions ? acceptedOf(decisions) : { tags: [], edgeTypes: [] };

  useEffect(() => {
    edited.current = null;
    editedEdits.current = null;
    setCounts(null);
    setEdits(null);
  }, [item.draft, item.editDraft]);

  const success = item.status === "success";
  // A card being refined runs again: it shows its running state, and its review once done.
  const expanded = expandedState && success;
  const badge = badgeOf(item);
  const summary = summaryOf(item);
  const age = ageText(item.queuedAt, Date.now());
  const saving = saveState === "saving";
  const suggestOnly = item.kind === "reclassify" && item.suggestOnly;

  const ownState = expandedState || saveState !== "idle" || refine !== "" || decisions.tags.size + decisions.edgeTypes.size > 0;
  useEffect(() => {
    if (!ownState) return;
    keep(item.id, true);
    return () => keep(item.id, false);
  }, [ownState, item.id, keep]);

  const discard = () => {
    forget(item.id);
    queue.removeItem(item.id);
  };

  const approve = async () => {
    setSaveState("saving");
    setSaveError("");
    failedSaves.delete(item.id);
    // What the review shows now is what is written, whatever happens to the card meanwhile.
    const editedNow = editedEdits.current;
    const chosenNow = edited.current;
    const acceptedNow = accepted;
    setLeaving(item.id, true);
    try {
      if (isEditKind(item)) {
        const editDraft = editedNow?.editDraft ?? item.editDraft!;
        const c = editedNow?.counts ?? editCounts(editDraft);
        const result = await approveEdits(queue, item.id, editDraft);
        showToast({
          title: TEXTS.editsSaved,
          detail: toastDetail([
            [editChangeTotal(c), "change"],
            [result.createdTagIds.length, "new tag"],
            [result.createdEdgeTypeIds.length, "new link type"],
          ]),
        });
      } else {
        const chosen = chosenNow ?? (await editedDraftForItem(item.id, item.draft!));
        const draft =
          suggestions && acceptedNow.tags.length + acceptedNow.edgeTypes.length > 0
            ? await withAcceptedSuggestions(chosen.draft, suggestions as never, acceptedNow)
            : chosen.draft;
        const result = await approveDraft(queue, item.id, draft, coverOf(item));
        const c = chosen.counts;
        showToast({
          title: TEXTS.savedToGraph,
          detail: toastDetail([
            [c.newMemos, "memo"],
            // The links as written: those an accepted link type added are not in the review's count.
            [result.createdEdgeIds.length, "link"],
            [c.tagAdditions, "tag"],
            [c.updatedMemos, "memo update"],
            [result.createdTagIds.length, "new tag"],
            [result.createdEdgeTypeIds.length, "new link type"],
          ]),
        });
      }
      forget(item.id);
    } catch (error) {
      console.error("[draftQueue] save failed", error);
      // The card comes back open with the error (drawn anew: it left the page meanwhile).
      failedSaves.set(item.id, deepestMessage(error));
      setSaveState("error");
      setSaveError(deepestMessage(error));
      setExpanded(true);
    } finally {
      setLeaving(item.id, false);
    }
  };

  const modifiers = `draft-queue-card--${item.status} draft-queue-card--${item.kind}`;
  // Who submitted an agent's item, with the note it gave about where the proposal came from.
  const agentSource = (
    <div className="draft-queue-card__agent" data-testid="draft-agent-source">
      <span>{submittedBy(item.agentName ?? "")}</span>
      {item.sourceNote && <p>{item.sourceNote}</p>}
    </div>
  );
  return (
    <article className={`draft-queue-card ${modifiers}`} data-testid="draft-card" data-item-id={item.id}>
      {!expanded ? (
        <div className="draft-queue-card__head">
          <button
            type="button"
            className="draft-queue-card__header"
            disabled={!success}
            onClick={() => setExpanded(true)}
            aria-expanded={false}
          >
            <StatusBadge tone={badge.tone} processing={badge.processing} glow={false}>
              {badge.text}
            </StatusBadge>
            <span className="draft-queue-card__label">{item.label}</span>
            {summary && <span className="draft-queue-card__summary">{summary}</span>}
            <span className="draft-queue-card__age">{age}</span>
            {success && <span className="draft-queue-card__chevron">▸</span>}
          </button>
          {success && (
            <span className="draft-queue-card__quick">
              <button type="button" className="draft-queue-card__quick-button" aria-label={TEXTS.discardDraft} title={TEXTS.discardTip} onClick={discard}>
                <Icon name="x" size={14} />
              </button>
              {item.kind !== "agent-edits" && !suggestOnly && (
                <button
                  type="button"
                  className="draft-queue-card__quick-button draft-queue-card__quick-button--approve"
                  aria-label={TEXTS.approveDraft}
                  title={TEXTS.approveTip}
                  disabled={saving}
                  onClick={approve}
                >
                  <Icon name="check" size={14} />
                </button>
              )}
            </span>
          )}
        </div>
      ) : (
        <div className="draft-queue-card__top">
          <button type="button" className="draft-queue-card__collapse" onClick={() => setExpanded(false)} aria-expanded={true}>
            <span className="draft-queue-card__dot" aria-hidden="true" />
            <span className="draft-queue-card__label">{item.label}</span>
            <span className="draft-queue-card__chevron">▾</span>
          </button>
          {item.timings != null && <TimingsSummary modelId={item.classifierModelId ?? ""} timings={item.timings as Timings} />}
          {item.draft && !isEditKind(item) && <ViewSwitch view={view} onChoose={chooseView} />}
        </div>
      )}

      {!expanded && item.status === "running" && (item.kind === "classifier" || item.kind === "reclassify") && (item.activity?.length ?? 0) > 0 && (
        <ul className="draft-queue-card__activity">
          {item.activity!.map((line, i) => (
            <li key={i}>{line}</li>
          ))}
        </ul>
      )}

      {!expanded && item.status === "error" && item.kind !== "agent" && item.kind !== "agent-edits" && (
        <div className="draft-queue-card__error" role="alert">
          <strong>{item.title}</strong>
          {item.detail && <p>{item.detail}</p>}
          {item.hint && <p className="draft-queue-card__hint">{item.hint}</p>}
          <div className="draft-queue-card__error-actions">
            <button type="button" onClick={discard}>
              {TEXTS.dismiss}
            </button>
            <button type="button" onClick={() => queue.retryItem(item.id)}>
              {TEXTS.retry}
            </button>
          </div>
        </div>
      )}

      {expanded && success && (
        <div className="draft-queue-card__body">
          {isEditKind(item) && item.editDraft ? (
            <>
              {item.kind === "agent-edits" && agentSource}
              <EditReview
                itemId={item.id}
                editDraft={item.editDraft}
                onEditedDraftChange={(editDraft, c) => {
                  editedEdits.current = { editDraft, counts: c };
                  setEdits(c);
                }}
                {...(item.kind === "reclassify"
                  ? {
                      suggestion: item.suggestion,
                      onRunSuggestions: () => queue.runVocabularySuggestions(item.id),
                      suggestOnly: !!item.suggestOnly,
                      decisions,
                      decisionActions,
                    }
                  : {})}
              />
              <div className="review-dock__decision">
                {saveState === "error" && <span className="review-dock__error">{couldNotSave(saveError)}</span>}
                <button type="button" className="review-dock__discard" onClick={discard}>
                  {TEXTS.discard}
                </button>
                {(() => {
                  const { label, enabled } = editSaveLabel(edits, saving);
                  return (
                    <button type="button" className="review-dock__approve" disabled={!enabled} onClick={approve}>
                      {label}
                    </button>
                  );
                })()}
              </div>
            </>
          ) : item.draft ? (
            <>
              {item.kind === "agent" && agentSource}
              {item.kind === "classifier" && (item.unsearchableMemoCount ?? 0) > 0 && (
                <p className="draft-queue-card__notice">{unsearchableNotice(item.unsearchableMemoCount!)}</p>
              )}
              <DraftReview
                itemId={item.id}
                draft={item.draft}
                captured={age}
                coverImageUrl={coverOf(item)}
                view={view}
                collapsed={suggestionsOpen ? { hint: "Showing vocabulary suggestions", onExpand: () => setPanel(false) } : null}
                onEditedDraftChange={(draft, c) => {
                  edited.current = { draft, counts: c };
                  setCounts(c);
                }}
              />
              {item.kind !== "agent" && item.suggestion && (
                <SuggestionReview
                  suggestion={item.suggestion}
                  open={suggestionsOpen}
                  draft={item.draft}
                  decisions={decisions}
                  actions={decisionActions}
                  onOpen={() => setPanel(true)}
                  onCollapse={() => setPanel(false)}
                  onRun={runSuggestions}
                />
              )}
              <div className="review-dock" data-testid="review-dock">
                {item.kind !== "agent" && (
                  <div className="review-dock__ai">
                    {item.kind === "classifier" && (
                    <label className="review-dock__refine">
                      <span className="review-dock__sr">{TEXTS.refineLabel}</span>
                      <input
                        aria-label={TEXTS.refineLabel}
                        placeholder={TEXTS.refinePlaceholder}
                        value={refine}
                        onChange={(e) => setRefine(e.target.value)}
                        onKeyDown={(e) => {
                          if (e.key !== "Enter" || !refine.trim()) return;
                          const note = refine.trim();
                          setRefine("");
                          queue.refineItem(item.id, note);
                        }}
                      />
                      <span className="review-dock__enter" aria-hidden="true">
                        ⏎
                      </span>
                    </label>
                    )}
                    {!item.suggestion && <VocabularyPrompt flagged={!!item.draft.vocabularyGapLikely} onRun={runSuggestions} />}
                  </div>
                )}
                <div className="review-dock__decision">
                  <span className="review-dock__note">{accepted.tags.length + accepted.edgeTypes.length > 0 ? TEXTS.noteVocabulary : TEXTS.noteWrites}</span>
                  {saveState === "error" && <span className="review-dock__error">{couldNotSave(saveError)}</span>}
                  <button type="button" className="review-dock__discard" onClick={discard}>
                    {TEXTS.discard}
                  </button>
                  {(() => {
                    const { label, enabled } = approveLabel(counts, { tags: accepted.tags.length, edgeTypes: accepted.edgeTypes.length }, saving);
                    return (
                      <button type="button" className="review-dock__approve" disabled={!enabled} onClick={approve}>
                        {enabled && <Icon name="check" size={14} />} {label}
                      </button>
                    );
                  })()}
                </div>
              </div>
            </>
          ) : null}
        </div>
      )}
    </article>
  );
});

function VocabularyPrompt({ flagged, onRun }: { flagged: boolean; onRun(): void }) {
  return (
    <div className={`review-dock__vocabulary${flagged ? " review-dock__vocabulary--flagged" : ""}`}>
      <span className="review-dock__vocabulary-text">
        <strong>{flagged ? TEXTS.gapHeadline : TEXTS.fitHeadline}</strong>
        <span>{flagged ? TEXTS.gapLine : TEXTS.fitLine}</span>
      </span>
      <button type="button" className="review-dock__vocabulary-button" onClick={onRun}>
        {flagged ? <span className="review-dock__vocabulary-dot" aria-hidden="true" /> : <Icon name="sparkle" size={12} />}
        {TEXTS.proposeVocabulary}
      </button>
    </div>
  );
}
