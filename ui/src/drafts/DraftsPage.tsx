// The Drafts section: one card per queue item, newest first. A finished draft opens into its
// review; approving writes it into the graph and removes the card.

import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { usePort } from "../core/port";
import type { CapturedContext } from "../services/capturedContext";
import { present } from "../kit/captured/presentation";
import { Icon, showToast, StatusBadge, type BadgeTone } from "../kit";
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

function useQueue(queue: DraftQueue): DraftQueueItem[] {
  return useSyncExternalStore(queue.subscribe, queue.snapshot, queue.snapshot);
}

export function DraftsPage() {
  const queue = usePort(draftQueue);
  const items = useQueue(queue);
  const sorted = [...items].sort((a, b) => b.queuedAt - a.queuedAt);
  return (
    <div className="draft-queue" data-testid="drafts-page">
      <h1 className="draft-queue__title">{TEXTS.title}</h1>
      {sorted.length === 0 && <p className="draft-queue__empty">{TEXTS.empty}</p>}
      <div className="draft-queue__cards">
        {sorted.map((item) => (
          <DraftCard key={item.id} item={item} queue={queue} />
        ))}
      </div>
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

function forget(id: string) {
  forgetReviewState(id);
  forgetEditReviewState(id);
  panels.delete(id);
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

function DraftCard({ item, queue }: { item: DraftQueueItem; queue: DraftQueue }) {
  const [expandedState, setExpanded] = useState(false);
  const [saveState, setSaveState] = useState<"idle" | "saving" | "error">("idle");
  const [saveError, setSaveError] = useState("");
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

  const discard = () => {
    forget(item.id);
    queue.removeItem(item.id);
  };

  const approve = async () => {
    setSaveState("saving");
    setSaveError("");
    try {
      if (isEditKind(item)) {
        const editDraft = editedEdits.current?.editDraft ?? item.editDraft!;
        const c = editedEdits.current?.counts ?? editCounts(editDraft);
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
        const chosen = edited.current ?? (await editedDraftForItem(item.id, item.draft!));
        const draft =
          suggestions && accepted.tags.length + accepted.edgeTypes.length > 0
            ? await withAcceptedSuggestions(chosen.draft, suggestions as never, accepted)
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
      setSaveState("error");
      setSaveError(deepestMessage(error));
      setExpanded(true);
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
            {queue.runs && (
              <button type="button" onClick={() => queue.retryItem(item.id)}>
                {TEXTS.retry}
              </button>
            )}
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
                      onRunSuggestions: queue.runs ? () => queue.runVocabularySuggestions(item.id) : undefined,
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
                {item.kind !== "agent" && queue.runs && (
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
}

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
