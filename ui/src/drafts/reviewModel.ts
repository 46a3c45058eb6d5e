// What both forms of a draft's review (the list and the graph) read and do: DraftReview builds
// it, each form only shows it.

import type { ReactElement } from "react";
import type { TagRecord } from "../services/tag.service";
import type { GapUpdate, ReviewState } from "./review";
import type { ReviewData } from "./reviewData";
import type { Choice, TagView } from "./reviewParts";
import type { DraftClassification, NodeRef, ProposedNode } from "./types";

/** What both forms of the review read and do. */
export interface ReviewModel {
  draft: DraftClassification;
  state: ReviewState;
  data: ReviewData;
  captured: string;
  coverImageUrl: string | null;
  tags: TagRecord[];
  update(change: (s: ReviewState) => ReviewState): void;
  tagView(id: string): TagView;
  typeView(id: string): TagView;
  /** Name of a link end as lists show it. */
  endName(ref: NodeRef): string;
  /** Memos a link may join: kept proposed memos (matched ones under their id), then visible memos. */
  choices: Choice[];
  /** The matched memo's own tag ids. */
  onMemo(memo: ProposedNode): Set<string>;
  gaps(memo: ProposedNode): GapUpdate[];
  avatarColor(tagIds: readonly string[]): string;
  tagEditor(memo: ProposedNode): ReactElement;
}
