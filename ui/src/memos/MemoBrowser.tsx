// The "Memos" section: loads the workspace's memos, keeps the filter, the view and the
// selection, and shows the list (or the other views) with the toolbar, the filter bar and
// the selection panel. It stays mounted while a memo is open, so all of this survives.

import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { createPortal } from "react-dom";
import type { MemoView } from "../app/frameState";
import type { MemoBrowserProps } from "../app/hostedProps";
import { useStartupMark } from "../kit/startupMarks";
import { Icon } from "../kit/Icon";
import { setUiPref, uiPrefs } from "../kit/uiPrefs";
import { performAction, type UserAction } from "../app/action";
import { deleteMemo, hideMemo, type MemoActionContext } from "../app/actions";
import { memoExport, useVaultStatus, vault } from "../app/ports";
import { useListNavKeys } from "../kit/listNavKeys";
import type { FilterMenuView } from "./filters/AddFilterMenu";
import { bulkActions, useBulkStatus } from "./selection/bulkPanel";
import { ContextMenu } from "./ContextMenu";
import { FilterBar } from "./filters/FilterBar";
import { edgeTypeFilterOptions, tagFilterOptions } from "./filters/filterOptions";
import type { FilterOption } from "./filters/filterPills";
import { EMPTY_FILTER, addId, focusedOn, prepareFilter, type FilterState } from "./filters/filterState";
import { HomeOverview } from "./HomeOverview";
import { KeyCaps } from "./KeyCaps";
import { homeStats } from "./listing";
import type { MemoRow } from "./memoRow";
import { SelectionPanel } from "./selection/SelectionPanel";
import { NO_SELECTION, allSelected, clickAction, rangeSelected, toggled, withoutMissing, type SelectionState } from "./selection/selection";
import { TEXTS } from "./texts";
import { NewButton, SearchField, ViewSwitcher } from "./Toolbar";
import { useBrowserKeys } from "./useBrowserKeys";
import { useFrameReports } from "./useFrameReports";
import { useLatest } from "./useLatest";
import { useListRows } from "./useListRows";
import { useMemoData } from "./useMemoData";
import { useNewMemo } from "./useNewMemo";
import { ListView } from "./views/ListView";
import { BrowserView } from "./views/BrowserView";
import "./memo-browser.css";

const NO_ROWS: MemoRow[] = [];

type OpenMenu = { kind: "memo"; row: MemoRow; x: number; y: number } | { kind: "selection"; x: number; y: number };

/** The memo menu keeps 220 px from the right and bottom edges, the selection menu 220 and 260. */
const MEMO_MENU_MARGINS = { right: 220, bottom: 220 };
const SELECTION_MENU_MARGINS = { right: 220, bottom: 260 };

export function MemoBrowser(props: MemoBrowserProps) {
  const active = props.visible;
  const navKeys = useListNavKeys();
  const { data, loadError, reload, captureShortcut } = useMemoData(active);

  // ------------------------------------------------------------------------------------------
  // View, filter, search

  const [view, setView] = useState<MemoView>("list");
  const [filter, setFilter] = useState<FilterState>(EMPTY_FILTER);
  const [searchText, setSearchText] = useState("");
  const [menu, setMenu] = useState<{ open: boolean; view: FilterMenuView }>({ open: false, view: "root" });
  const searchRef = useRef<HTMLInputElement>(null);

  // A query emptied any other way (pill, Shift-F, "Clear all") empties the field too.
  useEffect(() => {
    if (filter.query === "" && searchText !== "") setSearchText("");
    // Only a change of the query decides; typing into the field sets both at once.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [filter.query]);

  const [viewArea, setViewArea] = useState<HTMLDivElement | null>(null);

  const focusOn = useCallback((id: string) => {
    setSearchText("");
    setFilter(focusedOn(id));
  }, []);

  // ------------------------------------------------------------------------------------------
  // Selection

  const [sel, setSel] = useState<SelectionState>(NO_SELECTION);
  const status = useBulkStatus();
  const { bulkError, deleteConfirm, setBulkError, setDeleteConfirm } = status;
  const [openMenu, setOpenMenu] = useState<OpenMenu | null>(null);

  /** Every change of the selection closes the delete confirmation. */
  const changeSelection = useCallback((next: SelectionState) => {
    setSel(next);
    setDeleteConfirm((c) => (c === "open" ? "closed" : c));
  }, [setDeleteConfirm]);

  const exitSelection = useCallback(() => {
    changeSelection(NO_SELECTION);
    setBulkError(null);
  }, [changeSelection, setBulkError]);

  const bulkExport = () => {
    memoExport.get().exportSelection([...sel.selected]);
    exitSelection();
  };

  // Entering select mode expands a collapsed sidebar (the panel lives there) and drops the
  // keyboard highlight, which would read as one more selected memo.
  useEffect(() => {
    if (!sel.selectMode) return;
    if (uiPrefs.get().sidebarCollapsed) setUiPref("sidebarCollapsed", false);
    setHighlight(null);
  }, [sel.selectMode]);

  useEffect(() => (data ? prepareFilter(data.rows.map((r) => r.node), data.edges) : undefined), [data]);

  // After a reload the selection forgets memos that no longer exist (an empty one has none to
  // forget, so the ids of every memo are not gathered for it).
  useEffect(() => {
    if (!data) return;
    setSel((s) => (s.selected.size === 0 && s.anchor === null ? s : withoutMissing(s, new Set(data.rows.map((r) => r.node.id)))));
  }, [data]);

  const changeView = useCallback(
    (next: MemoView) => {
      setView(next);
      if (next !== "list") exitSelection();
    },
    [exitSelection],
  );

  // ------------------------------------------------------------------------------------------
  // Derived rows

  const rows = data?.rows ?? null;
  const edges = data?.edges ?? [];
  const head = data?.head ?? null;
  useStartupMark("listHead", data !== null);
  useStartupMark("listWhole", data !== null && head === null);
  const { filtered, filterActive, sessions, sessionCount, shownSession, setSessionIndex, waiting, home, visibleRows, visibleWhole } =
    useListRows(data, filter, view);
  const visibleIds = () => visibleRows.map((r) => r.node.id);

  const [highlight, setHighlight] = useState<number | null>(null);
  useEffect(() => {
    if (highlight !== null && highlight >= visibleRows.length)
      setHighlight(visibleRows.length > 0 ? visibleRows.length - 1 : null);
  }, [visibleRows.length, highlight]);

  // Both are read only while memos are selected (the selection panel): the whole list is not
  // walked for them on every load.
  const selectedRows = useMemo(
    () => (rows && sel.selected.size > 0 ? rows.filter((r) => sel.selected.has(r.node.id)) : NO_ROWS),
    [rows, sel.selected],
  );
  const linkCandidates = useMemo(
    () => (rows && sel.selectMode ? rows.filter((r) => !r.node.hidden && !sel.selected.has(r.node.id)) : NO_ROWS),
    [rows, sel.selectMode, sel.selected],
  );

  const tagOptions: FilterOption[] = useMemo(() => tagFilterOptions(data), [data]);
  const edgeTypeOptions: FilterOption[] = useMemo(() => edgeTypeFilterOptions(data), [data]);

  const focusName = filter.focusNodeId ? (rows?.find((r) => r.node.id === filter.focusNodeId)?.node.name ?? null) : null;

  // ------------------------------------------------------------------------------------------
  // Reports to the frame

  const [viewHighlight, setViewHighlight] = useState<string | null>(null);
  const highlightedId =
    view === "list" ? (highlight !== null ? (visibleRows[highlight]?.node.id ?? null) : null) : viewHighlight;
  useFrameReports(props, filter, setFilter, highlightedId, changeView, focusOn);

  // ------------------------------------------------------------------------------------------
  // New memo

  const { creating, createMemo, newMenuOpen, setNewMenuOpen } = useNewMemo(active, props.onCreateMemo);

  // ------------------------------------------------------------------------------------------
  // Single-memo and bulk actions

  const vaultStatus = useVaultStatus();

  // The menus and the views' cards offer these for memos that are not hidden.
  const actOn = (action: UserAction<MemoActionContext>, id: string) => {
    const name = rows?.find((r) => r.node.id === id)?.node.name ?? "";
    void performAction(action, { memo: { id, name, hidden: false }, focusMemo: focusOn });
  };
  const hideOne = (id: string) => actOn(hideMemo, id);
  const deleteOne = (id: string) => actOn(deleteMemo, id);

  const bulk = bulkActions({
    status,
    selected: sel.selected,
    selectedRows,
    edges,
    changeSelection,
    reload,
  });
  const { bulkDelete } = bulk;

  // ------------------------------------------------------------------------------------------
  // Cards

  const activate = (row: MemoRow, _index: number, e: MouseEvent | KeyboardEvent | React.KeyboardEvent) => {
    const id = row.node.id;
    switch (clickAction(e, sel.selectMode)) {
      case "open":
        props.onOpenMemo(id);
        break;
      case "toggle":
        changeSelection(toggled(sel, id));
        break;
      case "range":
        changeSelection(rangeSelected(sel, id, visibleIds()));
        break;
    }
  };

  const cardMenu = (row: MemoRow, x: number, y: number) => {
    if (sel.selectMode) {
      if (!sel.selected.has(row.node.id)) changeSelection({ selectMode: true, selected: new Set([row.node.id]), anchor: row.node.id });
      setOpenMenu({ kind: "selection", x, y });
    } else setOpenMenu({ kind: "memo", row, x, y });
  };
  // Stable handlers for the list, which is drawn again only when its own inputs change.
  const cardHandlers = useLatest({ activate, cardMenu });
  const onActivate = useCallback(
    (row: MemoRow, index: number, e: MouseEvent | KeyboardEvent | React.KeyboardEvent) =>
      cardHandlers.current.activate(row, index, e),
    [cardHandlers],
  );
  const onCardMenu = useCallback((row: MemoRow, x: number, y: number) => cardHandlers.current.cardMenu(row, x, y), [cardHandlers]);
  const closeMenu = useCallback(() => setOpenMenu(null), []);

  // ------------------------------------------------------------------------------------------
  // Window keys

  const [selectAllPending, setSelectAllPending] = useState(false);
  const selectAllWhenWhole = useCallback(() => setSelectAllPending(true), []);
  useEffect(() => {
    if (!selectAllPending || !visibleWhole) return;
    setSelectAllPending(false);
    if (view === "list" && visibleRows.length > 0) changeSelection(allSelected(visibleRows.map((r) => r.node.id)));
  }, [selectAllPending, visibleWhole, view, visibleRows, changeSelection]);
  const keyState = useLatest({ active, view, menu, sel, highlight, visibleRows, whole: visibleWhole, navKeys, open: props.onOpenMemo });
  useBrowserKeys(keyState, { searchRef, setMenu, exitSelection, changeSelection, setFilter, setHighlight, selectAllWhenWhole });

  // ------------------------------------------------------------------------------------------
  // Drawing

  const changeFilter = useCallback((next: FilterState) => setFilter(next), []);
  const openFilterMenu = useCallback((v: FilterMenuView) => setMenu({ open: true, view: v }), []);
  const closeFilterMenu = useCallback(() => setMenu((m) => ({ ...m, open: false })), []);

  const panel =
    view === "list" && sel.selectMode ? (
      <SelectionPanel
        inline={props.selectionSlot === null}
        selectedCount={sel.selected.size}
        selectedRows={selectedRows}
        allTags={data?.tags ?? []}
        edgeTypes={data?.edgeTypes ?? []}
        linkCandidates={linkCandidates}
        bulkError={bulkError}
        deleteConfirm={deleteConfirm}
        onClear={() => changeSelection({ selectMode: true, selected: new Set(), anchor: null })}
        onExit={exitSelection}
        onAddTag={bulk.bulkAddTag}
        onCreateTag={bulk.bulkCreateTag}
        onRemoveTag={(id, name) => void bulk.bulkRemoveTag(id, name)}
        onCreateEdgeType={bulk.bulkCreateEdgeType}
        onLink={(target, type) => void bulk.bulkLink(target, type)}
        onReclassify={bulk.aiQueued ? bulk.bulkReclassify : undefined}
        onProposeVocabulary={bulk.aiQueued ? bulk.bulkProposeVocabulary : undefined}
        onExport={memoExport.filled() ? bulkExport : null}
        onHide={vault.filled() ? () => void bulk.bulkHide() : null}
        hiding={status.hiding}
        onAskDelete={() => setDeleteConfirm("open")}
        onCancelDelete={() => setDeleteConfirm("closed")}
        onDelete={() => void bulkDelete()}
      />
    ) : null;

  const overview = useMemo(
    () =>
      home && data ? (
        <HomeOverview
          stats={data.head?.stats ?? homeStats(data.rows, data.tags, data.edges)}
          captureShortcut={captureShortcut}
          sessions={sessions}
          sessionCount={sessionCount}
          sessionIndex={shownSession}
          onSessionIndex={setSessionIndex}
        />
      ) : undefined,
    [home, data, captureShortcut, sessions, sessionCount, shownSession, setSessionIndex],
  );

  let content;
  if (loadError !== null)
    content = (
      <div className="node-list__alert" role="alert">
        <Icon name="alert" size={16} />
        {loadError}
      </div>
    );
  else if (rows === null || waiting) content = <p className="node-list__state">{TEXTS.loading}</p>;
  else if (rows.length === 0)
    content = (
      <p className="node-list__state node-list__state--empty" data-testid="memos-empty">
        {TEXTS.noMemos}
        {captureShortcut && (
          <>
            {TEXTS.noMemosWith}
            <KeyCaps accelerator={captureShortcut} />
          </>
        )}
        .
      </p>
    );
  else if (filterActive && filtered.length === 0)
    content = (
      <p className="node-list__state" data-testid="memos-no-match">
        {TEXTS.noMatches}
      </p>
    );
  else if (view === "list")
    content = (
      <ListView
        rows={visibleRows}
        header={overview}
        dayCounts={home ? head?.dayCounts : undefined}
        selectMode={sel.selectMode}
        selected={sel.selected}
        highlight={highlight}
        onActivate={onActivate}
        onContextMenu={onCardMenu}
      />
    );
  else
    content = (
      <BrowserView
        view={view}
        rows={filtered}
        edges={edges}
        onOpen={props.onOpenMemo}
        focusNodeId={filter.focusNodeId}
        focusDepth={filter.focusDepth}
        onFocus={focusOn}
        onExpand={(id) => setFilter((f) => ({ ...f, focusExpanded: addId(f.focusExpanded, id) }))}
        onHide={vault.filled() ? hideOne : null}
        onExport={memoExport.filled() ? (id) => memoExport.get().exportSingleMemo(id) : null}
        onDelete={deleteOne}
        onHighlightChange={setViewHighlight}
        scrollArea={viewArea}
      />
    );

  return (
    <div className="node-list" data-testid="memo-browser" data-list={data === null ? "loading" : head ? "head" : "whole"} hidden={!active}>
      <div className="node-list__toolbar">
        <SearchField
          ref={searchRef}
          value={searchText}
          onChange={(text) => {
            setSearchText(text);
            setFilter((f) => ({ ...f, query: text }));
          }}
          onCommit={(text) => {
            setFilter((f) => ({ ...f, query: text }));
            setSearchText("");
          }}
          onClear={() => {
            setSearchText("");
            setFilter((f) => ({ ...f, query: "" }));
            searchRef.current?.focus();
          }}
          onLeaveDown={
            view === "list"
              ? () => {
                  if (visibleRows.length > 0 && !sel.selectMode) setHighlight((h) => h ?? 0);
                }
              : undefined
          }
        />
        <ViewSwitcher view={view} onView={changeView} />
        <NewButton
          creating={creating}
          onCreate={createMemo}
          open={newMenuOpen}
          onOpenChange={setNewMenuOpen}
          vault={{ exists: vaultStatus.exists, unlocked: vaultStatus.unlocked }}
          onVault={() => void (vaultStatus.unlocked ? vault.get().session.lock() : vault.get().session.ensureUnlocked())}
          selection={view === "list" ? { selectMode: sel.selectMode } : null}
          onSelection={() =>
            sel.selectMode ? exitSelection() : changeSelection({ selectMode: true, selected: new Set(), anchor: null })
          }
        />
      </div>
      {panel && props.selectionSlot === null && panel}
      <FilterBar
        filter={filter}
        onChange={changeFilter}
        committedQuery={searchText === "" && filter.query !== "" ? filter.query : null}
        focusName={focusName}
        tagOptions={tagOptions}
        edgeTypeOptions={edgeTypeOptions}
        menuOpen={menu.open}
        menuView={menu.view}
        onOpenMenu={openFilterMenu}
        onCloseMenu={closeFilterMenu}
        stats={{ total: head?.stats.memos ?? rows?.length ?? 0, matching: head ? null : filtered.length, tags: data?.tags.length ?? 0 }}
      />
      <div className="node-list__body">
        {view === "list" || rows === null || rows.length === 0 || waiting ? (
          content
        ) : (
          <div className={`node-list__view-area node-list__view-area--${view}`} ref={setViewArea}>
            {content}
          </div>
        )}
      </div>

      {panel && props.selectionSlot !== null && createPortal(panel, props.selectionSlot)}

      {openMenu?.kind === "memo" && (
        <ContextMenu
          x={openMenu.x}
          y={openMenu.y}
          title={openMenu.row.node.name}
          margins={MEMO_MENU_MARGINS}
          items={[
            { key: "open", label: TEXTS.open, icon: "arrowRight", onSelect: () => props.onOpenMemo(openMenu.row.node.id) },
            { key: "focus", label: TEXTS.focusOnNeighbourhood, icon: "graph", onSelect: () => focusOn(openMenu.row.node.id) },
            ...(vault.filled() && !openMenu.row.node.hidden
              ? [{ key: "hide", label: TEXTS.hide, icon: "lock" as const, onSelect: () => hideOne(openMenu.row.node.id) }]
              : []),
            ...(memoExport.filled()
              ? [{ key: "export", label: TEXTS.exportEllipsis, icon: "download" as const, onSelect: () => memoExport.get().exportSingleMemo(openMenu.row.node.id) }]
              : []),
          ]}
          remove={{ question: TEXTS.deleteMemoQuestion, onConfirm: () => deleteOne(openMenu.row.node.id) }}
          onClose={closeMenu}
        />
      )}
      {openMenu?.kind === "selection" && (
        <ContextMenu
          x={openMenu.x}
          y={openMenu.y}
          title={TEXTS.selectionMenuTitle(sel.selected.size)}
          margins={SELECTION_MENU_MARGINS}
          items={[
            ...(memoExport.filled()
              ? [{ key: "export", label: TEXTS.exportSelection, icon: "download" as const, onSelect: bulkExport }]
              : []),
            ...(bulk.aiQueued
              ? [
                  { key: "reclassify", label: TEXTS.reclassifyWithAi, icon: "sparkle" as const, onSelect: bulk.bulkReclassify },
                  { key: "propose", label: TEXTS.proposeVocabulary, icon: "sparkle" as const, onSelect: bulk.bulkProposeVocabulary },
                ]
              : []),
            ...(vault.filled() ? [{ key: "hide", label: TEXTS.hide, icon: "lock" as const, onSelect: () => void bulk.bulkHide() }] : []),
          ]}
          remove={{ question: TEXTS.deleteSelectionQuestion(sel.selected.size), onConfirm: () => void bulkDelete() }}
          onClose={closeMenu}
        />
      )}
    </div>
  );
}
