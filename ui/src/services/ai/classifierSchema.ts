// The answer shapes the classifier model (and an outside agent submitting a draft) is given. The
// descriptions are part of the instructions to the model.

import type { JsonSchema } from "./types";

export const nullable = (schema: JsonSchema, description?: string): JsonSchema => ({
  anyOf: [schema, { type: "null" }],
  ...(description ? { description } : {}),
});

export const str = (description?: string, minLength?: number): JsonSchema => ({
  type: "string",
  ...(description ? { description } : {}),
  ...(minLength !== undefined ? { minLength } : {}),
});

export function closed(properties: Record<string, JsonSchema>, required: string[] = Object.keys(properties), description?: string): JsonSchema {
  return { type: "object", properties, required, additionalProperties: false, ...(description ? { description } : {}) };
}

const WEEKDAYS = ["MO", "TU", "WE", "TH", "FR", "SA", "SU"] as const;

export const RECURRENCE_SCHEMA: JsonSchema = closed(
  {
    freq: { type: "string", enum: ["YEARLY", "MONTHLY", "WEEKLY", "DAILY"], description: "Recurrence frequency." },
    interval: nullable(
      { type: "integer", minimum: 1 },
      "How many units between occurrences (default 1). Set only for cadences such as every 2 weeks.",
    ),
    byMonth: nullable(
      { type: "array", items: { type: "integer", minimum: 1, maximum: 12 } },
      "Months 1-12 the rule is limited to, e.g. [7] for July only.",
    ),
    byMonthDay: nullable({ type: "array", items: { type: "integer", minimum: 1, maximum: 31 } }, "Days of the month 1-31."),
    byWeekDay: nullable({ type: "array", items: { type: "string", enum: WEEKDAYS } }, "Weekdays the rule is limited to."),
    count: nullable(
      { type: "integer", minimum: 1 },
      "Stop after this many occurrences. Mutually exclusive with until in practice.",
    ),
    until: nullable(str(), "ISO 8601 date or date-time after which occurrences stop."),
  },
  undefined,
  "Structured rule anchored at date for things that repeat. With an interval that repeats, dateEnd is the duration of one occurrence and recurrence the cadence.",
);

const LOCATION_SCHEMA: JsonSchema = closed({
  label: str("Human-readable place name or address.", 1),
  lat: { type: "number", minimum: -90, maximum: 90, description: "Latitude (-90 to 90)." },
  lng: { type: "number", minimum: -180, maximum: 180, description: "Longitude (-180 to 180)." },
});

const PROPOSED_UPDATES_SCHEMA: JsonSchema = nullable(
  closed({
    note: nullable(str(), "Applied only if the memo's note is empty. Never appended to or rewriting an existing note."),
    url: nullable(str(), "Applied only if the memo has no url."),
    date: nullable(str(), "Applied only if the memo has no date."),
    dateEnd: nullable(str(), "Applied only together with date, and only when the memo has no date of its own."),
    recurrence: nullable(RECURRENCE_SCHEMA, "Applied only together with date, and only when the memo has no date of its own."),
    location: nullable(LOCATION_SCHEMA, "Applied only if the memo has no location."),
    addSearchTerms: {
      type: "array",
      items: str(),
      description: "New search terms only; they never replace the memo's existing ones.",
    },
  }),
  "Only with matchedExistingNodeId. Inspect the memo first and fill only the fields that are empty on it; nothing the user has is ever replaced. Null in the common case.",
);

const NODE_PROPERTIES: Record<string, JsonSchema> = {
  tempId: str(
    'Opaque id, unique within this draft. Used by ProposedEdge.fromRef/toRef when kind is "temp". Never persisted.',
    1,
  ),
  isPrimary: { type: "boolean", description: "True for the single node representing the captured artifact. Exactly one per draft." },
  name: str("Human-readable name.", 1),
  note: nullable(str(), "Optional Markdown (CommonMark) body. Must be well-formed: block elements separated by a blank line."),
  date: nullable(
    str(),
    "ISO 8601 date or date-time of the start or sole moment. Required when dateEnd or recurrence is set. Null when the node is not time-bound.",
  ),
  dateEnd: nullable(
    str(),
    "ISO 8601 end of an interval (e.g. a festival from June 1 to June 5 has date June 1 and dateEnd June 5). On or after date. Null for single moments.",
  ),
  recurrence: nullable(RECURRENCE_SCHEMA),
  url: nullable(str(), "A URL when the node is retrievable on the web, else null."),
  location: nullable(LOCATION_SCHEMA, "Set when the node is a place, else null."),
  searchTerms: {
    type: "array",
    items: str(
      'An alternative name, alias, abbreviation or keyword that should surface this memo (e.g. "JS", "ECMAScript" for a JavaScript memo). Not shown in the note. Free text.',
    ),
    description: "A few high-value search terms. Empty when none apply.",
  },
  proposedTagIds: {
    type: "array",
    items: str("A tag id from the user-provided tag pool. The model MUST NOT invent tag ids.", 1),
  },
  matchedExistingNodeId: nullable(
    str(undefined, 1),
    "Set when this node already exists in the graph. On accept no node is created, tags are added to the existing node only if missing, and edges referencing this tempId are rewritten to point at the matched node.",
  ),
  proposedUpdates: PROPOSED_UPDATES_SCHEMA,
  rationale: nullable(str(), "Free text shown to the user during review. Explains why this node was proposed."),
};

export const PROPOSED_NODE_SCHEMA: JsonSchema = closed(NODE_PROPERTIES);

const NODE_REF_SCHEMA: JsonSchema = {
  oneOf: [
    closed({ kind: { type: "string", enum: ["temp"] }, tempId: str("A tempId declared in proposedNodes.", 1) }),
    closed({ kind: { type: "string", enum: ["existing"] }, nodeId: str("An id of a node already in the graph.", 1) }),
  ],
};

export const PROPOSED_EDGE_SCHEMA: JsonSchema = closed({
  fromRef: NODE_REF_SCHEMA,
  toRef: NODE_REF_SCHEMA,
  edgeTypeId: str("An edge-type id from the user-provided edge-type pool. The model MUST NOT invent edge-type ids.", 1),
  rationale: nullable(str(), "Free text shown to the user during review. Explains why this edge was proposed."),
});

/** Sent with every classification: no proposed vocabulary, the classifier never invents it. */
export const CLASSIFIER_RESPONSE_SCHEMA: JsonSchema = closed({
  proposedNodes: { type: "array", items: PROPOSED_NODE_SCHEMA },
  proposedEdges: { type: "array", items: PROPOSED_EDGE_SCHEMA },
  vocabularyGapLikely: {
    type: "boolean",
    description:
      "True if the pools were likely insufficient (an entity got no fitting tag, or a relationship had to use a loose substitute link type), so that a second pass proposing new vocabulary would likely help.",
  },
});

const FILE_PATH_DESCRIPTION =
  'Absolute path to a local file on the USER\'S machine that this memo should reference in place - a document, PDF, image, or any file (e.g. "/Users/me/notes/plan.pdf"). The file is referenced where it lives; it is never copied, moved, or read. Use this for a real local file ONLY. A web address (http(s)://…) goes in url, never here; and a local file path must NEVER be put in url. Valid only on a newly-created memo - it is ignored on a memo that sets matchedExistingNodeId. Null when the memo references no local file.';

/** The draft an outside agent submits: the classifier's shape plus file paths and new vocabulary. */
export const AGENT_DRAFT_SCHEMA: JsonSchema = closed(
  {
    proposedNodes: {
      type: "array",
      items: {
        type: "object",
        properties: { ...NODE_PROPERTIES, filePath: nullable(str(), FILE_PATH_DESCRIPTION) },
        required: Object.keys(NODE_PROPERTIES),
        additionalProperties: false,
      },
    },
    proposedEdges: { type: "array", items: PROPOSED_EDGE_SCHEMA },
    proposedTags: {
      type: "array",
      description:
        "Optional. New tags to suggest when no existing tag fits an entity well. Created only after the user accepts. Omit or leave empty to use the existing tag pool only.",
      items: closed({
        tempId: str("Opaque, unique within this draft. Reference it from a memo's proposedTagIds to apply this new tag.", 1),
        name: str("The new tag name (a kind of thing).", 1),
        description: nullable(str("Optional clarifying description.")),
        impliesTagIds: {
          type: "array",
          items: str("A tag this implies: an existing tag id, or another proposed tag's tempId.", 1),
        },
      }),
    },
    proposedEdgeTypes: {
      type: "array",
      description:
        "Optional. New link-types to suggest when no existing link-type fits a relationship well. Created only after the user accepts. Omit or leave empty to use the existing link-type pool only.",
      items: closed({
        tempId: str("Opaque, unique within this draft. Reference it from an edge's edgeTypeId to use this new link-type.", 1),
        name: str("The new link-type name (an evergreen, directional relation).", 1),
        description: nullable(str("Optional clarifying description.")),
      }),
    },
  },
  ["proposedNodes", "proposedEdges"],
);
