// What the frame hands to the screens it hosts. The screens implement these props.

import type { FrameActionContext } from "./actions/context";
import type { FrameRequest, LinkRequest, ListFilters, PendingFilter } from "./frameState";

export interface MemoBrowserProps {
  /** Opens a memo over the list. */
  onOpenMemo: (id: string) => void;
  onCreateMemo: () => void;
  /** Whether the list is the visible screen (no memo open). It stays mounted while hidden. */
  visible: boolean;
  /** A request to apply once; call `onFilterApplied` when it was. */
  pendingFilter: PendingFilter | null;
  onFilterApplied: () => void;
  onFiltersChange: (filters: ListFilters) => void;
  onHighlightChange: (id: string | null) => void;
  /** The element below the sidebar's section list for the selection controls; null while the
   *  sidebar is collapsed. */
  selectionSlot: HTMLElement | null;
}

export interface MemoDetailProps {
  nodeId: string;
  /** "Back" when more than one memo is stacked, else "Memos". */
  backLabel: string;
  /** The memo was just created from the frame: focus its name. */
  focusName: boolean;
  onBack: () => void;
  onOpenMemo: (id: string) => void;
  onFocusInGraph: (id: string) => void;
  /** A memo extracted from this one: it is marked as created and opened. */
  onExtracted: (id: string) => void;
  /** Only when the request names this memo. */
  linkRequest: LinkRequest | null;
}

export interface TagsLinksPageProps {
  onFilterByTag: (tagId: string) => void;
  onFilterByEdgeType: (edgeTypeId: string) => void;
}

export interface CommandPaletteProps {
  onClose: () => void;
  /** The window's actions (a new memo); toggling the palette closes it. */
  frameActions: FrameActionContext;
  /** Goes where a chosen item leads. */
  navigate: (request: FrameRequest) => void;
  listFilters: ListFilters;
  /** The memo shown, else the one highlighted in the list. */
  contextMemoId: string | null;
}

export interface SetupGateProps {
  mode: "gate";
  /** Onboarding finished (only with a database; without one, choosing a workspace reloads). */
  onFinish: () => void;
}
