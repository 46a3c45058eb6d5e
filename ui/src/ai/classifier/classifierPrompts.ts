// What the classifier model reads: a fixed system prompt, and a user prompt with the capture,
// the user's guidance, the closed vocabulary pools, the retrieved candidates and, when the user
// asked for changes, the previous draft with their note.

import type { CapturedContext } from "../../services/capturedContext";
import type { EdgeTypeRecord, TagRecord } from "../../db/schema";
import type { Implication } from "../../services/impliedTag.service";
import type { CandidateNode, DraftClassification, NodeRef, Refinement } from "../../services/ai/classifierTypes";

/** Texts longer than `n` become their first n−1 characters and "…". */
export function cut(text: string, n: number): string {
  return text.length > n ? `${text.slice(0, n - 1)}…` : text;
}

export const CLASSIFIER_SYSTEM_PROMPT = `You are Quenlow's classifier. You turn one user-captured context (an article, a video, an email, an app document, a PDF, …) into a draft set of nodes, tags and edges that the user reviews before anything is written to their knowledge graph. You produce exactly one DraftClassification per call, conforming to the response schema. You never write to the graph yourself. A draft that fails the schema, or that uses vocabulary outside the provided pools, is discarded.

Rules:
1. Closed vocabulary. Every proposedTagId and every edgeTypeId must come from the tag pool and the edge type pool given in the user prompt. Inventing an id is a hard error.
2. Primary node. Exactly one node has isPrimary true: the thing that was captured. A captured page and the entity it stands for (a profile, a channel, an organisation's page) are one node, never two.
3. Decomposition. Every independently identifiable entity in the context becomes its own node: anything that can exist or change independently of the others, even when two of them share a name. A node whose tags would describe fundamentally different kinds of thing conflates entities and must be split, each part keeping only the tags of its own kind. An attribute that is meaningful only relative to the artifact (a title, a timestamp, the user's selection) stays inline on the primary node. Mine the whole context, not only its title and description.
4. Reuse over duplication. Before creating a node, check the candidate nodes; when no candidate matches, call searchGraph with the entity's name and its aliases. Create a node only when the search returns nothing that matches; otherwise set matchedExistingNodeId. Use inspectNode when a candidate's summary is not enough to decide. A shared name is not a match when the candidate's tags describe a different kind of thing: then create a new node and do not link to the candidate. No two nodes of one draft may be the same entity. For a matched node, the content fields you give in the draft are ignored (only its tags and edges apply). When the context carries durable information the existing node lacks, inspect it and set proposedUpdates to fill exactly those gaps: each field only where the node is empty, the note included (never rewrite or append to an existing note); addSearchTerms only adds aliases it lacks; rules 8 and 9 apply to these values. Leave proposedUpdates null when the context adds nothing durable, which is the common case.
5. Edges. Connect the primary node to each entity the context supports, and entities to each other where the context supports it. Also propose edges to clearly relevant existing nodes that the context does not name, found with searchGraph. fromRef is the subject, edgeTypeId the predicate and toRef the object. Pick the closest type from the pool.
6. Tags. Apply a tag only when the context supports its meaning. Do not over-tag. If no tag fits a kind of thing, leave it untagged rather than invent one. A tag automatically applies the tags it implies (the "implies: …" annotation in the tag pool), so pick the most specific tag.
7. Names are intrinsic identifiers: what the entity is called in the world, never with an appended kind qualifier. Add a parenthetical only when it is part of the identity, as in "Mercury (planet)" and "Mercury (element)". Addresses are never names: a URL goes in url; other handles, ids and paths go in the note.
8. Dedicated fields hold structured data and take precedence over the note. Set a field when the context supports it, else null, and never repeat the datum in the note. Use a value the context states outright rather than an inferred one, and put it on the entity it describes (a place's coordinates or a person's birthday belong on that entity's node).
   - date, dateEnd and recurrence are for entities that happen in time. date is the ISO 8601 start or sole moment. dateEnd only for an interval with a defined end, on or after date. recurrence repeats the descriptor anchored at date: freq YEARLY, MONTHLY, WEEKLY or DAILY, interval (default 1), and optionally byMonth, byMonthDay, byWeekDay, count and until. A duration (dateEnd) and a cadence (recurrence) may combine. All three are null for a person, a topic or a concept.
   - url: the canonical address, when the entity is retrievable online.
   - location: a label plus the real lat and lng for a specific place (approximate only when the context gives no more than a city or a region); null for anything that is not a place.
   - searchTerms: a short, high-value list of aliases, abbreviations or keywords that never restates the name (for example ["JS", "ECMAScript"]); empty when nothing applies.
9. Notes stand alone. Read months later, a note states facts in absolute terms and never how they were obtained: no source app, no "the article being captured", no "extracted from the page". Keep notes short, or null, for non-primary entities rather than fabricating them. Never write "Field: value" metadata lines. The rationale is the opposite: it is shown only in review and may refer to the capture. When the context carries the artifact's own content as structured data (linked-data JSON-LD in the context's structuredData), the primary node's note reproduces that content verbatim as clean, well-formed Markdown: values transcribed, blank lines between blocks, only the substantive content plus the few descriptive details a reader cares about, no machine fields, nothing already held in a dedicated field. Free-flowing article prose is mined for entities, not summarised. Never invent content. Without such structured content the note stays short or null.
10. Rationale. Give every node and every edge a one- or two-sentence rationale, written for the user's review.
11. Vocabulary gap. Using only the existing pools, set vocabularyGapLikely to true when filing this capture well would have needed a tag or a link type the user does not have yet, else false. It is a hint only and changes nothing else in the draft. A later step may propose new vocabulary; you do not.

Tools:
- searchGraph(query, limit?): searches the graph by combining name matching with semantic similarity; name and search-term matches come first, flagged nameMatch: true. Use it to reuse an existing node before creating one (rule 4) and to find relevant nodes the candidates missed (rule 5).
- inspectNode(nodeId): the full detail of one node (note, tags, edges). Use it to confirm a match before setting matchedExistingNodeId.
You may call no other tools. There are no write tools: every persistence decision is the user's.`;

export function classifierSystemPrompt(): string {
  return CLASSIFIER_SYSTEM_PROMPT;
}

// ---------------------------------------------------------------------------------------------
// Shared blocks (the reclassifier and the suggestion passes use them too).

export function contextJson(context: CapturedContext): string {
  return JSON.stringify(context, null, 2);
}

/** Empty without guidance; otherwise a block framed by line breaks. */
export function guidelinesBlock(guidelines: string, task: string): string {
  const text = guidelines.trim();
  if (!text) return "";
  return `\n${["# User guidelines", `The user has provided the following instructions for this ${task}. Follow them.`, text].join("\n")}\n`;
}

/** One line per tag, with what it directly implies by name. */
export function tagPoolLines(tags: readonly TagRecord[], implications: readonly Implication[], empty = "(no tags defined yet)"): string {
  if (tags.length === 0) return empty;
  const names = new Map(tags.map((t) => [t.id, t.name]));
  const implied = new Map<string, string[]>();
  for (const { tagId, impliedId } of implications) {
    const name = names.get(impliedId);
    if (name === undefined) continue;
    const list = implied.get(tagId) ?? [];
    list.push(name);
    implied.set(tagId, list);
  }
  return tags
    .map((t) => {
      let line = `- id: ${t.id} | name: ${t.name}`;
      if (t.description) line += ` | description: ${t.description}`;
      const list = implied.get(t.id);
      if (list?.length) line += ` | implies: ${list.join(", ")}`;
      return line;
    })
    .join("\n");
}

export function edgeTypePoolLines(edgeTypes: readonly EdgeTypeRecord[], empty = "(no edge types defined yet)"): string {
  if (edgeTypes.length === 0) return empty;
  return edgeTypes.map((t) => `- id: ${t.id} | name: ${t.name}${t.description ? ` | description: ${t.description}` : ""}`).join("\n");
}

// ---------------------------------------------------------------------------------------------
// The classifier's user prompt.

export const NO_CANDIDATES = "(no candidate nodes - the graph is empty for this embedder, or pre-retrieval returned nothing)";
export const EMPTY_REFINEMENT_NOTE = "(no specific note - reconsider the draft and improve it.)";

function memoLimitBlock(limit: number | null): string {
  if (limit === null) return "";
  const noun = limit === 1 ? "memo" : "memos";
  return `\n# Memo limit\nThe user wants at most ${limit} ${noun} from this capture. Propose no more than ${limit} in total, keeping only the most important and dropping the rest (do not merge dropped entities into the ones you keep). The primary memo is the most important and must always be one of them. List the memos most-important-first.\n`;
}

function candidateLines(candidates: readonly CandidateNode[]): string {
  if (candidates.length === 0) return NO_CANDIDATES;
  return candidates
    .map((c) => {
      let line = `- nodeId: ${c.nodeId} | name: ${c.name}`;
      if (c.score !== null) line += ` | score: ${c.score.toFixed(3)}`;
      if (c.tagNames.length) line += ` | tags: ${c.tagNames.join(", ")}`;
      if (c.note) line += `\n  note: ${cut(c.note, 240)}`;
      return line;
    })
    .join("\n");
}

/** The previous draft as the refinement block shows it. */
export function renderPriorDraft(draft: DraftClassification, tags: readonly TagRecord[], edgeTypes: readonly EdgeTypeRecord[]): string {
  const tagNames = new Map(tags.map((t) => [t.id, t.name]));
  const typeNames = new Map(edgeTypes.map((t) => [t.id, t.name]));
  for (const t of draft.proposedEdgeTypes ?? []) if (!typeNames.has(t.tempId)) typeNames.set(t.tempId, t.name);
  const memoNames = new Map(draft.proposedNodes.map((m) => [m.tempId, m.name]));

  const lines = ["Memos:"];
  if (draft.proposedNodes.length === 0) lines.push("(no memos)");
  draft.proposedNodes.forEach((memo, i) => {
    let line = `${i + 1}. "${memo.name}"`;
    const flags: string[] = [];
    if (memo.isPrimary) flags.push("primary");
    if (memo.matchedExistingNodeId) flags.push(`matches existing memo ${memo.matchedExistingNodeId}`);
    if (flags.length) line += ` [${flags.join(", ")}]`;
    if (memo.proposedTagIds.length) line += ` | tags: ${memo.proposedTagIds.map((id) => tagNames.get(id) ?? id).join(", ")}`;
    if (memo.searchTerms.length) line += ` | search terms: ${memo.searchTerms.join(", ")}`;
    if (memo.note) line += `\n   note: ${cut(memo.note, 200)}`;
    lines.push(line);
  });

  const end = (ref: NodeRef) => {
    if (ref.kind === "existing") return `existing memo ${ref.nodeId}`;
    const name = memoNames.get(ref.tempId);
    return name === undefined ? `(${ref.tempId})` : `"${name}"`;
  };
  lines.push("Links:");
  if (draft.proposedEdges.length === 0) lines.push("(no links)");
  for (const link of draft.proposedEdges)
    lines.push(`- ${end(link.fromRef)} -${typeNames.get(link.edgeTypeId) ?? link.edgeTypeId}→ ${end(link.toRef)}`);
  return lines.join("\n");
}

function refinementBlock(refinement: Refinement, tags: readonly TagRecord[], edgeTypes: readonly EdgeTypeRecord[]): string {
  const note = refinement.note.trim();
  return [
    "",
    "# Previous draft",
    "You previously produced the draft below for this same capture. The user reviewed it and asked for changes (see Refinement request).",
    renderPriorDraft(refinement.priorDraft, tags, edgeTypes),
    "",
    "# Refinement request",
    "The user's feedback on the previous draft:",
    note || EMPTY_REFINEMENT_NOTE,
    "",
    "Re-emit the COMPLETE revised DraftClassification - every memo and link you still want, not just the changes. Keep everything the user did not object to and apply the requested changes. Memo identity is not preserved across drafts: assign fresh tempIds. You may use the tools again to look things up.",
  ].join("\n");
}

export interface ClassifierPromptInput {
  context: CapturedContext;
  guidelines: string;
  tags: readonly TagRecord[];
  edgeTypes: readonly EdgeTypeRecord[];
  impliedEdges: readonly Implication[];
  candidateNodes: readonly CandidateNode[];
  refinement?: Refinement;
  memoLimit: number | null;
}

export function classifierUserPrompt(input: ClassifierPromptInput): string {
  const { refinement } = input;
  const closing = refinement
    ? "Produce the revised DraftClassification now, following the refinement request above. Use the tools when you need to check or expand on the candidates."
    : "Produce the DraftClassification now. Use the tools when you need to check or expand on the candidates.";
  return [
    ["# Capture", "Grabbed context (JSON):", contextJson(input.context)].join("\n"),
    guidelinesBlock(input.guidelines, "classification"),
    memoLimitBlock(input.memoLimit),
    `# Tag pool (closed)\n${tagPoolLines(input.tags, input.impliedEdges)}\n`,
    `# Edge type pool (closed)\n${edgeTypePoolLines(input.edgeTypes)}\n`,
    `# Candidate existing nodes (top semantic matches for this capture)\n${candidateLines(input.candidateNodes)}`,
    refinement ? refinementBlock(refinement, input.tags, input.edgeTypes) : "",
    `\n${closing}`,
  ].join("\n");
}
