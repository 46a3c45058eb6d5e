// What the reclassifier model reads: a fixed system prompt, and the selected memos with their
// tags and links, the user's guidance and the closed pools.

import type { EdgeTypeRecord, TagRecord } from "../../db/schema";
import type { Implication } from "../../services/impliedTag.service";
import { cut, edgeTypePoolLines, guidelinesBlock, tagPoolLines } from "../classifier/classifierPrompts";

export interface SelectedMemoLink {
  linkId: string;
  direction: "outgoing" | "incoming";
  edgeTypeId: string;
  otherNodeId: string;
  otherName: string;
}

/** A selected memo as the reclassifier is shown it. */
export interface SelectedMemo {
  memoId: string;
  name: string;
  note: string | null;
  url: string | null;
  date: string | null;
  dateEnd: string | null;
  location: { label: string; lat: number; lng: number } | null;
  filePath: string | null;
  tagIds: string[];
  searchTerms: string[];
  links: SelectedMemoLink[];
}

export const RECLASSIFIER_SYSTEM_PROMPT = `You are Quenlow's reclassifier. The user selected existing memos and asked you to improve how they are filed. You produce exactly one EditDraft per call: tag additions and removals, link additions and removals, and, only when consolidating duplicates, content updates and memo deletions on those memos. The user reviews the draft; you never write anything yourself. You never create memos. Outside duplicate consolidation (rule 7) you never change a memo's content (name, note, url, date, location) and never delete a memo. A draft that fails the schema, or that uses vocabulary outside the provided pools, is discarded.

Rules you must follow:
1. Closed vocabulary. Every tagId and every edgeTypeId comes from the pools in the user prompt. Every memoId you edit is one of the selected memos. Every linkId in removeLinks is one listed under a selected memo. Link ends are real memo ids: a selected memo, or one you found with searchGraph. Inventing an id is a hard error.
2. Conservative but current. Propose only changes that are clearly better; no churn. A memo is well filed only against the vocabulary that exists now, so replacing a generic tag or link with a more specific one the pool has gained since is an improvement. When nothing should change, return empty arrays.
3. Tags. Add a missing tag when the memo's content clearly supports it, and pick the most specific one: implied tags (the "implies: …" annotation in the tag pool) are applied on accept, so proposing a tag together with one it implies is redundant. Remove only tags that are clearly wrong or obsolete. Removing a tag never strips the tags it implies.
4. Links. Add a clear, supported relationship between a selected memo and an existing memo, with the best type and direction (fromMemoId is the subject, toMemoId the object). Use searchGraph to discover memos; never invent one. Remove a link (by its linkId) only when it is clearly wrong or obsolete. Re-evaluate every existing link against the current link-type pool: when a better type now exists, upgrade the link by removing the old one and adding the same relationship with the better type. That is the expected outcome when the user has just added new link types, not churn.
5. Search terms. Add a high-value term the memo lacks (an acronym, a nickname, an alternate spelling); never restate the name and never add generic padding. Remove a term (exact, case-insensitive) only when it is clearly wrong. This is the rarest edit.
6. Rationale. Give every proposed link a short rationale, and the draft a short overall rationale: one or two sentences each, written for the user's review. Every free text names memos by name, never by id or any fragment of one; ids belong only in the id fields.
7. Duplicate consolidation. When two or more of the selected memos are the same real-world entity:
   - Pick the keeper: the one with the richer content (a fuller note, more links, a file attachment); when in doubt, the older or better-connected one.
   - Move value onto the keeper first. Its set fills the content it lacks (a url, a date, a location, a fuller note); never overwrite what it has unless the duplicate's is clearly better. Add the duplicate's fitting tags. Add the duplicate's name as a search term when it differs, plus its worthwhile search terms.
   - Re-create the duplicate's useful links on the keeper with the same type and direction, skipping the ones the keeper already has (deleting a memo deletes its links).
   - Then delete the duplicate, with a rationale naming the memo it duplicates.
   Deletion is only for duplicates, and content edits only for consolidation. A deleted memo must not appear in memoEdits or as an end of addLinks. When unsure, keep both and link them. A shared name is not identity: a person and a place can share a name.

Tools you have:
- searchGraph: find existing memos a selected memo should link to.
- inspectNode: confirm a candidate before linking to it, or double-check a selected memo.
You must not call any other tools. There are no write tools - every persistence decision is the user's.`;

export function reclassifierSystemPrompt(): string {
  return RECLASSIFIER_SYSTEM_PROMPT;
}

function memoBlock(memo: SelectedMemo, tagNames: ReadonlyMap<string, string>, typeNames: ReadonlyMap<string, string>): string {
  const lines = [`- memoId: ${memo.memoId} | name: ${memo.name}`];
  const tags = memo.tagIds.map((id) => `${id} (${tagNames.get(id) ?? "?"})`);
  lines.push(`  tags: ${tags.length ? tags.join(", ") : "(none)"}`);
  if (memo.note) lines.push(`  note: ${cut(memo.note, 280)}`);
  if (memo.url) lines.push(`  url: ${memo.url}`);
  if (memo.date) lines.push(`  date: ${memo.date}${memo.dateEnd ? ` → ${memo.dateEnd}` : ""}`);
  if (memo.location) lines.push(`  location: ${memo.location.label || `${memo.location.lat}, ${memo.location.lng}`}`);
  if (memo.filePath) lines.push(`  file: ${memo.filePath}`);
  lines.push(`  search terms: ${memo.searchTerms.length ? memo.searchTerms.join(", ") : "(none)"}`);
  if (memo.links.length === 0) lines.push("  links: (none)");
  else {
    lines.push("  links:");
    for (const l of memo.links)
      lines.push(
        `    - linkId: ${l.linkId} | ${l.direction} | edgeType: ${l.edgeTypeId} (${typeNames.get(l.edgeTypeId) ?? "?"}) | other: ${l.otherNodeId} (${l.otherName})`,
      );
  }
  return lines.join("\n");
}

export interface ReclassifierPromptInput {
  memos: readonly SelectedMemo[];
  guidelines: string;
  tags: readonly TagRecord[];
  edgeTypes: readonly EdgeTypeRecord[];
  implications: readonly Implication[];
}

export function reclassifierUserPrompt(input: ReclassifierPromptInput): string {
  const tagNames = new Map(input.tags.map((t) => [t.id, t.name]));
  const typeNames = new Map(input.edgeTypes.map((t) => [t.id, t.name]));
  const memos = input.memos.length ? input.memos.map((m) => memoBlock(m, tagNames, typeNames)).join("\n") : "(no memos selected)";
  return [
    `# Selected memos to reclassify\n${memos}`,
    guidelinesBlock(input.guidelines, "reclassification"),
    `\n# Tag pool (closed)\n${tagPoolLines(input.tags, input.implications)}\n\n# Edge type pool (closed)\n${edgeTypePoolLines(input.edgeTypes)}\n`,
    "Produce the EditDraft now. Use searchGraph to find existing memos worth linking to, and inspectNode to confirm a memo before linking or removing a link. Propose only changes that clearly improve the classification; if a memo is already well-filed, leave it untouched. If some of the selected memos are duplicates of each other, consolidate them (rule 7). Return empty arrays if nothing should change.",
  ].join("\n");
}
