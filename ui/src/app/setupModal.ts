import { createStore, useStore } from "../core/store";

/** Whether the setup steps show as a dialog over the frame ("Reopen setup" opens it). */
export const setupModalOpen = createStore<boolean>(false);

export function useSetupModalOpen(): boolean {
  return useStore(setupModalOpen);
}
