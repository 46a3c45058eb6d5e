// The seeded vocabulary. The fixed ids are shared with the host's seed migration (0001) and
// prune migration (0015), and let imports recognise the seeded rows; a test checks that the
// migration files agree with this list. Not every id is a strict RFC 4122 UUID.

export interface SeededTag {
  id: string;
  name: string;
  colorHex: string;
  /** Inserted by the seed migration as well as by the interface's seeder. */
  inMigration: boolean;
}

export interface SeededEdgeType {
  id: string;
  name: string;
  colorHex: string;
  description: string | null;
}

export const TAG_IDS = {
  person: "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d",
  place: "b2c3d4e5-f6a7-4b8c-9d0e-1f2a3b4c5d6e",
  idea: "c3d4e5f6-a7b8-4c9d-0e1f-2a3b4c5d6e7f",
  book: "d4e5f6a7-b8c9-4d0e-1f2a-3b4c5d6e7f8a",
  musician: "a7c3e1d9-5b2f-4e8a-9c1d-3f6b8a0e2d4c",
  album: "c8189c8d-3f63-45bd-81b4-a540e2e9aa67",
  song: "1f799bdd-5846-49fd-8700-fbb322e1ca7d",
} as const;

export const EDGE_TYPE_IDS = {
  relatedTo: "e1f2a3b4-c5d6-4e7f-8a9b-0c1d2e3f4a5b",
  references: "f6a7b8c9-d0e1-4f2a-3b4c-5d6e7f8a9b0c",
  createdBy: "633a7c8e-2cc2-4136-8944-dbd40ec3c4b9",
  partOf: "39a4c0db-3881-4072-9d8b-d616754a2683",
  contradicts: "a7b8c9d0-e1f2-4a3b-4c5d-6e7f8a9b0c1d",
  follows: "b8c9d0e1-f2a3-4b4c-5d6e-7f8a9b0c1d2e",
  mentions: "c9d0e1f2-a3b4-4c5d-6e7f-8a9b0c1d2e3f",
} as const;

/** The id of the generic link type "related to". */
export const GENERIC_EDGE_TYPE_ID = EDGE_TYPE_IDS.relatedTo;

export const DEFAULT_TAGS: readonly SeededTag[] = [
  { id: TAG_IDS.person, name: "person", colorHex: "#6366f1", inMigration: true },
  { id: TAG_IDS.place, name: "place", colorHex: "#10b981", inMigration: true },
  { id: TAG_IDS.idea, name: "idea", colorHex: "#f59e0b", inMigration: true },
  { id: TAG_IDS.book, name: "book", colorHex: "#ec4899", inMigration: true },
  { id: TAG_IDS.musician, name: "musician", colorHex: "#a855f7", inMigration: true },
  { id: TAG_IDS.album, name: "album", colorHex: "#0ea5e9", inMigration: false },
  { id: TAG_IDS.song, name: "song", colorHex: "#14b8a6", inMigration: false },
];

export const REFERENCES_DESCRIPTION = "The source memo cites, quotes, or points to the target memo.";

/** The link types the interface's seeder inserts. */
export const DEFAULT_EDGE_TYPES: readonly SeededEdgeType[] = [
  {
    id: EDGE_TYPE_IDS.relatedTo,
    name: "related to",
    colorHex: "#64748b",
    description: "A generic connection between two memos, applied when no more specific link type fits.",
  },
  { id: EDGE_TYPE_IDS.references, name: "references", colorHex: "#3b82f6", description: REFERENCES_DESCRIPTION },
  {
    id: EDGE_TYPE_IDS.createdBy,
    name: "created by",
    colorHex: "#8b5cf6",
    description:
      "The source is a work made by the target: an album by a musician, a book by an author, a painting by a painter.",
  },
  {
    id: EDGE_TYPE_IDS.partOf,
    name: "part of",
    colorHex: "#f97316",
    description:
      "The source is a piece of the target whole: a song on an album, a chapter in a book, an article in a series.",
  },
];

/** Link types only the seed migration inserted; the prune migration drops them where unused. */
export const MIGRATION_ONLY_EDGE_TYPES: readonly SeededEdgeType[] = [
  { id: EDGE_TYPE_IDS.contradicts, name: "contradicts", colorHex: "#dc2626", description: null },
  { id: EDGE_TYPE_IDS.follows, name: "follows", colorHex: "#8b5cf6", description: null },
  { id: EDGE_TYPE_IDS.mentions, name: "mentions", colorHex: "#14b8a6", description: null },
];

export const DEFAULT_IMPLICATIONS: readonly { tagId: string; impliedId: string }[] = [
  { tagId: TAG_IDS.musician, impliedId: TAG_IDS.person },
];

export const GENERIC_EDGE_TYPE: SeededEdgeType = DEFAULT_EDGE_TYPES[0];
