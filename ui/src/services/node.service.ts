// Memo service: the memo record, its reads and writes, and the helpers every view shares
// (search normaliser, date texts, icon rule, short web address). Each concern lives in its own
// file under node/; this module is the one callers import.

export type { NodeRecord } from "../db/schema";
export type {
  Connection,
  CreateNodeInput,
  FileReferenceInput,
  LinkDirection,
  LocationInput,
  NodeChanges,
  StructuredRecurrence,
  UpdateNodeInput,
} from "./node/types";
export { NODE_MESSAGES } from "./node/types";
export { isAbsoluteUrl } from "./node/validation";
export {
  countNodes,
  getNode,
  listEdges,
  listEdgesOfNode,
  listHiddenNodes,
  listNodes,
  listTagsOfAllNodes,
  listTagsOfNode,
  newestNode,
} from "./node/reads";
export {
  decodeMemoListing,
  dropEarlyMemoListing,
  listMemoListing,
  readMemoListing,
  readMemoListingEarly,
  takeMemoListing,
  type MemoListing,
  type MemoListingAnswer,
} from "./node/listing";
export {
  countNodesCreatedIn,
  listCoversOfNewestNodes,
  listNewestNodes,
  listTagsOfNewestNodes,
  memoListFigures,
  type MemoListFigures,
} from "./node/listHead";
export { listEdgesByIds, listNameCandidates, listNamesOfNodes, listTagsOfNodes, type NameCandidate } from "./node/search";
export { createNode, createNodes, deleteNode, deleteNodeEmbeddings, deleteNodeRow, updateNode, updateNodeRow } from "./node/writes";
export { nodeWrites } from "./node/changes";
export { MAX_SEARCH_TERM_LENGTH, MAX_SEARCH_TERMS, normalizeForSearch, normalizeSearchTerms, trimOrNull } from "./node/text";
export { isValidRule, recurrenceToRule } from "./node/recurrence";
export { describeMemoTime, formatDate, memoIconFor, shortUrl, type MemoIcon } from "./node/presentation";
