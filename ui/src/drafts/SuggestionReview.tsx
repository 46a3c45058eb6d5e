// The suggested vocabulary of a classification draft: new tags and link types, each with where
// it would apply and why, accepted or declined one by one or all at once. Accepted ones are
// applied to the draft only when the card is approved.

import { useState, type CSSProperties, type ReactNode } from "react";
import { Icon, useLiveEffect } from "../kit";
import type { IconName } from "../kit/icons";
import { getNode, memoIconFor } from "../services/node.service";
import { paletteColorFor } from "../services/palette";
import type { SuggestedEdgeType, SuggestedTag, SuggestionState } from "../app/draftQueue";
import { NEUTRAL } from "./reviewParts";
import type { DecisionActions, Decisions, SuggestionKind } from "./suggestionDecisions";
import { plural } from "./texts";
import type { DraftClassification, NodeRef } from "./types";

export const SUGGESTION_TEXTS = {
  title: "Suggested vocabulary",
  generating: "Generating suggestions…",
  failedSummary: "Couldn't generate suggestions",
  noneNeeded: "No new vocabulary needed",
  tapToExpand: "tap to expand",
  acceptAll: "Accept all",
  declineAll: "Decline all",
  rerun: "Re-run",
  collapse: "Collapse suggestions, back to review",
  looking: "Looking for tags and link types the current vocabulary is missing…",
  unchanged: "Your draft is unchanged, so you can review and approve it as is, or try again.",
  tryAgain: "Try again",
  fits: "The existing vocabulary already fits",
  fitsDetail: "Every memo and link could be filed with your current tags and link types. No new vocabulary is needed for this draft.",
  back: "Back to review",
  newTags: "New tags",
  newTypes: "New link types",
  newTag: "New tag",
  newType: "New link type",
  decline: "Decline",
  accept: "Accept",
  accepted: "Accepted",
  declined: "Declined",
  undo: "Undo",
} as const;

const TAG_MEMOS_SHOWN = 4;
const TYPE_PAIRS_SHOWN = 2;

const countOf = (s: SuggestionState | undefined) => (s?.phase === "ready" ? s.suggestions.suggestedTags.length + s.suggestions.suggestedEdgeTypes.length : 0);

export interface SuggestionReviewProps {
  suggestion: SuggestionState;
  open: boolean;
  draft: DraftClassification;
  decisions: Decisions;
  actions: DecisionActions;
  onOpen(): void;
  onCollapse(): void;
  onRun(): void;
}

export function SuggestionReview(p: SuggestionReviewProps) {
  const { suggestion } = p;
  const n = countOf(suggestion);
  if (!p.open) {
    const summary =
      suggestion.phase === "suggesting"
        ? SUGGESTION_TEXTS.generating
        : suggestion.phase === "error"
          ? SUGGESTION_TEXTS.failedSummary
          : n === 0
            ? SUGGESTION_TEXTS.noneNeeded
            : plural(n, "suggestion");
    return (
      <button type="button" className="suggestion-bar" data-testid="suggestion-bar" onClick={p.onOpen}>
        <Icon name="sparkle" size={14} />
        <strong>{SUGGESTION_TEXTS.title}</strong>
        <span className="suggestion-bar__summary">{summary}</span>
        <span className="suggestion-bar__hint">{SUGGESTION_TEXTS.tapToExpand}</span>
        <span className="suggestion-bar__chevron">▸</span>
      </button>
    );
  }
  const accepted =
    [...p.decisions.tags.values(), ...p.decisions.edgeTypes.values()].filter((v) => v === "accepted").length;
  return (
    <section className="suggestion-review" data-testid="suggestion-review">
      <header className="suggestion-review__head">
        <Icon name="sparkle" size={14} />
        <strong>{SUGGESTION_TEXTS.title}</strong>
        {suggestion.phase === "ready" && <span className="suggestion-review__count">{n}</span>}
        <span className="suggestion-review__spacer" />
        {n > 0 && (
          <>
            <span className="suggestion-review__accepted">{accepted} accepted</span>
            <button type="button" className="suggestion-review__action" onClick={p.actions.acceptAll}>
              {SUGGESTION_TEXTS.acceptAll}
            </button>
            <button type="button" className="suggestion-review__action" onClick={p.actions.declineAll}>
              {SUGGESTION_TEXTS.declineAll}
            </button>
          </>
        )}
        {suggestion.phase !== "suggesting" && (
          <button type="button" className="suggestion-review__action" onClick={p.onRun}>
            {SUGGESTION_TEXTS.rerun}
          </button>
        )}
        <button type="button" className="suggestion-review__collapse" aria-label={SUGGESTION_TEXTS.collapse} title={SUGGESTION_TEXTS.collapse} onClick={p.onCollapse}>
          ▾
        </button>
      </header>
      {suggestion.phase === "suggesting" && (
        <div className="suggestion-loading">
          <p className="suggestion-loading__line">{SUGGESTION_TEXTS.looking}</p>
          {[0.6, 0.44, 0.28].map((opacity) => (
            <div key={opacity} className="suggestion-loading__card" style={{ opacity }} />
          ))}
        </div>
      )}
      {suggestion.phase === "error" && (
        <div className="suggestion-state suggestion-state--error" role="alert">
          <Icon name="alert" size={18} />
          <strong>{suggestion.title}</strong>
          {suggestion.detail && <p>{suggestion.detail}</p>}
          <p className="suggestion-state__hint">{suggestion.hint || SUGGESTION_TEXTS.unchanged}</p>
          <button type="button" className="suggestion-review__action" onClick={p.onRun}>
            {SUGGESTION_TEXTS.tryAgain}
          </button>
        </div>
      )}
      {suggestion.phase === "ready" && n === 0 && (
        <div className="suggestion-state">
          <Icon name="check" size={18} />
          <strong>{SUGGESTION_TEXTS.fits}</strong>
          <p>{SUGGESTION_TEXTS.fitsDetail}</p>
          <button type="button" className="suggestion-state__link" onClick={p.onCollapse}>
            {SUGGESTION_TEXTS.back}
          </button>
        </div>
      )}
      {suggestion.phase === "ready" && n > 0 && <Results {...p} tags={suggestion.suggestions.suggestedTags} types={suggestion.suggestions.suggestedEdgeTypes} />}
    </section>
  );
}

function Results(p: SuggestionReviewProps & { tags: SuggestedTag[]; types: SuggestedEdgeType[] }) {
  const names = useExistingNames(p.types);
  return (
    <div className="suggestion-results">
      {p.tags.length > 0 && (
        <div className="suggestion-results__group">
          <h5>
            {SUGGESTION_TEXTS.newTags} <span>{p.tags.length}</span>
          </h5>
          {p.tags.map((t) => (
            <SuggestionCard key={t.tempId} kind="tags" tempId={t.tempId} name={t.name} {...p}>
              <TagUses tag={t} draft={p.draft} />
            </SuggestionCard>
          ))}
        </div>
      )}
      {p.types.length > 0 && (
        <div className="suggestion-results__group">
          <h5>
            {SUGGESTION_TEXTS.newTypes} <span>{p.types.length}</span>
          </h5>
          {p.types.map((t) => (
            <SuggestionCard key={t.tempId} kind="edgeTypes" tempId={t.tempId} name={t.name} {...p}>
              <TypeUses type={t} draft={p.draft} names={names} />
            </SuggestionCard>
          ))}
        </div>
      )}
      <div className="suggestion-results__fade" aria-hidden="true" />
    </div>
  );
}

function SuggestionCard({
  kind,
  tempId,
  name,
  decisions,
  actions,
  tags,
  types,
  children,
}: SuggestionReviewProps & { kind: SuggestionKind; tempId: string; name: string; tags: SuggestedTag[]; types: SuggestedEdgeType[]; children: ReactNode }) {
  const decision = decisions[kind].get(tempId);
  const noun = kind === "tags" ? "tag" : "link type";
  const suggestion = kind === "tags" ? tags.find((t) => t.tempId === tempId) : types.find((t) => t.tempId === tempId);
  const chip = <ProposedChip name={name} tempId={tempId} />;
  if (decision === "declined")
    return (
      <div className="suggestion-declined" data-testid="suggestion-card" data-decision="declined">
        <Icon name="x" size={12} />
        <span>{SUGGESTION_TEXTS.declined}</span>
        {chip}
        <button type="button" className="suggestion-card__undo" aria-label={`Undo declining ${noun} ${name}`} onClick={() => actions.decide(kind, tempId, null)}>
          {SUGGESTION_TEXTS.undo}
        </button>
      </div>
    );
  const isAccepted = decision === "accepted";
  return (
    <div className={`suggestion-card${isAccepted ? " suggestion-card--accepted" : ""}`} data-testid="suggestion-card" data-decision={decision ?? "open"}>
      <div className="suggestion-card__head">
        <span className="suggestion-card__kind">
          <Icon name="sparkle" size={11} /> {kind === "tags" ? SUGGESTION_TEXTS.newTag : SUGGESTION_TEXTS.newType}
        </span>
        {chip}
        <span className="suggestion-review__spacer" />
        {isAccepted ? (
          <>
            <span className="suggestion-card__accepted">
              <Icon name="check" size={12} /> {SUGGESTION_TEXTS.accepted}
            </span>
            <button type="button" className="suggestion-card__undo" aria-label={`Undo accepting ${noun} ${name}`} onClick={() => actions.decide(kind, tempId, null)}>
              {SUGGESTION_TEXTS.undo}
            </button>
          </>
        ) : (
          <>
            <button type="button" className="suggestion-card__decline" aria-label={`Decline ${noun} ${name}`} onClick={() => actions.decide(kind, tempId, "declined")}>
              {SUGGESTION_TEXTS.decline}
            </button>
            <button type="button" className="suggestion-card__accept" aria-label={`Accept ${noun} ${name}`} onClick={() => actions.decide(kind, tempId, "accepted")}>
              <Icon name="plus" size={12} /> {SUGGESTION_TEXTS.accept}
            </button>
          </>
        )}
      </div>
      {suggestion?.description && <p className="suggestion-card__description">{suggestion.description}</p>}
      {children}
      {suggestion?.rationale && (
        <p className="suggestion-card__rationale">
          <Icon name="sparkle" size={11} /> {suggestion.rationale}
        </p>
      )}
    </div>
  );
}

export function ProposedChip({ name, tempId }: { name: string; tempId: string }) {
  return (
    <span className="proposed-chip" style={{ "--chip-color": paletteColorFor(tempId) } as CSSProperties}>
      {name}
    </span>
  );
}

function MemoChip({ name, url, location }: { name: string; url: string | null; location: string | null }) {
  const icon = memoIconFor({ url, locationLabel: location }) as IconName;
  return (
    <span className="memo-chip">
      <span className="memo-chip__avatar" style={{ "--avatar-color": NEUTRAL } as CSSProperties}>
        <Icon name={icon} size={10} />
      </span>
      {name}
    </span>
  );
}

function TagUses({ tag, draft }: { tag: SuggestedTag; draft: DraftClassification }) {
  const [all, setAll] = useState(false);
  const memos = tag.applyToNodeTempIds.map((id) => draft.proposedNodes.find((n) => n.tempId === id)).filter((m) => m !== undefined);
  const shown = all ? memos : memos.slice(0, TAG_MEMOS_SHOWN);
  return (
    <div className="applies-to">
      <span className="applies-to__label">Adds to {plural(memos.length, "memo")}</span>
      {shown.map((m) => (
        <MemoChip key={m.tempId} name={m.name} url={m.url} location={m.location?.label ?? null} />
      ))}
      {memos.length > shown.length && (
        <button type="button" className="applies-to__more" onClick={() => setAll(true)}>
          +{memos.length - shown.length} more
        </button>
      )}
    </div>
  );
}

/** Names of the existing memos that suggested link types join, read once. */
function useExistingNames(types: readonly SuggestedEdgeType[]): ReadonlyMap<string, string | null> {
  const [names, setNames] = useState<ReadonlyMap<string, string | null>>(new Map());
  useLiveEffect((live) => {
    const ids = new Set<string>();
    for (const t of types) for (const pair of t.applyToEdges) for (const ref of [pair.fromRef, pair.toRef] as NodeRef[]) if (ref?.kind === "existing") ids.add(ref.nodeId);
    Promise.all(
      [...ids].map(async (id) => {
        try {
          return [id, (await getNode(id))?.name ?? null] as const;
        } catch {
          return [id, null] as const;
        }
      }),
    ).then((pairs) => live() && setNames(new Map(pairs)));
  }, [types]);
  return names;
}

function TypeUses({ type, draft, names }: { type: SuggestedEdgeType; draft: DraftClassification; names: ReadonlyMap<string, string | null> }) {
  const [all, setAll] = useState(false);
  const shown = all ? type.applyToEdges : type.applyToEdges.slice(0, TYPE_PAIRS_SHOWN);
  const end = (ref: NodeRef) => {
    if (ref?.kind === "temp") {
      const memo = draft.proposedNodes.find((n) => n.tempId === ref.tempId);
      if (memo) return <MemoChip name={memo.name} url={memo.url} location={memo.location?.label ?? null} />;
      return <span className="applies-to__existing">Existing memo</span>;
    }
    return <span className="applies-to__existing">{(ref && names.get(ref.nodeId)) || "Existing memo"}</span>;
  };
  const rest = type.applyToEdges.length - shown.length;
  return (
    <div className="applies-to applies-to--pairs">
      <span className="applies-to__label">Types {plural(type.applyToEdges.length, "pair")}</span>
      {shown.map((pair, i) => (
        <div key={i} className="applies-to__pair">
          {end(pair.fromRef as NodeRef)} → {end(pair.toRef as NodeRef)}
        </div>
      ))}
      {rest > 0 && (
        <button type="button" className="applies-to__more" onClick={() => setAll(true)}>
          +{rest} more pair{rest === 1 ? "" : "s"}
        </button>
      )}
    </div>
  );
}
