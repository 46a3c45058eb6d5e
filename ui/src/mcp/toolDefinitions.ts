// The fourteen tools an outside assistant is offered, in the order tools/list gives them.

import { AGENT_DRAFT_SCHEMA } from "../services/ai/classifierSchema";
import { AGENT_EDIT_DRAFT_SCHEMA } from "../services/ai/reclassifySchema";

type Schema = Record<string, unknown>;

/** A tool as tools/list gives it: its input schema is a JSON Schema object. */
export interface McpTool {
  name: string;
  description: string;
  inputSchema: Schema;
}

function objectSchema(properties: Record<string, Schema> = {}, required: string[] = []): Schema {
  return { type: "object", properties, ...(required.length ? { required } : {}), additionalProperties: false };
}

const idList = (description?: string): Schema => ({
  type: "array",
  items: { type: "string", minLength: 1 },
  ...(description ? { description } : {}),
});

const colorHex: Schema = { type: "string", description: "Optional display colour as #rrggbb. Omit to let Quenlow pick one." };
const draftId: Schema = { type: "string", minLength: 1, description: "The id of a pending draft from list_drafts." };
// Published so that agents learn a name is required; the write tools still check it themselves.
const agentSchema: Schema = objectSchema(
  {
    name: {
      type: "string",
      minLength: 1,
      description: 'A short label identifying the submitting agent, displayed on the draft card (e.g. "Claude Code").',
    },
    sourceNote: {
      type: "string",
      description: "Optional free-text note shown next to the agent name on the draft card (e.g. the URL or query that produced this draft).",
    },
  },
  ["name"],
);
// The draft records are published in full; the validators check them when a tool runs.
const draftSchema = AGENT_DRAFT_SCHEMA as unknown as Schema;
const editDraftSchema = AGENT_EDIT_DRAFT_SCHEMA as unknown as Schema;

export const TOOL_DEFINITIONS: readonly McpTool[] = [
  {
    name: "get_workspace",
    description:
      "Return the identity of the Quenlow workspace this server is currently serving: { name, path }, where name is the workspace folder's basename. Quenlow serves whichever workspace the user has active, so call this FIRST to confirm you are connected to the intended workspace before reading or writing - and refuse to proceed if it is not the one you expect.",
    inputSchema: objectSchema(),
  },
  {
    name: "list_tags",
    description:
      "List every tag in the user's tag pool. Each entry includes the tag id, its display name, its colour, an optional free-text description clarifying what the tag means, and the ids (implies) and names (impliesNames) of any tags it implies. Use the ids verbatim when filling proposedTagIds on submit_draft - the model MUST NOT invent tag ids.",
    inputSchema: objectSchema(),
  },
  {
    name: "list_link_types",
    description:
      "List every link type (edge type) in the user's pool. Each entry includes the link-type id, its display name, its colour, and a free-text description distinguishing it from semantically close link types. Use these ids verbatim when filling edgeTypeId on submit_draft.",
    inputSchema: objectSchema(),
  },
  {
    name: "create_tag",
    description:
      'Create a NEW tag in the user\'s pool and return it. Only available when direct write is enabled for this workspace; otherwise it returns an error and you must reuse an existing tag from list_tags. Use this ONLY when no existing tag fits - call list_tags first and prefer an existing tag every time you reasonably can, so the vocabulary stays small and clean. Rules a valid tag MUST follow: (1) a tag names what an entity IS, not how two entities relate (that is a link type). (2) A tag must be UNAMBIGUOUS - its meaning must not depend on what it is attached to; if the same word could classify fundamentally different kinds of things, split it into more specific tags. (3) Prefer the most specific tag and wire up hierarchy via impliesTagIds rather than attaching several overlapping tags. Provide impliesTagIds when the new tag is a kind-of an existing tag (e.g. a new "novelist" tag implies an existing "writer" tag); the implied tags are applied automatically wherever the new tag is used, and Quenlow rejects implications that would form a cycle.',
    inputSchema: objectSchema(
      {
        name: {
          type: "string",
          minLength: 1,
          maxLength: 256,
          description: "The tag's display name. Must be non-empty, at most 256 characters, and unambiguous (see rules).",
        },
        description: {
          type: "string",
          description: "Optional short text clarifying what the tag means or distinguishing it from semantically close tags.",
        },
        colorHex,
        impliesTagIds: idList(
          "Optional ids of existing tags this new tag is a kind-of (from list_tags). Each becomes an implication: using the new tag auto-applies these parents. Omit if the tag sits at the top of its hierarchy.",
        ),
      },
      ["name"],
    ),
  },
  {
    name: "create_link_type",
    description:
      'Create a NEW link type (edge type) in the user\'s pool and return it. Only available when direct write is enabled for this workspace; otherwise it returns an error and you must reuse an existing link type from list_link_types. Use this ONLY when no existing link type fits - call list_link_types first and prefer an existing one every time you reasonably can. Rules a valid link type MUST follow: (1) it names a DIRECTED relation read as a predicate from the source memo to the target memo (e.g. "authored by", "depends on") - it describes how two memos relate, not what either one is (that is a tag). (2) It must be EVERGREEN: once an link of this type is asserted between two memos, its truth must never change with time. Test it: re-reading the same link between the same two memos at any future date must still give the same answer without anyone editing it. A relation grounded in the fixed content of an immutable artifact passes; a relation grounded in an entity\'s current, changeable state fails (model those as a dated memo instead). Always give a short description that distinguishes the new link type from semantically close existing ones.',
    inputSchema: objectSchema(
      {
        name: {
          type: "string",
          minLength: 1,
          maxLength: 256,
          description: 'The link type\'s display name, read as a predicate source→target (e.g. "authored by"). At most 256 characters.',
        },
        description: {
          type: "string",
          description: "Short text distinguishing this link type from semantically close ones. Strongly recommended.",
        },
        colorHex,
      },
      ["name"],
    ),
  },
  {
    name: "search_memos",
    description:
      "Search the user's memos by semantic similarity. Returns the top matches with their ids, names, tag names (what kind of thing each is) and tag ids. Use this to find existing memos the new content should link to, or to check whether an entity already has a memo before proposing a new one - read the tag names to tell same-named but different-kind memos apart.",
    inputSchema: objectSchema(
      {
        query: { type: "string", description: "Free-text query (entity name, topic, …)." },
        limit: { type: "integer", description: "Optional max number of hits to return. Defaults to 10, capped at 25." },
      },
      ["query"],
    ),
  },
  {
    name: "inspect_memo",
    description:
      "Return full detail for a single memo by id: name, note, date, url, filePath (the path of the local file the memo references, or null), location, its tag names (what kind of thing it is) and tag ids, and incident links named by link type and the memo on the other end. A file reference survives the file being moved or renamed (Quenlow finds it again by itself), so a filePath that looks outdated does not need fixing. Use this to decide whether a candidate matches an entity in the current content before proposing matchedExistingNodeId - the tag names tell same-named but different-kind memos apart.",
    inputSchema: objectSchema({ memoId: { type: "string", description: "The id of an existing memo." } }, ["memoId"]),
  },
  {
    name: "list_neighbors",
    description:
      'Traverse the graph one hop from one or more seed memos. Returns every memo connected to a seed via the requested link types and direction, each with its tag names (and ids), plus the link(s) that form the connection named by link type. Use this to follow typed edges programmatically - e.g. pass framework memo ids + the "authored by" link-type id + direction "outgoing" to fetch the authors of a set of frameworks; pass a single memo id with no link-type filter and direction "both" to fetch every immediate neighbor. Hidden memos are never returned, and hidden seeds yield no neighbors.',
    inputSchema: objectSchema(
      {
        memoIds: {
          ...idList("Seed memo ids. Each one is treated as a starting point for the traversal."),
          minItems: 1,
        },
        linkTypeIds: idList(
          "Optional. Restrict the traversal to links of these types. Link-type ids from list_link_types. Default: any link type.",
        ),
        direction: {
          type: "string",
          enum: ["outgoing", "incoming", "both"],
          description:
            '"outgoing" follows links where a seed is the source; "incoming" follows links where a seed is the target; "both" follows both. Default: "both".',
        },
      },
      ["memoIds"],
    ),
  },
  {
    name: "filter_memos",
    description:
      'Filter the user\'s memos by tag inclusion (AND / ANY), tag exclusion, url presence, local-file-reference presence, and date range. Returns paginated hits, each carrying its tag names (and ids). Use this to build the target set for propose_memo_edits - for example, "all javascript framework creators" maps to allTagIds = [<framework-creator tag id>, <javascript tag id>]. Hidden memos are never returned.',
    inputSchema: objectSchema({
      allTagIds: idList("Memo must carry every tag in this list. Tag ids from list_tags."),
      anyTagIds: idList("Memo must carry at least one tag in this list. Tag ids from list_tags."),
      excludeTagIds: idList("Memo must carry none of these tags. Tag ids from list_tags."),
      hasUrl: { type: "boolean", description: "True to restrict to memos with a non-empty url; false to require no url." },
      hasFile: {
        type: "boolean",
        description: "True to restrict to memos that reference a local file; false to require no file reference.",
      },
      dateFrom: {
        type: "string",
        description: "ISO 8601 lower bound on memo.date (inclusive). Memos without a date are excluded when this is set.",
      },
      dateTo: {
        type: "string",
        description: "ISO 8601 upper bound on memo.date (inclusive). Memos without a date are excluded when this is set.",
      },
      limit: {
        type: "integer",
        minimum: 1,
        maximum: 100,
        description: "Page size. Defaults to 25, capped at 100. Use offset to page through larger result sets.",
      },
      offset: {
        type: "integer",
        minimum: 0,
        description: "Number of hits to skip from the start of the result set. Defaults to 0.",
      },
    }),
  },
  {
    name: "propose_memo_edits",
    description:
      "Submit a batch of edits to existing memos for the user to review in the Drafts page. Supports adding/removing tags on memos, adding/removing the memo's search terms (free-text aliases/keywords that help it surface in search), adding/removing links between memos, setting or clearing a memo's content fields (name, note, url, date, dateEnd, recurrenceRule, location, filePath) via each memo edit's `set` object, and deleting duplicate memos via `deleteMemos` (reserved for consolidating duplicates: move anything valuable onto the kept memo first - deleting a memo also deletes all its links). Note on files: a memo's file reference survives the file being moved or renamed (Quenlow finds it again by itself), so never set filePath just because a file moved - only to point the memo at a different file. Cannot create new memos (use submit_draft) or hide/unhide a memo. Edits are validated against the closed vocabulary and applied only after the user accepts.",
    inputSchema: objectSchema({ agent: agentSchema, editDraft: editDraftSchema }, ["agent", "editDraft"]),
  },
  {
    name: "submit_draft",
    description:
      "Submit a draft classification (one or more memos, their tags, and the links between them) into the user's Drafts page for review. Prefer the user's existing closed vocabulary (use list_tags / list_link_types); when no existing tag or link-type fits well you may additionally suggest new ones via proposedTags / proposedEdgeTypes, which are created only if the user accepts. If a suggested new tag or link-type turns out to share a name (case-insensitive) with one already in the pool, the server reconciles it for you - the references are rewritten to the existing item, no duplicate is created, and the response's reusedTags / reusedLinkTypes report the reuse. Matched-existing memo ids must come from search_memos / inspect_memo. To make a memo reference a local file on the user's machine (a document, PDF, image, …), set that proposed memo's filePath to the file's absolute path - do NOT put a local file path in url, which is for web addresses only. The reference is durable: Quenlow keeps finding the file after it is moved or renamed, so the path never needs updating later. The draft is not written to the graph until the user accepts it.",
    inputSchema: objectSchema({ agent: agentSchema, draft: draftSchema }, ["agent", "draft"]),
  },
  {
    name: "list_drafts",
    description:
      'List the drafts currently waiting for the user in the Drafts page - both drafts you submitted and drafts the app produced from the user\'s own captures - so you can iterate on them. Only drafts that are ready to review are returned (an in-progress or failed one is omitted). Each entry has a draftId, a kind ("classification" for a new-memos draft or "edits" for a batch of edits to existing memos), who it came from, and its full contents: for a classification, the proposed memos (with their tempIds, tags, search terms, links and any local-file path) and any suggested new tags / link types; for edits, the per-memo tag / search-term / field changes, link adds and removes, and proposed deletions. Use it to read a pending draft before revising it with revise_draft or dropping it with discard_draft. Hidden memos never appear. Nothing here is written to the graph until the user accepts it.',
    inputSchema: objectSchema(),
  },
  {
    name: "revise_draft",
    description:
      'Replace a pending draft\'s contents in place with a revised version, so the user can iterate on a proposal with you instead of you discarding and re-submitting. Pass the draftId from list_drafts plus the full replacement: `draft` for a "classification" draft (same shape as submit_draft) or `editDraft` for an "edits" draft (same shape as propose_memo_edits) - the replacement must match the target draft\'s kind. The replacement is validated against the user\'s closed vocabulary exactly like a fresh submission, and it replaces the whole draft (send the complete intended state, not just the delta). The revised draft keeps its place in the Drafts page and is still only written to the graph when the user accepts it.',
    inputSchema: objectSchema({ draftId, draft: draftSchema, editDraft: editDraftSchema }, ["draftId"]),
  },
  {
    name: "discard_draft",
    description:
      "Discard a pending draft from the user's Drafts page by its draftId (from list_drafts), the same as the user clicking discard on the card. Use this to abandon a proposal you no longer want reviewed. Nothing is removed from the graph - a draft was never written to it; only the pending proposal goes away.",
    inputSchema: objectSchema({ draftId }, ["draftId"]),
  },
];

export const TOOL_NAMES: ReadonlySet<string> = new Set(TOOL_DEFINITIONS.map((t) => t.name));
