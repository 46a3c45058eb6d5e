// Fills the vault's ports: the session the frame and the views consult, the hidden-memo
// service the memo service routes to, the dialogs and the "Vault" settings section.

import { vault } from "../app/ports";
import { settingsSections, vaultDialogs } from "../app/screens";
import { windowLabel } from "../ipc";
import {
  addLinkToHidden,
  anyHiddenMemo,
  forgetLinkType,
  forgetTag,
  hiddenLinkTypeCounts,
  hiddenTagCounts,
  addTagToHidden,
  connectionsOfHidden,
  editHidden,
  forgetMemo,
  hide,
  hideMany,
  readHidden,
  readHiddenForExport,
  readHiddenListing,
  removeLinkOfHidden,
  removeTagFromHidden,
  retypeLinkOfHidden,
  reverseLinkOfHidden,
  tagsOfHidden,
  unhide,
  upgradeLegacyPayloads,
} from "./hiddenMemos";
import { VaultDialogs } from "./VaultDialogs";
import { VaultSettings } from "./VaultSettings";
import { ensureUnlocked, keepUnsavedText, loadVault, lock, takeUnsavedText, vaultState, vaultStatus } from "./vaultService";

export function installVault(): void {
  vault.fill({
    session: {
      status: vaultStatus,
      // Only the main window drops a key left in the host: the capture page reloads on every
      // switch and must not lock the user out of the main window.
      loadState: () => loadVault({ dropHostKey: windowLabel() === "main" }),
      lock,
      ensureUnlocked,
      keepUnsaved: keepUnsavedText,
      takeUnsaved: (id) => (vaultState.get().isUnlocked ? takeUnsavedText(id) : null),
    },
    store: {
      upgradeLegacyPayloads,
      hide,
      hideMany,
      unhide,
      editHidden,
      readHidden,
      readHiddenListing,
      afterNodeDeleted: forgetMemo,
    },
    edits: {
      addLink: (from, to, type) => addLinkToHidden(from, to, type),
      addTag: (id, tagId, implications) => addTagToHidden(id, tagId, implications),
      removeTag: (id, tagId, implications) => removeTagFromHidden(id, tagId, implications),
    },
    view: {
      readView: readHidden,
      tags: tagsOfHidden,
      connections: connectionsOfHidden,
      readForExport: readHiddenForExport,
      addTag: (id, tagId) => addTagToHidden(id, tagId),
      removeTag: (id, tagId) => removeTagFromHidden(id, tagId),
      removeLink: removeLinkOfHidden,
      reverseLink: reverseLinkOfHidden,
      retypeLink: retypeLinkOfHidden,
      addLink: addLinkToHidden,
    },
    vocabulary: {
      anyHidden: anyHiddenMemo,
      tagCounts: hiddenTagCounts,
      linkTypeCounts: hiddenLinkTypeCounts,
      forgetTag,
      forgetLinkType,
    },
  });
  vaultDialogs.fill(VaultDialogs);
  settingsSections.vault.fill(VaultSettings);
}
