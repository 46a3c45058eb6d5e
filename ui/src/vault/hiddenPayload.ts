// The sealed payload of a hidden memo: its two versions, how it is read from its JSON text and
// written back, and how a row and a payload turn into each other.

import { VaultException } from "../core/errors";
import type { NodeRecord } from "../db/schema";
import type { LinkDirection } from "../services/node.service";
import type { StoredEmbedding } from "../services/nodeEmbedding.service";
import { VAULT_ERRORS } from "./texts";

export interface PayloadEdge {
  id: string;
  otherNodeId: string;
  edgeTypeId: string;
  direction: LinkDirection;
}

/** What both versions hold. */
interface PayloadFields {
  name: string;
  note: string | null;
  url: string | null;
  fileReference: { bookmark: string; path: string } | null;
  location: { label: string; lat: number; lng: number } | null;
  searchTerms: string[];
  embedding: StoredEmbedding | null;
}

export interface HiddenMemoPayloadV2 extends PayloadFields {
  v: 2;
  date: number | null;
  dateEnd: number | null;
  recurrenceRule: string | null;
  coverImageHash: string | null;
  tagIds: string[];
  edges: PayloadEdge[];
}

/** The first version: date, cover, tags and links stayed in the open row. */
export interface HiddenMemoPayloadV1 extends PayloadFields {
  v: 1;
}

export type HiddenMemoPayload = HiddenMemoPayloadV1 | HiddenMemoPayloadV2;

export const locked = (message: string) => new VaultException("locked", message);
const arrayOr = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

/** Reads an opened payload's JSON text, with the checks every reader relies on. */
export function parsePayload(text: string): HiddenMemoPayload {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw locked(VAULT_ERRORS.notJson);
  }
  if (value === null || typeof value !== "object" || Array.isArray(value)) throw locked(VAULT_ERRORS.notObject);
  const raw = value as Record<string, unknown>;
  if (typeof raw.name !== "string") throw locked(VAULT_ERRORS.badShape);
  if (raw.v !== 1 && raw.v !== 2) throw locked(VAULT_ERRORS.badVersion);
  const common = {
    name: raw.name,
    note: (raw.note as string | null) ?? null,
    url: (raw.url as string | null) ?? null,
    fileReference: (raw.fileReference as HiddenMemoPayload["fileReference"]) ?? null,
    location: (raw.location as HiddenMemoPayload["location"]) ?? null,
    searchTerms: arrayOr<string>(raw.searchTerms),
    embedding: (raw.embedding as StoredEmbedding | null) ?? null,
  };
  if (raw.v === 1) return { v: 1, ...common };
  return {
    v: 2,
    ...common,
    date: (raw.date as number | null) ?? null,
    dateEnd: (raw.dateEnd as number | null) ?? null,
    recurrenceRule: (raw.recurrenceRule as string | null) ?? null,
    coverImageHash: (raw.coverImageHash as string | null) ?? null,
    tagIds: arrayOr<string>(raw.tagIds),
    edges: arrayOr<PayloadEdge>(raw.edges),
  };
}

/** Members in their fixed order. */
export function payloadText(p: HiddenMemoPayloadV2): string {
  return JSON.stringify({
    v: 2,
    name: p.name,
    note: p.note,
    url: p.url,
    fileReference: p.fileReference,
    location: p.location,
    searchTerms: p.searchTerms,
    date: p.date,
    dateEnd: p.dateEnd,
    recurrenceRule: p.recurrenceRule,
    coverImageHash: p.coverImageHash,
    tagIds: p.tagIds,
    edges: p.edges,
    embedding: p.embedding,
  });
}

export function payloadOf(row: NodeRecord, tagIds: string[], edges: PayloadEdge[], embedding: StoredEmbedding | null): HiddenMemoPayloadV2 {
  return {
    v: 2,
    name: row.name,
    note: row.note,
    url: row.url,
    fileReference: row.fileBookmark && row.filePath ? { bookmark: row.fileBookmark, path: row.filePath } : null,
    location:
      row.locationLat !== null && row.locationLng !== null
        ? { label: row.locationLabel ?? "", lat: row.locationLat, lng: row.locationLng }
        : null,
    searchTerms: row.searchTerms,
    date: row.date ? row.date.getTime() : null,
    dateEnd: row.dateEnd ? row.dateEnd.getTime() : null,
    recurrenceRule: row.recurrenceRule,
    coverImageHash: row.coverImageHash,
    tagIds,
    edges,
    embedding,
  };
}

const fromMs = (ms: number | null) => (ms === null ? null : new Date(ms));

export function viewOf(row: NodeRecord, p: HiddenMemoPayload): NodeRecord {
  const view: NodeRecord = {
    ...row,
    name: p.name,
    note: p.note,
    url: p.url,
    fileBookmark: p.fileReference?.bookmark ?? null,
    filePath: p.fileReference?.path ?? null,
    locationLabel: p.location ? p.location.label : null,
    locationLat: p.location?.lat ?? null,
    locationLng: p.location?.lng ?? null,
    searchTerms: p.searchTerms,
  };
  if (p.v === 2) {
    view.date = fromMs(p.date);
    view.dateEnd = fromMs(p.dateEnd);
    view.recurrenceRule = p.recurrenceRule;
    view.coverImageHash = p.coverImageHash;
  }
  return view;
}
