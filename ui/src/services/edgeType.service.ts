// Link types (table edge_type): the kinds of directed links between memos.

import { edge, edgeType, type EdgeTypeRecord } from "../db/schema";
import { vocabularyService } from "./vocabulary.service";
import type { VocabularyInput, VocabularyUpdate } from "./vocabulary.validation";

export type { EdgeTypeRecord } from "../db/schema";
export type CreateEdgeTypeInput = VocabularyInput;
export type UpdateEdgeTypeInput = VocabularyUpdate;

export const EDGE_TYPE_MESSAGES = {
  createSummary: "Invalid edge type input",
  updateSummary: "Invalid edge type update",
} as const;

/** The link-type service in the shape every vocabulary kind shares. Uses are links. */
export const edgeTypeVocabulary = vocabularyService<EdgeTypeRecord>({
  table: edgeType,
  resource: "edgeType",
  messages: EDGE_TYPE_MESSAGES,
  usedBy: edge.edgeTypeId,
});

export const listEdgeTypes = edgeTypeVocabulary.list;
export const getEdgeType = edgeTypeVocabulary.get;
export const createEdgeType = edgeTypeVocabulary.create;
export const updateEdgeType = edgeTypeVocabulary.update;
/** Deletes a link type; the database deletes every link of that type with it. */
export const deleteEdgeType = edgeTypeVocabulary.remove;
/** Link-type id to its number of links; unused types are absent. */
export const edgeTypeUsageCounts = edgeTypeVocabulary.usageCounts;
