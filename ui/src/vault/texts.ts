// The vault's texts, as the user and the services see them.

export const VAULT_ERRORS = {
  alreadySetup: "Vault is already set up",
  notSetup: "Vault has not been set up yet",
  mustUnlock: "Vault must be unlocked for this operation",
  wrongPassword: "Wrong password.",
  noPayload: "Hidden memo has no encrypted payload",
  noPayloadToEdit: "Hidden memo has no encrypted payload to edit",
  noPayloadToRestore: "Hidden memo has no encrypted payload to restore from",
  mustUpgrade: "Hidden memo payload must be upgraded before editing",
  notHidden: "Memo is not hidden",
  coverWhileHidden: "The cover image cannot be changed while the memo is hidden. Unhide it first.",
  notJson: "Decrypted payload is not valid JSON",
  notObject: "Decrypted payload is not an object",
  badShape: "Decrypted payload has unexpected shape",
  badVersion: "Decrypted payload has an unsupported version",
  retypeSummary: "Cannot change this link’s type",
  retypeIssue: "A link of that type already runs between these memos",
  invalidLink: "Invalid link",
  selfLink: "A link cannot connect a memo to itself",
} as const;

export const HIDDEN_NAME = "(hidden memo)";

export const DIALOGS = {
  setup: {
    title: "Set up the vault",
    help: "The vault protects hidden memos. Choose a password - it cannot be recovered if forgotten, and losing it destroys access to every hidden memo on this database.",
    password: "Password",
    confirm: "Confirm password",
    submit: "Set up vault",
    busy: "Setting up…",
    tooShort: "Use at least 6 characters.",
    mismatch: "Passwords do not match.",
  },
  unlock: {
    title: "Unlock the vault",
    help: "Enter your vault password to view or modify hidden memos.",
    password: "Password",
    submit: "Unlock",
    busy: "Unlocking…",
  },
  change: {
    title: "Change vault password",
    current: "Current password",
    next: "New password",
    confirm: "Confirm new password",
    submit: "Update password",
    busy: "Updating…",
    tooShort: "Use at least 6 characters.",
    mismatch: "New passwords do not match.",
  },
  reset: {
    title: "Reset the vault",
    helpBefore: "Use this only if you have lost your vault password. It permanently deletes",
    countLoading: "every hidden memo",
    countOne: "1 hidden memo",
    countMany: (n: number) => `all ${n} hidden memos`,
    helpAfter:
      "and their images on this database, then lets you set a brand-new password. Deleted hidden memos cannot be recovered. Your other memos are not affected.",
    labelBefore: "Type ",
    labelBold: "delete",
    labelAfter: " to confirm",
    submit: "Delete hidden memos",
    busy: "Deleting…",
  },
  cancel: "Cancel",
} as const;

export const SECTION = {
  eyebrow: "06 · Privacy",
  title: "Hidden memos vault",
  description: "The password-gated vault that keeps hidden memos invisible and their contents encrypted at rest.",
  notSetUp: "Not set up",
  unlocked: "Unlocked",
  locked: "Locked",
  vaultField: "Vault",
  setUp: "Set up vault",
  lockNow: "Lock now",
  changePassword: "Change password",
  unlock: "Unlock",
  autoLockField: "Auto-lock after",
  autoLockHint: "The vault relocks itself when you've been idle this long.",
  autoLockLabel: "Auto-lock minutes",
  autoLockSuffix: "minutes of inactivity",
  calloutTitle: "Password cannot be recovered",
  calloutBody:
    "Hidden memos are encrypted with a key derived from your vault password. Losing it destroys access to every hidden memo on this database - there is no recovery path.",
  resetBody: "Lost your password? You can start over with a new one - this permanently deletes every hidden memo first.",
  resetButton: "Reset vault & delete hidden memos",
} as const;

export const LOCKED_CARD = {
  title: "This memo is hidden",
  help: "Unlock the vault to view its contents. The vault will auto-lock after a period of inactivity.",
  unlock: "Unlock vault",
} as const;
