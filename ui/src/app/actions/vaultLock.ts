import type { UserAction } from "../action";
import { vault } from "../ports";
import type { FrameActionContext } from "./context";

const unlocked = () => vault.get().session.status.get().unlocked;

/** Locks the unlocked vault: hidden memos leave the views. */
export const lockVault: UserAction<FrameActionContext> = {
  id: "action:lock-vault",
  label: () => "Lock vault",
  icon: "lock",
  keywords: "vault hidden lock secure private",
  available: () => vault.filled() && unlocked(),
  perform: () => vault.get().session.lock(),
};

/** Asks for the vault's password (or sets a vault up) so hidden memos show. */
export const unlockVault: UserAction<FrameActionContext> = {
  id: "action:unlock-vault",
  label: () => "Unlock vault",
  icon: "unlock",
  keywords: "vault hidden unlock reveal private",
  available: () => vault.filled() && !unlocked(),
  perform: async () => {
    await vault.get().session.ensureUnlocked();
  },
};
