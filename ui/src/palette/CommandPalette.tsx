// The command palette: a search over commands, tags, link types and memos, run with the keys
// or the pointer. It keeps nothing between openings; PaletteLoader hands it what was typed
// while its script was loading.

import { motion } from "motion/react";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { EdgeTypeRecord, TagRecord } from "../db/schema";
import { Icon, useLiveEffect } from "../kit";
import { listNodes } from "../services/node.service";
import { listEdgeTypes } from "../services/edgeType.service";
import { listTags } from "../services/tag.service";
import { performAction } from "../app/action";
import type { MemoActionContext } from "../app/actions";
import { useKeyLayer } from "../app/keys";
import { usePort } from "../core/port";
import { classification, memoExport, useVaultStatus, vault } from "../app/ports";
import type { FrameRequest, PendingFilter } from "../app/frameState";
import type { CommandPaletteProps } from "../app/hostedProps";
import {
  buildPaletteList,
  clampSelection,
  groupHeading,
  moveSelection,
  prepareMemos,
  type PaletteContexts,
  type PaletteItem,
  type PreparedMemo,
} from "./paletteModel";
import { PaletteSearch } from "./PaletteSearch";
import "./palette.css";

const ENTER_SPRING = { type: "spring", stiffness: 440, damping: 26, mass: 1 } as const;

/** The keys that move and run the selection. */
export type PaletteKey = "ArrowDown" | "ArrowUp" | "Enter";

/** What was typed before the palette was there: the search text, then the selection keys. */
export interface PaletteStart {
  initialInput?: string;
  initialKeys?: readonly PaletteKey[];
}

export function CommandPalette(props: CommandPaletteProps & PaletteStart) {
  // The actions' availability follows their features' ports and the vault's state.
  const vaultStatus = useVaultStatus();
  const presence = [usePort(vault), usePort(memoExport), usePort(classification)];
  const [input, setInput] = useState(props.initialInput ?? "");
  const [memos, setMemos] = useState<PreparedMemo[]>([]);
  const [tags, setTags] = useState<TagRecord[]>([]);
  const [linkTypes, setLinkTypes] = useState<EdgeTypeRecord[]>([]);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  const [selected, setSelected] = useState(0);
  const [entered, setEntered] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);

  // Focused in the commit that shows it: a key pressed right after goes to the search.
  useLayoutEffect(() => {
    const field = inputRef.current;
    field?.focus();
    field?.setSelectionRange(field.value.length, field.value.length);
  }, []);

  useLiveEffect((live) => {
    // Each list on its own: a failed load leaves only that one empty. The memo texts are
    // normalised here, once per opening, not on every key press.
    listNodes({ includeHidden: false }).then((m) => live() && setMemos(prepareMemos(m)), () => {});
    listTags().then((t) => live() && setTags(t), () => {});
    listEdgeTypes().then((t) => live() && setLinkTypes(t), () => {});
    const timer = setTimeout(() => setEntered(true), 600);
    return () => {
      clearTimeout(timer);
    };
  }, []);

  const contextMemo = useMemo(
    () => (props.contextMemoId ? (memos.find((m) => m.memo.id === props.contextMemoId)?.memo ?? null) : null),
    [memos, props.contextMemoId],
  );
  useEffect(() => setConfirmingDelete(false), [contextMemo?.id]);

  const latest = useRef(props);
  latest.current = props;
  const navigate = (request: FrameRequest) => latest.current.navigate(request);
  const filter = (request: PendingFilter) => navigate({ type: "requestFilter", filter: request });
  const contexts = useMemo<PaletteContexts>(() => {
    const memo = (m: { id: string; name: string; hidden: boolean }): MemoActionContext => ({
      memo: { id: m.id, name: m.name, hidden: m.hidden },
      focusMemo: (id, view) => latest.current.navigate({ type: "requestFilter", filter: { focusNodeId: id, view } }),
    });
    return { frame: props.frameActions, memo };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the frame's operations stay the same
  }, []);

  const items = useMemo(
    () =>
      buildPaletteList({
        input,
        memos,
        tags,
        linkTypes,
        listFilters: props.listFilters,
        contextMemo,
        confirmingDelete,
        contexts,
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the ports and the vault's state, read inside, decide what is available
    [input, memos, tags, linkTypes, props.listFilters, contextMemo, confirmingDelete, contexts, vaultStatus, ...presence],
  );
  const current = clampSelection(selected, items.length);

  useEffect(() => {
    listRef.current?.querySelector<HTMLElement>(`[data-index="${current}"]`)?.scrollIntoView({ block: "nearest" });
  }, [current]);

  const run = (item: PaletteItem | undefined) => {
    if (!item) return;
    const a = item.action;
    if (a.kind === "deleteAsk") {
      setConfirmingDelete(true);
      setSelected(1);
      return;
    }
    if (a.kind === "deleteCancel") {
      setConfirmingDelete(false);
      setSelected(0);
      return;
    }
    props.onClose();
    switch (a.kind) {
      case "command":
        return void performAction(a.action, a.context);
      case "memoAction":
        return void performAction(a.action, a.context);
      case "clearFocus":
        return filter({ clearFocus: true });
      case "section":
        return navigate({ type: "goToSection", section: a.section });
      case "view":
        return filter({ view: a.view });
      case "focus":
        return filter({ focusNodeId: a.id, view: "graph" });
      case "link":
        return navigate({ type: "requestLink", nodeId: a.id, mode: a.mode });
      case "toggleTag":
        return filter({ tagId: a.id });
      case "toggleLinkType":
        return filter({ edgeTypeId: a.id });
      case "openMemo":
        return navigate({ type: "openMemoAlone", id: a.id });
    }
  };

  // The selection keys pressed before the palette was there, in their order.
  useEffect(() => {
    let selection = current;
    for (const key of props.initialKeys ?? []) {
      if (key === "Enter") {
        run(items[selection]);
        return;
      }
      selection = moveSelection(selection, items.length, key === "ArrowDown" ? 1 : -1);
    }
    setSelected(selection);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once, with the first list
  }, []);

  // The palette is the newest overlay while open: its keys come before the views' and the frame's.
  useKeyLayer("overlay", true, (e) => {
    if (e.key === "Escape") props.onClose();
    else if (e.key === "ArrowDown" || e.key === "ArrowUp") setSelected(moveSelection(current, items.length, e.key === "ArrowDown" ? 1 : -1));
    else if (e.key === "Enter") run(items[current]);
    else return false;
    return true;
  });

  const contextName = contextMemo?.name ?? null;
  let lastGroup: string | null = null;

  return (
    <div className="command-bar" data-testid="command-palette" onPointerDown={(e) => e.target === e.currentTarget && props.onClose()}>
      <motion.div
        className="command-bar__panel"
        role="dialog"
        aria-label="Command palette"
        initial={{ opacity: 0, scale: 0.96, y: -8 }}
        animate={{ opacity: 1, scale: 1, y: 0 }}
        transition={{ duration: 0.16, ease: "easeOut" }}
      >
        <PaletteSearch
          ref={inputRef}
          value={input}
          aria-controls="command-bar-results"
          aria-activedescendant={items[current] ? `command-bar-item-${current}` : undefined}
          onChange={(e) => {
            setInput(e.currentTarget.value);
            setSelected(0);
          }}
        />
        <div className="command-bar__results" id="command-bar-results" role="listbox" ref={listRef}>
          {items.length === 0 && <div className="command-bar__empty">No matches.</div>}
          {items.map((item, index) => {
            const heading = item.groupId !== lastGroup ? groupHeading(item.groupId, contextName) : null;
            lastGroup = item.groupId;
            const isSelected = index === current;
            return (
              <div key={item.id} role="presentation">
                {heading && <div className="command-bar__group">{heading}</div>}
                <motion.div
                  id={`command-bar-item-${index}`}
                  role="option"
                  aria-selected={isSelected}
                  data-index={index}
                  data-testid={`palette-item-${item.id}`}
                  className={[
                    "command-bar__item",
                    isSelected && "command-bar__item--selected",
                    item.danger && "command-bar__item--danger",
                  ]
                    .filter(Boolean)
                    .join(" ")}
                  initial={entered ? false : { opacity: 0, y: 14 }}
                  animate={{ opacity: 1, y: 0 }}
                  transition={entered ? undefined : { ...ENTER_SPRING, delay: 0.03 + index * 0.028 }}
                  onPointerMove={() => index !== current && setSelected(index)}
                  // The search input keeps the focus, so the keys go on working after a click.
                  onMouseDown={(e) => e.preventDefault()}
                  onClick={() => run(item)}
                >
                  <span className="command-bar__icon">
                    <Icon name={item.icon} size={15} />
                  </span>
                  <span className="command-bar__text">
                    <span className="command-bar__label">{item.label}</span>
                    {item.sublabel && <span className="command-bar__sublabel">{item.sublabel}</span>}
                  </span>
                  <Icon name="arrowRight" size={14} className="command-bar__arrow" />
                </motion.div>
              </div>
            );
          })}
        </div>
      </motion.div>
    </div>
  );
}
