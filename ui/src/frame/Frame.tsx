import { Suspense, useCallback, useEffect, useReducer, useRef, useState, type ComponentType, type ReactNode } from "react";
import { listen, type UnlistenFn } from "../ipc";
import { ToastView } from "../kit/ToastView";
import { ViewBoundary } from "../kit/ViewBoundary";
import { useStore } from "../core/store";
import { uiPrefsLoaded, useUiPrefs } from "../kit/uiPrefs";
import { createNode, nodeWrites } from "../services/node.service";
import { actionForKey, performAction } from "../app/action";
import { FRAME_ACTIONS, newMemo, type FrameActionContext } from "../app/actions";
import { useKeyLayer } from "../app/keys";
import { usePort } from "../core/port";
import { memoChanges } from "../app/memoChanges";
import { classification, embeddings, useQueueSummary } from "../app/ports";
import * as screens from "../app/screens";
import { INITIAL_FRAME_STATE, contextMemoId, frameReducer, type FrameState, type PendingFilter } from "../app/frameState";
import { isTextEntryTarget } from "../app/textEntry";
import { useStartupMark } from "../kit/startupMarks";
import { runLaunchSteps } from "./launchActions";
import type { SectionId } from "../app/sections";
import { coalesced, readSidebarFigures } from "./sidebarFigures";
import { Sidebar } from "./Sidebar";
import { TEXTS } from "./texts";
import { TitleBar } from "./TitleBar";
import { showMainWindow } from "../kit/windowControl";
import "./frame.css";

// The memo detail (its editors, the note's Markdown, the calendar and the map) is a script of
// its own, loaded when the first memo opens.

function listenSafely<T>(event: string, handler: (payload: T) => void): UnlistenFn {
  try {
    return listen<T>(event, handler);
  } catch {
    return () => {};
  }
}

/** The stored sidebar width is known (or took too long to read): until then the frame is
 *  laid out but not painted, so it never jumps from the default width. The wait is only a
 *  cap for a read that hangs; the read itself takes a few milliseconds. */
const PREFS_WAIT_MS = 1500;

type Readiness = "preparing" | "ready" | "settled";

function usePrefsReadiness(): Readiness {
  const loaded = useStore(uiPrefsLoaded);
  const [waited, setWaited] = useState(false);
  const [settled, setSettled] = useState(false);
  const ready = loaded || waited;
  useEffect(() => {
    const timer = setTimeout(() => setWaited(true), PREFS_WAIT_MS);
    return () => clearTimeout(timer);
  }, []);
  // Transitions start one frame after the first painted layout, so nothing animates into it.
  useEffect(() => {
    if (!ready || settled) return;
    const frame = requestAnimationFrame(() => setSettled(true));
    return () => cancelAnimationFrame(frame);
  }, [ready, settled]);
  return settled ? "settled" : ready ? "ready" : "preparing";
}

/** The main window: title bar, sidebar, the active section and the overlays over them.
 *  `gate` lies over everything while onboarding is not completed. */
export function Frame({ gate }: { gate?: ReactNode }) {
  const [state, dispatch] = useReducer(frameReducer, INITIAL_FRAME_STATE);
  const prefs = useUiPrefs();
  const readiness = usePrefsReadiness();
  useStartupMark("firstFrame", readiness !== "preparing");
  const queue = useQueueSummary();
  const [selectionSlot, setSelectionSlot] = useState<HTMLElement | null>(null);
  const stateRef = useRef<FrameState>(state);
  stateRef.current = state;
  const MemoBrowser = usePort(screens.memoBrowser);
  const MemoDetail = usePort(screens.memoDetail);
  const DraftsPage = usePort(screens.draftsPage);
  const TagsLinksPage = usePort(screens.tagsLinksPage);
  const SettingsPage = usePort(screens.settingsPage);
  const VaultDialogs = usePort(screens.vaultDialogs);
  const ExportDialog = usePort(screens.exportDialog);
  const FolderImportDialog = usePort(screens.folderImportDialog);
  const MarkdownImportDialog = usePort(screens.markdownImportDialog);
  const SetupDialog = usePort(screens.setupDialog);
  const UpdateBanner = usePort(screens.updateBanner);
  const CommandPalette = usePort(screens.commandPalette);
  // Mounted over the frame at all times; each shows only when it has something to show.
  const overlays: readonly [string, ComponentType][] = [
    ["vault dialogs", VaultDialogs],
    ["export dialog", ExportDialog],
    ["folder import", FolderImportDialog],
    ["Markdown import", MarkdownImportDialog],
    ["setup dialog", SetupDialog],
    ["toast", ToastView],
    ["update banner", UpdateBanner],
  ];

  // Launch work: once per page, each step on its own.
  useEffect(() => {
    runLaunchSteps();
  }, []);

  useEffect(() => {
    const offEnqueue = listenSafely("classification://enqueue", (payload) => classification.get().onEnqueue(payload));
    const offClicked = listenSafely("notification://clicked", () => {
      void showMainWindow();
      dispatch({ type: "goToSection", section: "drafts" });
    });
    return () => {
      offEnqueue();
      offClicked();
    };
  }, []);

  // A failed refresh keeps the figures shown.
  const [refreshFigures] = useState(() =>
    coalesced(async () => {
      const f = await readSidebarFigures();
      dispatch({ type: "figures", memoCount: f.memoCount, lastCapture: f.lastCapture });
    }),
  );

  useEffect(refreshFigures, [refreshFigures, state.section, state.memoStack.length, queue.count]);
  // Any write of memos, wherever it comes from (a rename in the detail, an agent), moves them;
  // so does a hide, which writes through the vault.
  useEffect(() => nodeWrites.subscribe(refreshFigures), [refreshFigures]);
  useEffect(
    () =>
      memoChanges.subscribe(() => {
        for (const id of memoChanges.get().deleted) dispatch({ type: "memoDeleted", id });
        refreshFigures();
      }),
    [refreshFigures],
  );

  // The frame's action keys (the command-bar shortcut) come before the views' keys: a view's
  // own use of the same press (Ctrl with a list-navigation key) must not hide the palette.
  // Registered first, this layer comes after every popover, picker and dialog.
  useKeyLayer("overlay", true, (e) => {
    const action = actionForKey(FRAME_ACTIONS, e, frameActions.current);
    if (!action) return false;
    void performAction(action, frameActions.current);
    return true;
  });

  // Escape back from a memo.
  useKeyLayer("frame", true, (e) => {
    if (e.key !== "Escape") return false;
    const s = stateRef.current;
    if (s.paletteOpen || s.section !== "nodes" || s.memoStack.length === 0) return false;
    if (isTextEntryTarget(e.target) || isTextEntryTarget(document.activeElement)) return false;
    dispatch({ type: "popMemo" });
    return true;
  });

  // Frame operations handed to the hosted screens.
  const goToSection = useCallback((section: SectionId) => dispatch({ type: "goToSection", section }), []);
  const openMemo = useCallback((id: string) => dispatch({ type: "pushMemo", id }), []);
  const requestFilter = useCallback((filter: PendingFilter) => dispatch({ type: "requestFilter", filter }), []);

  const frameActions = useRef<FrameActionContext>({
    createMemo: async () => {
      const memo = await createNode({ name: TEXTS.newMemoName });
      embeddings.get().queueForReembedding([memo.id]);
      dispatch({ type: "memoCreated", id: memo.id });
    },
    togglePalette: () => dispatch({ type: "togglePalette" }),
  });
  const createMemo = useCallback(() => void performAction(newMemo, frameActions.current), []);

  const closePalette = useCallback(() => dispatch({ type: "setPalette", open: false }), []);

  const collapsed = prefs.sidebarCollapsed;
  const top = state.memoStack[state.memoStack.length - 1];

  return (
    <div
      className={["app", collapsed && "app--collapsed", readiness !== "settled" && `app--${readiness}`]
        .filter(Boolean)
        .join(" ")}
      data-testid="frame"
      data-ready={readiness === "preparing" ? "false" : "true"}
    >
      <TitleBar collapsed={collapsed} />
      <ViewBoundary name="sidebar" variant="section">
        <Sidebar
          collapsed={collapsed}
          section={state.section}
          onSection={goToSection}
          memoCount={state.memoCount}
          queue={queue}
          lastCapture={state.lastCapture}
          selectionSlotRef={setSelectionSlot}
        />
      </ViewBoundary>
      <main className="app__content" data-section={state.section}>
        {state.section === "nodes" && (
          <div className="app__section app__section--nodes">
            <div className="app__memo-list" hidden={top !== undefined}>
              <ViewBoundary name="memo browser">
                <MemoBrowser
                  visible={top === undefined}
                  onOpenMemo={openMemo}
                  onCreateMemo={createMemo}
                  pendingFilter={state.pendingFilter}
                  onFilterApplied={() => dispatch({ type: "filterApplied" })}
                  onFiltersChange={(filters) => dispatch({ type: "reportFilters", filters })}
                  onHighlightChange={(id) => dispatch({ type: "reportHighlight", id })}
                  selectionSlot={collapsed ? null : selectionSlot}
                />
              </ViewBoundary>
            </div>
            {top !== undefined && (
              <ViewBoundary name="memo detail" key={`${state.memoStack.length}:${top}`}>
                <Suspense fallback={null}>
                <MemoDetail
                  nodeId={top}
                  backLabel={state.memoStack.length > 1 ? TEXTS.backStacked : TEXTS.backToList}
                  focusName={state.createdMemoId === top}
                  onBack={() => dispatch({ type: "popMemo" })}
                  onOpenMemo={openMemo}
                  onFocusInGraph={(id) => requestFilter({ focusNodeId: id, view: "graph" })}
                  onExtracted={(id) => dispatch({ type: "memoCreated", id })}
                  linkRequest={state.linkRequest?.nodeId === top ? state.linkRequest : null}
                />
                </Suspense>
              </ViewBoundary>
            )}
          </div>
        )}
        {state.section === "drafts" && (
          <div className="app__section app__section--drafts">
            <ViewBoundary name="drafts">
              <DraftsPage />
            </ViewBoundary>
          </div>
        )}
        {state.section === "library" && (
          <div className="app__section app__section--library">
            <ViewBoundary name="tags and links">
              <TagsLinksPage
                onFilterByTag={(tagId) => requestFilter({ tagId })}
                onFilterByEdgeType={(edgeTypeId) => requestFilter({ edgeTypeId })}
              />
            </ViewBoundary>
          </div>
        )}
        {state.section === "settings" && (
          <div className="app__section app__section--settings">
            <ViewBoundary name="settings">
              <SettingsPage />
            </ViewBoundary>
          </div>
        )}
      </main>

      {overlays.map(([name, Overlay]) => (
        <ViewBoundary key={name} name={name} variant="overlay">
          <Overlay />
        </ViewBoundary>
      ))}
      {state.paletteOpen && (
        <ViewBoundary name="command palette" variant="overlay">
          <CommandPalette
            onClose={closePalette}
            frameActions={frameActions.current}
            navigate={dispatch}
            listFilters={state.listFilters}
            contextMemoId={contextMemoId(state)}
          />
        </ViewBoundary>
      )}
      {gate && (
        <ViewBoundary name="setup gate" variant="overlay">
          {gate}
        </ViewBoundary>
      )}
    </div>
  );
}
