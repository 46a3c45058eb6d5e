// Seams through which the memo service hands work to features built on top of it: hidden
// memos (the vault) and image references of memos. Those features install their own
// implementations at start-up; until then the defaults below apply.

import { VaultException } from "../db/errors";
import type { NodeRecord } from "../db/schema";
import type { NodeChanges } from "./node.service";

export interface HiddenMemoHooks {
  /** Brings hidden memos stored in an older payload form up to date (before any hidden edit). */
  upgradeLegacyPayloads(): Promise<void>;
  /** Seals a visible memo's fields into its payload and answers the hidden memo. */
  hide(id: string): Promise<NodeRecord>;
  /** Restores a hidden memo's fields from its payload and answers the visible memo. */
  unhide(id: string): Promise<NodeRecord>;
  /** Applies field changes to a hidden memo's payload and answers the memo as read from it. */
  editHidden(id: string, changes: NodeChanges): Promise<NodeRecord>;
  /** Answers a hidden memo as read from its payload. */
  readHidden(row: NodeRecord): Promise<NodeRecord>;
  /** After a memo was deleted: drops links to it kept inside hidden memos' payloads (when unlocked). */
  afterNodeDeleted(id: string): Promise<void>;
}

export interface ImageReferenceHooks {
  /** After a note was saved: brings the memo's note-image references up to date. */
  noteChanged(nodeId: string, note: string | null): Promise<void>;
  /** After a cover was set or cleared: brings the memo's cover reference up to date. */
  coverChanged(nodeId: string, oldHash: string | null, newHash: string | null): Promise<void>;
}

const VAULT_MISSING = "The vault is not set up";

const defaultHiddenMemoHooks: HiddenMemoHooks = {
  upgradeLegacyPayloads: async () => undefined,
  hide: async () => {
    throw new VaultException("notSetup", VAULT_MISSING);
  },
  unhide: async () => {
    throw new VaultException("notSetup", VAULT_MISSING);
  },
  editHidden: async () => {
    throw new VaultException("notSetup", VAULT_MISSING);
  },
  readHidden: async (row) => row,
  afterNodeDeleted: async () => undefined,
};

const defaultImageReferenceHooks: ImageReferenceHooks = {
  noteChanged: async () => undefined,
  coverChanged: async () => undefined,
};

let hiddenMemoHooks: HiddenMemoHooks = defaultHiddenMemoHooks;
let imageReferenceHooks: ImageReferenceHooks = defaultImageReferenceHooks;

export function installHiddenMemoHooks(hooks: HiddenMemoHooks | null): void {
  hiddenMemoHooks = hooks ?? defaultHiddenMemoHooks;
}

export function installImageReferenceHooks(hooks: ImageReferenceHooks | null): void {
  imageReferenceHooks = hooks ?? defaultImageReferenceHooks;
}

export function hiddenMemos(): HiddenMemoHooks {
  return hiddenMemoHooks;
}

export function imageReferences(): ImageReferenceHooks {
  return imageReferenceHooks;
}
