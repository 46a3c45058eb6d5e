// A signal raised after each write of memos through this service, for screens that show
// figures of all memos (the sidebar's count and last capture) and must follow any change:
// a rename in the detail, an agent's edit, an accepted draft.
import { createStore } from "../../core/store";

export const nodeWrites = createStore(0);

export function noteNodeWrite(): void {
  nodeWrites.set(nodeWrites.get() + 1);
}
