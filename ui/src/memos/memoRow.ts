// One loaded memo as every memo view sees it: the record, its tags and its cover's image row.

import type { NodeRecord, TagRecord } from "../db/schema";

export type { NodeRecord, TagRecord } from "../db/schema";

/** The image row of a cover ({hash, ext, byteSize}). */
export interface CoverImage {
  hash: string;
  ext: string;
  byteSize: number;
}

export interface MemoRow {
  /** The memo; a hidden memo's fields are already read from its payload. */
  node: NodeRecord;
  /** Its tags (implied ones included), by name. */
  tags: TagRecord[];
  /** Its cover's image row, or null (no cover, or the row is missing). */
  coverImage: CoverImage | null;
}
