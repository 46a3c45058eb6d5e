// State of the main window's frame and the changes the screens it hosts may ask for.

import type { SectionId } from "./sections";

export type MemoView = "list" | "map" | "timeline" | "graph";

/** A request handed to the memo browser once. */
export type PendingFilter =
  | { tagId: string }
  | { edgeTypeId: string }
  | { view: MemoView }
  | { focusNodeId: string; view: MemoView }
  | { clearFocus: true };

export interface ListFilters {
  tagIds: readonly string[];
  edgeTypeIds: readonly string[];
  focusNodeId: string | null;
}

export interface LinkRequest {
  nodeId: string;
  mode: "existing" | "new";
  token: number;
}

export interface LastCapture {
  name: string;
  createdAt: Date;
}

export interface FrameState {
  section: SectionId;
  memoStack: readonly string[];
  createdMemoId: string | null;
  paletteOpen: boolean;
  pendingFilter: PendingFilter | null;
  listFilters: ListFilters;
  highlightedMemoId: string | null;
  linkRequest: LinkRequest | null;
  memoCount: number;
  lastCapture: LastCapture | null;
}

export const INITIAL_FRAME_STATE: FrameState = {
  section: "nodes",
  memoStack: [],
  createdMemoId: null,
  paletteOpen: false,
  pendingFilter: null,
  listFilters: { tagIds: [], edgeTypeIds: [], focusNodeId: null },
  highlightedMemoId: null,
  linkRequest: null,
  memoCount: 0,
  lastCapture: null,
};

export type FrameAction =
  | { type: "goToSection"; section: SectionId }
  | { type: "pushMemo"; id: string }
  /** Opens one memo on its own (palette): section "nodes", the stack holds only it. */
  | { type: "openMemoAlone"; id: string }
  | { type: "popMemo" }
  | { type: "memoCreated"; id: string }
  /** A memo was deleted: when it is shown, go back one step. */
  | { type: "memoDeleted"; id: string }
  | { type: "setPalette"; open: boolean }
  | { type: "togglePalette" }
  /** Switches to the memo list and hands it a filter request. */
  | { type: "requestFilter"; filter: PendingFilter }
  | { type: "filterApplied" }
  | { type: "reportFilters"; filters: ListFilters }
  | { type: "reportHighlight"; id: string | null }
  | { type: "requestLink"; nodeId: string; mode: LinkRequest["mode"] }
  | { type: "figures"; memoCount: number; lastCapture: LastCapture | null };

/** The frame's changes a hosted overlay may ask for: another section, memo, filter or link. */
export type FrameRequest = Extract<FrameAction, { type: "goToSection" | "openMemoAlone" | "requestFilter" | "requestLink" }>;

export function frameReducer(state: FrameState, action: FrameAction): FrameState {
  switch (action.type) {
    case "goToSection":
      return { ...state, section: action.section, memoStack: [], createdMemoId: null };
    case "pushMemo":
      return { ...state, memoStack: [...state.memoStack, action.id] };
    case "openMemoAlone":
      return { ...state, section: "nodes", createdMemoId: null, memoStack: [action.id] };
    case "popMemo":
      if (state.memoStack.length === 0) return state;
      return { ...state, memoStack: state.memoStack.slice(0, -1) };
    case "memoCreated":
      return { ...state, section: "nodes", createdMemoId: action.id, memoStack: [...state.memoStack, action.id] };
    case "memoDeleted": {
      const top = state.memoStack[state.memoStack.length - 1];
      const memoStack = top === action.id ? state.memoStack.slice(0, -1) : state.memoStack;
      return memoStack === state.memoStack ? state : { ...state, memoStack };
    }
    case "setPalette":
      return state.paletteOpen === action.open ? state : { ...state, paletteOpen: action.open };
    case "togglePalette":
      return { ...state, paletteOpen: !state.paletteOpen };
    case "requestFilter":
      return { ...state, section: "nodes", memoStack: [], pendingFilter: action.filter };
    case "filterApplied":
      return state.pendingFilter === null ? state : { ...state, pendingFilter: null };
    case "reportFilters":
      return { ...state, listFilters: action.filters };
    case "reportHighlight":
      return state.highlightedMemoId === action.id ? state : { ...state, highlightedMemoId: action.id };
    case "requestLink":
      return {
        ...state,
        section: "nodes",
        memoStack: [action.nodeId],
        linkRequest: { nodeId: action.nodeId, mode: action.mode, token: (state.linkRequest?.token ?? 0) + 1 },
      };
    case "figures":
      return { ...state, memoCount: action.memoCount, lastCapture: action.lastCapture };
  }
}

/** The memo the palette acts on: the one shown, else the one highlighted in the list. */
export function contextMemoId(state: FrameState): string | null {
  return state.memoStack[state.memoStack.length - 1] ?? state.highlightedMemoId;
}
