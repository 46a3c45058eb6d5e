// What the two vocabulary-suggestion passes read, and the answer shape they are given.

import type { CapturedContext } from "../../services/capturedContext";
import type { EdgeTypeRecord, TagRecord } from "../../db/schema";
import type { Implication } from "../../services/impliedTag.service";
import { closed, nullable, str } from "../../services/ai/classifierSchema";
import { contextJson, edgeTypePoolLines, tagPoolLines } from "../classifier/classifierPrompts";
import type { DraftClassification, NodeRef } from "../../services/ai/classifierTypes";
import type { JsonSchema } from "../../services/ai/types";

const SHARED_RULES = `Be sparing: suggesting is the exception, and empty arrays are often the right answer. A few well-chosen suggestions beat many marginal ones.

Every suggestion must follow the rules of the user's vocabulary: tags are unambiguous kinds of thing and may imply other tags; link types are evergreen, directional (subject→object) and relational. Every suggestion must also clear a reusability bar:
1. Nothing existing fits, even under another name. No near-synonyms of an existing tag or link type.
2. The relation, not the kind of thing, lives in a link type. When the specificity is about what the connected thing is, keep the link type generic and tag the connected memo: not "uses ingredient", but the generic "contains" with the target tagged "ingredient". Suggest a new link type only when the meaning lies in the relation itself, as in "adapted from".
3. As general as still useful: it should recur across unrelated future captures, but never be so general that it carries no meaning ("related to", "thing").
4. Match the granularity of the user's existing pools.`;

export const DRAFT_SUGGESTION_SYSTEM_PROMPT = `You extend the user's vocabulary in Quenlow. You are given a draft that another step built using only the existing tags and link types, together with the full pools. Your single job is to propose new tags and link types where the pools could not file the draft well. You output one VocabularySuggestions object; each suggestion carries the exact places it applies to, so the user can accept it without a new classification.

${SHARED_RULES}

How to apply suggestions:
- A suggested tag lists applyToNodeTempIds (the tempIds of draft memos it applies to) and impliesTagIds (existing tag ids, or other suggested tags' tempIds; for example a new "chef" implying the existing "person").
- A suggested link type lists applyToEdges: subject→object pairs over the draft's memos ({ "kind": "temp", "tempId": … }) and existing nodes ({ "kind": "existing", "nodeId": … }). When the draft already links a pair with a substitute type, accepting retypes that link; otherwise it adds one.
- Give each suggestion a short rationale for the user's review.`;

export const EDIT_SUGGESTION_SYSTEM_PROMPT = `You extend the user's vocabulary in Quenlow. You are given a set of existing memos, with the tags and links they will carry after any other proposed edits are applied, together with the full pools. Your single job is to propose new tags and link types where the pools could not file these memos well. You output one VocabularySuggestions object; each suggestion carries the exact places it applies to, so the user can accept it without a new classification.

${SHARED_RULES}

How to apply suggestions:
- A suggested tag lists applyToNodeTempIds: the ids of the memos shown, verbatim. Its impliesTagIds name existing tag ids, or other suggested tags' tempIds (for example a new "chef" implying the existing "person").
- A suggested link type lists applyToEdges: subject→object pairs over the memos, each end written { "kind": "existing", "nodeId": "<memo id>" }. When the memos already link a pair with a substitute type, accepting retypes that link; otherwise it adds one.
- Give each suggestion a short rationale for the user's review. A rationale names memos by name, never by id.`;

function pools(tags: readonly TagRecord[], edgeTypes: readonly EdgeTypeRecord[], implications: readonly Implication[]): string {
  return [
    "# Existing tag pool",
    tagPoolLines(tags, implications),
    "",
    "# Existing link-type pool",
    edgeTypePoolLines(edgeTypes, "(no link-types defined yet)"),
    "",
  ].join("\n");
}

export interface DraftSuggestionPromptInput {
  draft: DraftClassification;
  context?: CapturedContext;
  tags: readonly TagRecord[];
  edgeTypes: readonly EdgeTypeRecord[];
  implications: readonly Implication[];
}

export function draftSuggestionUserPrompt(input: DraftSuggestionPromptInput): string {
  const { draft } = input;
  const tagNames = new Map(input.tags.map((t) => [t.id, t.name]));
  const typeNames = new Map(input.edgeTypes.map((t) => [t.id, t.name]));
  const lines = [pools(input.tags, input.edgeTypes, input.implications), "# The draft (built from the existing pools above)", "Memos:"];
  if (draft.proposedNodes.length === 0) lines.push("(no memos)");
  for (const memo of draft.proposedNodes) {
    const tags = memo.proposedTagIds.map((id) => tagNames.get(id) ?? id);
    lines.push(`- tempId: ${memo.tempId} | name: "${memo.name}"${memo.isPrimary ? " [primary]" : ""} | tags: ${tags.length ? tags.join(", ") : "(none)"}`);
  }
  const end = (ref: NodeRef) => (ref.kind === "temp" ? ref.tempId : `existing:${ref.nodeId}`);
  lines.push("Links:");
  if (draft.proposedEdges.length === 0) lines.push("(no links)");
  for (const link of draft.proposedEdges)
    lines.push(`- ${end(link.fromRef)} -[${typeNames.get(link.edgeTypeId) ?? link.edgeTypeId}]→ ${end(link.toRef)}`);
  if (input.context) lines.push("", "# Capture (for grounding)", "Grabbed context (JSON):", contextJson(input.context));
  lines.push("", "Propose new vocabulary now, following the rules. If the existing pools already file this draft well, return empty arrays.");
  return lines.join("\n");
}

/** A memo with the tags and links it will carry once its pending edits apply. */
export interface MemoAfterEdits {
  memoId: string;
  name: string;
  note: string | null;
  tagNames: string[];
  links: { typeName: string; otherName: string }[];
}

export interface EditSuggestionPromptInput {
  memos: readonly MemoAfterEdits[];
  tags: readonly TagRecord[];
  edgeTypes: readonly EdgeTypeRecord[];
  implications: readonly Implication[];
}

export function editSuggestionUserPrompt(input: EditSuggestionPromptInput): string {
  const lines = [pools(input.tags, input.edgeTypes, input.implications), "# The selected memos (with the tags and links they will carry)"];
  for (const memo of input.memos) {
    const tags = memo.tagNames.length ? `tags: ${memo.tagNames.join(", ")}` : "tags: (none)";
    const links = memo.links.length ? `links: ${memo.links.map((l) => `-[${l.typeName}]→ "${l.otherName}"`).join("; ")}` : "links: (none)";
    let line = `- id: ${memo.memoId} | name: "${memo.name}" | ${tags} | ${links}`;
    if (memo.note) line += `\n  note: ${memo.note.slice(0, 400)}`;
    lines.push(line);
  }
  lines.push("", "Propose new vocabulary now, following the rules. If the existing pools already file these memos well, return empty arrays.");
  return lines.join("\n");
}

// ---------------------------------------------------------------------------------------------

const NODE_REF: JsonSchema = {
  oneOf: [
    closed({ kind: { type: "string", enum: ["temp"] }, tempId: str(undefined, 1) }),
    closed({ kind: { type: "string", enum: ["existing"] }, nodeId: str(undefined, 1) }),
  ],
};

export const SUGGESTIONS_RESPONSE_SCHEMA: JsonSchema = closed({
  suggestedTags: {
    type: "array",
    items: closed({
      tempId: str("Opaque, unique within this response. Used by other suggestions to imply this tag.", 1),
      name: str('The new tag: a kind of thing, e.g. "ingredient".', 1),
      description: nullable(str(), "Optional short clarifying description."),
      impliesTagIds: { type: "array", items: str("An existing tag id, or another suggested tag's tempId.", 1) },
      applyToNodeTempIds: { type: "array", items: str("A memo this tag applies to.", 1) },
      rationale: nullable(str(), "One or two sentences for the user."),
    }),
  },
  suggestedEdgeTypes: {
    type: "array",
    items: closed({
      tempId: str("Opaque, unique within this response.", 1),
      name: str('The new link type: an evergreen, directional relation read from source to target, e.g. "adapted from".', 1),
      description: nullable(str(), "Optional short clarifying description."),
      applyToEdges: {
        type: "array",
        description: "Subject→object pairs this link type applies to. When the memos already link that pair, accepting retypes that link; otherwise it adds a link.",
        items: closed({ fromRef: NODE_REF, toRef: NODE_REF }),
      },
      rationale: nullable(str(), "One or two sentences for the user."),
    }),
  },
});
