// The user's decisions on suggested vocabulary: per suggestion "accepted" or "declined", one
// map for tags and one for link types. Absent means undecided.

import type { VocabularySuggestions } from "../app/draftQueue";

export type Decision = "accepted" | "declined";
export type SuggestionKind = "tags" | "edgeTypes";

export interface Decisions {
  tags: ReadonlyMap<string, Decision>;
  edgeTypes: ReadonlyMap<string, Decision>;
}

export const noDecisions = (): Decisions => ({ tags: new Map(), edgeTypes: new Map() });

export function decide(d: Decisions, kind: SuggestionKind, tempId: string, value: Decision | null): Decisions {
  const next = new Map(d[kind]);
  if (value === null) next.delete(tempId);
  else next.set(tempId, value);
  return { ...d, [kind]: next };
}

/** Every suggestion of the pass marked the same way. */
export function decideAll(s: VocabularySuggestions, value: Decision): Decisions {
  return {
    tags: new Map(s.suggestedTags.map((t) => [t.tempId, value])),
    edgeTypes: new Map(s.suggestedEdgeTypes.map((t) => [t.tempId, value])),
  };
}

export function acceptedOf(d: Decisions): { tags: string[]; edgeTypes: string[] } {
  const pick = (m: ReadonlyMap<string, Decision>) => [...m].filter(([, v]) => v === "accepted").map(([k]) => k);
  return { tags: pick(d.tags), edgeTypes: pick(d.edgeTypes) };
}

export interface DecisionActions {
  decide(kind: SuggestionKind, tempId: string, value: Decision | null): void;
  acceptAll(): void;
  declineAll(): void;
}
