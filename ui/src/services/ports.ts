// The ports the memo service's writes call into: the vault (hidden memos keep their fields in
// an encrypted payload) and the image pool (references of notes and covers). They sit with the
// services so a write reaches its feature without the services depending on anything above
// them; app/ports.ts lists them with the other ports.

import { definePort } from "../core/port";
import { createStore, type ReadOnlyStore } from "../core/store";
import type { NodeRecord, TagRecord } from "../db/schema";
import type { Implication } from "./impliedTag.service";
import type { Connection, LinkDirection, NodeChanges } from "./node/types";

const idle = async (): Promise<void> => {};

// ---------------------------------------------------------------------------------------------
// The vault: hidden memos keep their fields, tags and links in an encrypted payload.

export interface VaultStatus {
  /** A vault has been set up in this workspace. */
  exists: boolean;
  /** A vault exists and is unlocked: hidden memos are visible. */
  unlocked: boolean;
}

export interface VaultSession {
  /** The vault's state as the sidebar and the views show it. */
  status: ReadOnlyStore<VaultStatus>;
  /** Reads whether a vault exists and whether it is unlocked (a launch step). */
  loadState(): Promise<void>;
  /** Locks the vault (sidebar "Lock"). */
  lock(): Promise<void>;
  /** Makes sure the vault is unlocked before a hidden memo is touched; false when the user did
   *  not finish the unlock or set-up dialog. */
  ensureUnlocked(): Promise<boolean>;
  /** Keeps a hidden memo's unsaved note that a lock interrupted (memory only, never stored). */
  keepUnsaved(nodeId: string, text: string): void;
  /** The kept unsaved note of a hidden memo, handed out once after an unlock; null when none. */
  takeUnsaved(nodeId: string): string | null;
}

/** What the memo service hands to the vault. */
export interface HiddenMemoStore {
  /** Brings hidden memos stored in an older payload form up to date (before any hidden edit). */
  upgradeLegacyPayloads(): Promise<void>;
  /** Seals a visible memo's fields into its payload and answers the hidden memo. */
  hide(id: string): Promise<NodeRecord>;
  /**
   * Hides memos in their order, in batches of one transaction each, with one clean-up of the
   * database's log at the end; each id goes into `done` once its batch is stored. Throws at the
   * first failure, with the memos before it hidden.
   */
  hideMany(ids: readonly string[], done: string[]): Promise<void>;
  /** Restores a hidden memo's fields from its payload and answers the visible memo. */
  unhide(id: string): Promise<NodeRecord>;
  /** Applies field changes to a hidden memo's payload and answers the memo as read from it. */
  editHidden(id: string, changes: NodeChanges): Promise<NodeRecord>;
  /** Answers a hidden memo as read from its payload. */
  readHidden(row: NodeRecord): Promise<NodeRecord>;
  /** Hidden memos as the memo list shows them: read from their payloads, with the tags they name. */
  readHiddenListing(rows: readonly NodeRecord[]): Promise<{ node: NodeRecord; tags: TagRecord[] }[]>;
  /** After a memo was deleted: drops links to it kept inside hidden memos' payloads (when unlocked). */
  afterNodeDeleted(id: string): Promise<void>;
}

/** Changes of the selection panel's bulk actions to hidden memos (into their payload). */
export interface HiddenMemoEdits {
  addLink(fromNodeId: string, toNodeId: string, edgeTypeId: string): Promise<void>;
  addTag(nodeId: string, tagId: string, implications: readonly Implication[]): Promise<void>;
  removeTag(nodeId: string, tagId: string, implications: readonly Implication[]): Promise<void>;
}

/** The memo detail's reads and edits of one hidden memo. */
export interface HiddenMemoView {
  /** The memo as read from its payload. */
  readView(node: NodeRecord): Promise<NodeRecord>;
  tags(nodeId: string): Promise<TagRecord[]>;
  connections(nodeId: string): Promise<Connection[]>;
  /**
   * Many hidden memos at once, for the export: each read from its payload, its tags by name and
   * its outgoing links in stored order, every payload opened once.
   */
  readForExport(rows: readonly NodeRecord[]): Promise<HiddenExportView[]>;
  addTag(nodeId: string, tagId: string): Promise<void>;
  removeTag(nodeId: string, tagId: string): Promise<void>;
  removeLink(nodeId: string, edgeId: string): Promise<void>;
  reverseLink(nodeId: string, edgeId: string): Promise<void>;
  retypeLink(nodeId: string, edgeId: string, edgeTypeId: string): Promise<void>;
  addLink(nodeId: string, targetId: string, edgeTypeId: string, direction: LinkDirection): Promise<void>;
}

export interface HiddenExportView {
  node: NodeRecord;
  tags: TagRecord[];
  outgoing: { otherNodeId: string; edgeTypeId: string }[];
}

/** What the Tags & links page needs of hidden memos. */
export interface HiddenVocabulary {
  /** Whether any hidden memo exists (known without unlocking). */
  anyHidden(): Promise<boolean>;
  /** Tag id to the number of hidden memos carrying it; empty while locked. */
  tagCounts(): Promise<Map<string, number>>;
  /** Link-type id to the number of hidden links of that type; empty while locked. */
  linkTypeCounts(): Promise<Map<string, number>>;
  /** Removes a tag from every hidden memo's payload (only while unlocked). */
  forgetTag(tagId: string): Promise<void>;
  /** Removes every link of a type from hidden memos' payloads (only while unlocked). */
  forgetLinkType(edgeTypeId: string): Promise<void>;
}

export interface VaultFeature {
  session: VaultSession;
  store: HiddenMemoStore;
  edits: HiddenMemoEdits;
  view: HiddenMemoView;
  vocabulary: HiddenVocabulary;
}

export const HIDDEN_UNAVAILABLE = "Hidden memos cannot be opened in this build yet: the vault is not available.";

// Without a vault every memo is visible: reads pass memos through, clean-ups have nothing to do,
// and whatever would touch a hidden memo fails plainly.
const unavailable = async (): Promise<never> => {
  throw new Error(HIDDEN_UNAVAILABLE);
};

export const vault = definePort<VaultFeature>("vault", {
  session: {
    status: createStore<VaultStatus>({ exists: false, unlocked: false }),
    loadState: idle,
    lock: idle,
    ensureUnlocked: async () => false,
    keepUnsaved: () => undefined,
    takeUnsaved: () => null,
  },
  store: {
    upgradeLegacyPayloads: idle,
    hide: unavailable,
    hideMany: unavailable,
    unhide: unavailable,
    editHidden: unavailable,
    readHidden: async (row) => row,
    readHiddenListing: async (rows) => rows.map((node) => ({ node, tags: [] })),
    afterNodeDeleted: idle,
  },
  edits: { addLink: unavailable, addTag: unavailable, removeTag: unavailable },
  view: {
    readView: unavailable,
    tags: unavailable,
    connections: unavailable,
    readForExport: unavailable,
    addTag: unavailable,
    removeTag: unavailable,
    removeLink: unavailable,
    reverseLink: unavailable,
    retypeLink: unavailable,
    addLink: unavailable,
  },
  vocabulary: {
    anyHidden: async () => false,
    tagCounts: async () => new Map(),
    linkTypeCounts: async () => new Map(),
    forgetTag: idle,
    forgetLinkType: idle,
  },
});

// ---------------------------------------------------------------------------------------------
// Images of memos (covers and images in notes).

/** An image row: its content hash, stored extension and size in bytes. */
export interface ImageRow {
  hash: string;
  ext: string;
  byteSize: number;
}

export interface ImageFeature {
  /** Stores an image's bytes in the pool and records its row (unless one exists). */
  storeImage(file: Blob, ext: string): Promise<ImageRow>;
  /** After a note was saved: brings the memo's note-image references up to date. */
  noteChanged(nodeId: string, note: string | null): Promise<void>;
  /** After a cover was set or cleared: brings the memo's cover reference up to date. */
  coverChanged(nodeId: string, oldHash: string | null, newHash: string | null): Promise<void>;
  /** Removes image files no memo refers to any more (a launch step). */
  cleanUpUnreferenced(): Promise<void>;
}

export const IMAGES_UNAVAILABLE = "Images cannot be stored in this build yet: the image pool is not available.";

export const images = definePort<ImageFeature>("images", {
  storeImage: async () => {
    throw new Error(IMAGES_UNAVAILABLE);
  },
  noteChanged: idle,
  coverChanged: idle,
  cleanUpUnreferenced: idle,
});
