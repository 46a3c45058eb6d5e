import type { UserAction } from "../action";
import { vault } from "../ports";
import type { FrameActionContext } from "./context";

const status = () => vault.get().session.status.get();

/** Locks the unlocked vault: hidden memos leave the views. */
export const lockVault: UserAction<FrameActionContext> = {
  id: "action:lock-vault",
  label: () => "Lock vault",
  icon: "lock",
  keywords: "vault hidden lock secure private",
  available: () => vault.filled() && status().exists && status().unlocked,
  perform: () => vault.get().session.lock(),
};

/** Asks for the vault's password so hidden memos show; offered only when a vault exists. */
export const unlockVault: UserAction<FrameActionContext> = {
  id: "action:unlock-vault",
  label: () => "Unlock vault",
  icon: "unlock",
  keywords: "vault hidden unlock reveal private",
  available: () => vault.filled() && status().exists && !status().unlocked,
  perform: async () => {
    await vault.get().session.ensureUnlocked();
  },
};
