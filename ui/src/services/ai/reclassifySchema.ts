// The edit-draft answer shape, in two variants: the reclassifier's own, whose descriptions name
// the tools it really has, and the one published to outside agents, whose descriptions name the
// agent tools (and which lets an agent point a memo at a file).

import { closed, nullable, str } from "./classifierSchema";
import type { JsonSchema } from "./types";

const list = (items: JsonSchema, description?: string): JsonSchema => ({ type: "array", items, ...(description ? { description } : {}) });

interface Wording {
  memoId: string;
  addTagId: string;
  linkId: string;
  memoEdits: string;
}

const OWN: Wording = {
  memoId: "Id of an existing visible memo: one of the selected memos, or one found with searchGraph or confirmed with inspectNode.",
  addTagId: "Tag id from the tag pool. Adding a tag also applies its implied tags transitively.",
  linkId: "Id of an existing link, as listed under a selected memo (linkId) or as returned by inspectNode under edges[].edgeId.",
  memoEdits:
    "Per-memo operations. Each entry adds and/or removes tags and search terms on a single memo, and may set/clear its content fields via `set` (only in service of duplicate consolidation).",
};

const AGENTS: Wording = {
  memoId: "Id of an existing visible memo. Get this from search_memos, filter_memos, or inspect_memo.",
  addTagId: "Tag id from list_tags. Adding a tag also applies its implied tags transitively.",
  linkId: "Id of an existing link, as returned by inspect_memo under links[].linkId.",
  memoEdits:
    "Per-memo operations. Each entry adds and/or removes tags and search terms on a single memo, and may set/clear its content fields via `set`.",
};

const AGENT_FILE_PATH =
  'Absolute path of a local file on the user\'s machine this memo should reference. The reference is durable: once set, Quenlow keeps finding the file even after it is moved or renamed, so a memo\'s filePath does NOT need updating when the file moves. Set this only to point the memo at a different file (or a file it never had), never to "fix" a path after a move.';

function setSchema(withFilePath: boolean): JsonSchema {
  const properties: Record<string, JsonSchema> = {
    name: str("New title for the memo. Cannot be cleared - every memo keeps a name.", 1),
    note: nullable(
      str(),
      "Replaces the whole note (Markdown). Fetch the memo first and keep what should stay. Null clears it.",
    ),
    url: nullable(str(), "A web address (http/https). Never a file path. Null clears it."),
    date: nullable(str(), "ISO 8601 anchor date or date-time. Clearing it also clears dateEnd and recurrenceRule."),
    dateEnd: nullable(str(), "ISO 8601 end of the memo's interval. Requires a date and must not precede it."),
    recurrenceRule: nullable(str(), 'RFC 5545 RRULE, e.g. "FREQ=WEEKLY;BYDAY=MO". Requires a date.'),
    location: nullable(
      closed(
        {
          label: nullable(str(), "Optional human-readable place name."),
          lat: { type: "number", minimum: -90, maximum: 90, description: "Latitude (-90 to 90)." },
          lng: { type: "number", minimum: -180, maximum: 180, description: "Longitude (-180 to 180)." },
        },
        ["lat", "lng"],
      ),
      "A place, defined by its coordinates; the label is optional. Null clears it.",
    ),
  };
  if (withFilePath) properties.filePath = nullable(str(), AGENT_FILE_PATH);
  return closed(
    properties,
    [],
    "Content fields to change on this memo. Include only the fields you want to change; set a field to null to clear it. Fields you omit keep their current value.",
  );
}

function editDraftSchema(words: Wording, agents: boolean): JsonSchema {
  const memoEdit = closed(
    {
      memoId: str(words.memoId, 1),
      addTagIds: list(str(words.addTagId, 1)),
      removeTagIds: list(
        str(undefined, 1),
        "Tag ids to remove. Removes only the literal tag; tags it implies stay on the memo unless removed explicitly.",
      ),
      addSearchTerms: list(str(), "Search terms to add (free text). Existing terms are kept."),
      removeSearchTerms: list(str(), "Search terms to remove (exact, case-insensitive match)."),
      set: setSchema(agents),
    },
    ["memoId", "addTagIds", "removeTagIds", "addSearchTerms", "removeSearchTerms"],
  );
  const properties: Record<string, JsonSchema> = {
    memoEdits: list(memoEdit, words.memoEdits),
    addLinks: list(
      closed({
        fromMemoId: str(`${words.memoId} The link's subject.`, 1),
        toMemoId: str(`${words.memoId} The link's object.`, 1),
        edgeTypeId: str("A link-type id from the link-type pool.", 1),
        rationale: nullable(str(), "Why this link, naming memos by name, never by id."),
      }),
      "New links to create between existing memos.",
    ),
    removeLinks: list(closed({ linkId: str(words.linkId, 1) }), "Existing links to remove, by link id."),
    deleteMemos: list(
      closed({
        memoId: str(words.memoId, 1),
        rationale: nullable(str(), "Names the memo this one duplicates, by name."),
      }),
      "Memos to delete outright. Reserved for duplicate cleanup, after everything valuable (tags, search terms, content fields and links) has been moved onto the kept memo: deleting a memo deletes its links. Never for any other reason.",
    ),
    rationale: nullable(str(), "A short overall summary for the review, naming memos by name, never by id."),
  };
  const required = agents ? ["memoEdits", "addLinks", "removeLinks", "rationale"] : Object.keys(properties);
  return closed(properties, required);
}

/** Sent with every reclassification. */
export const RECLASSIFIER_RESPONSE_SCHEMA: JsonSchema = editDraftSchema(OWN, false);

/** Published to outside agents as the input of the tools that propose or revise memo edits. */
export const AGENT_EDIT_DRAFT_SCHEMA: JsonSchema = editDraftSchema(AGENTS, true);
