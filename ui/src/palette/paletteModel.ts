// What the command palette lists for a query: the context memo's commands, the fixed
// commands and, once something is typed, tags, link types and memos. The commands are the
// available user actions; the component hands in what it loaded and the frame's operations.

import { availableActions, type UserAction } from "../app/action";
import { PALETTE_COMMANDS, PALETTE_MEMO_ACTIONS, deleteMemo, type FrameActionContext, type MemoActionContext } from "../app/actions";
import type { EdgeTypeRecord, NodeRecord, TagRecord } from "../db/schema";
import type { IconName } from "../kit";
import { markdownText } from "../kit/markdownText";
import { memoIconFor, normalizeForSearch } from "../services/node.service";
import type { ListFilters, MemoView } from "../app/frameState";
import type { SectionId } from "../app/sections";

export type GroupId = "context" | "actions" | "sections" | "views" | "tags" | "linkTypes" | "focus" | "memos";

export const GROUP_ORDER: readonly GroupId[] = ["context", "actions", "sections", "views", "tags", "linkTypes", "focus", "memos"];

export function groupHeading(group: GroupId, contextName: string | null): string {
  switch (group) {
    case "context":
      return contextName ? `Selected · ${contextName}` : "Selected memo";
    case "actions":
      return "Actions";
    case "sections":
      return "Go to";
    case "views":
      return "Switch view";
    case "tags":
      return "Filter by tag";
    case "linkTypes":
      return "Filter by link type";
    case "focus":
      return "Focus on a memo";
    case "memos":
      return "Memos";
  }
}

/** What running an item does; the component carries it out. */
export type PaletteAction =
  | { kind: "command"; action: UserAction<FrameActionContext>; context: FrameActionContext }
  | { kind: "memoAction"; action: UserAction<MemoActionContext>; context: MemoActionContext }
  | { kind: "clearFocus" }
  | { kind: "section"; section: SectionId }
  | { kind: "view"; view: MemoView }
  | { kind: "focus"; id: string }
  | { kind: "link"; id: string; mode: "existing" | "new" }
  | { kind: "deleteAsk" }
  | { kind: "deleteCancel" }
  | { kind: "toggleTag"; id: string }
  | { kind: "toggleLinkType"; id: string }
  | { kind: "openMemo"; id: string };

export interface PaletteItem {
  id: string;
  groupId: GroupId;
  label: string;
  sublabel?: string;
  icon: IconName;
  keywords?: string;
  danger?: boolean;
  action: PaletteAction;
}

/** What the palette's actions act on: the window, and the memo the palette names. */
export interface PaletteContexts {
  frame: FrameActionContext;
  memo(memo: NodeRecord): MemoActionContext;
}

/** A memo with the texts the palette compares, normalised once per opening. */
export interface PreparedMemo {
  memo: NodeRecord;
  name: string;
  text: string;
}

const NOTE_SUBLABEL_LENGTH = 80;

export function prepareMemos(memos: readonly NodeRecord[]): PreparedMemo[] {
  return memos.map((memo) => {
    const parts = [memo.name, memo.note, memo.url, memo.locationLabel, ...(memo.searchTerms ?? [])].filter(
      (p): p is string => typeof p === "string" && p !== "",
    );
    return { memo, name: normalizeForSearch(memo.name), text: normalizeForSearch(parts.join(" ")) };
  });
}

/** The line under a listed memo: its note's words (its Markdown syntax dropped) with white space
 *  runs made one blank, trimmed and cut to 80 characters, else its URL, else its place. Worked
 *  out only for the memos listed, from as many words of the note as the line needs. */
export function memoSublabel(memo: NodeRecord): string | undefined {
  let line = "";
  const words = /\S+/g;
  const note = markdownText(memo.note ?? "");
  for (let m = words.exec(note); m !== null && line.length < NOTE_SUBLABEL_LENGTH; m = words.exec(note))
    line = line === "" ? m[0] : `${line} ${m[0]}`;
  if (line !== "") return line.slice(0, NOTE_SUBLABEL_LENGTH);
  return memo.url || memo.locationLabel || undefined;
}

/** Memos that match, best first: name starts with the query, name contains it, any text does.
 *  Within a rank the given order (by name) stays. Names are short and read first; the long
 *  texts only until the list is full. */
export function rankMemos(prepared: readonly PreparedMemo[], query: string, limit: number): PreparedMemo[] {
  const starts: PreparedMemo[] = [];
  const contains: PreparedMemo[] = [];
  for (const p of prepared) {
    if (p.name.startsWith(query)) {
      starts.push(p);
      if (starts.length >= limit) return starts;
    } else if (contains.length < limit && p.name.includes(query)) contains.push(p);
  }
  const out = [...starts, ...contains].slice(0, limit);
  for (const p of prepared) {
    if (out.length >= limit) break;
    if (!p.name.includes(query) && p.text.includes(query)) out.push(p);
  }
  return out;
}

/** A user action as a palette item. */
function actionItem<C>(action: UserAction<C>, context: C, id: string, groupId: GroupId, run: PaletteAction): PaletteItem {
  return {
    id,
    groupId,
    label: action.label(context),
    sublabel: action.sublabel,
    icon: action.icon ?? "arrowRight",
    keywords: action.keywords,
    danger: action.danger,
    action: run,
  };
}

function fixedCommands(frame: FrameActionContext, hasFocus: boolean): PaletteItem[] {
  const items: PaletteItem[] = availableActions(PALETTE_COMMANDS, frame).map((action) =>
    actionItem(action, frame, action.id, "actions", { kind: "command", action, context: frame }),
  );
  if (hasFocus)
    items.push({
      id: "action:clear-focus",
      groupId: "actions",
      label: "Clear focus",
      icon: "x",
      keywords: "focus clear neighbourhood graph traversal",
      action: { kind: "clearFocus" },
    });
  items.push(
    { id: "section:nodes", groupId: "sections", label: "Memos", icon: "memo", action: { kind: "section", section: "nodes" } },
    { id: "section:drafts", groupId: "sections", label: "Drafts", icon: "drafts", action: { kind: "section", section: "drafts" } },
    {
      id: "section:library",
      groupId: "sections",
      label: "Tags & links",
      icon: "tagsLinks",
      keywords: "tags links edges",
      action: { kind: "section", section: "library" },
    },
    {
      id: "section:settings",
      groupId: "sections",
      label: "Settings",
      icon: "settings",
      keywords: "preferences config",
      action: { kind: "section", section: "settings" },
    },
    { id: "view:list", groupId: "views", label: "List view", icon: "list", keywords: "view memos list", action: { kind: "view", view: "list" } },
    { id: "view:map", groupId: "views", label: "Map view", icon: "pin", keywords: "view memos map location", action: { kind: "view", view: "map" } },
    {
      id: "view:timeline",
      groupId: "views",
      label: "Timeline view",
      icon: "timeline",
      keywords: "view memos timeline date",
      action: { kind: "view", view: "timeline" },
    },
    { id: "view:graph", groupId: "views", label: "Graph view", icon: "graph", keywords: "view memos graph network", action: { kind: "view", view: "graph" } },
  );
  return items;
}

function contextCommands(memo: NodeRecord, context: MemoActionContext): PaletteItem[] {
  const id = memo.id;
  const items: PaletteItem[] = [
    {
      id: `context:focus:${id}`,
      groupId: "context",
      label: "Focus on its neighbourhood",
      sublabel: "Show only this memo and its links",
      icon: "graph",
      keywords: "focus neighbourhood graph traversal",
      action: { kind: "focus", id },
    },
    {
      id: `context:link:${id}`,
      groupId: "context",
      label: "Link to another memo",
      sublabel: "Add a link to an existing memo",
      icon: "link",
      keywords: "link connect edge relation",
      action: { kind: "link", id, mode: "existing" },
    },
    {
      id: `context:link-new:${id}`,
      groupId: "context",
      label: "Create a new linked memo",
      sublabel: "Make a new memo and link it to this one",
      icon: "plus",
      keywords: "link create new memo connect",
      action: { kind: "link", id, mode: "new" },
    },
  ];
  for (const action of availableActions(PALETTE_MEMO_ACTIONS, context))
    items.push(actionItem(action, context, `${action.id}:${id}`, "context", { kind: "memoAction", action, context }));
  items.push(actionItem(deleteMemo, context, `context:delete:${id}`, "context", { kind: "deleteAsk" }));
  return items;
}

function deleteConfirmation(memo: NodeRecord, context: MemoActionContext): PaletteItem[] {
  return [
    {
      id: `context:delete-confirm:${memo.id}`,
      groupId: "context",
      label: "Confirm delete",
      sublabel: `Permanently delete “${memo.name}”`,
      icon: "trash",
      danger: true,
      action: { kind: "memoAction", action: deleteMemo, context },
    },
    {
      id: `context:delete-cancel:${memo.id}`,
      groupId: "context",
      label: "Cancel delete",
      sublabel: "Keep this memo",
      icon: "x",
      action: { kind: "deleteCancel" },
    },
  ];
}

export interface PaletteInput {
  /** The search input as typed. */
  input: string;
  memos: readonly PreparedMemo[];
  tags: readonly TagRecord[];
  linkTypes: readonly EdgeTypeRecord[];
  listFilters: ListFilters;
  /** The memo the palette acts on, when it is among the loaded visible memos. */
  contextMemo: NodeRecord | null;
  confirmingDelete: boolean;
  contexts: PaletteContexts;
}

const VOCABULARY_LIMIT = 6;
const FOCUS_LIMIT = 6;
const MEMO_LIMIT = 8;

export function paletteQuery(input: string): string {
  return normalizeForSearch(input.trim());
}

export function buildPaletteList(p: PaletteInput): PaletteItem[] {
  const q = paletteQuery(p.input);
  const matches = (item: PaletteItem) => normalizeForSearch(`${item.label} ${item.keywords ?? ""}`).includes(q);
  const out: PaletteItem[] = [];
  if (p.contextMemo) {
    const context = p.contexts.memo(p.contextMemo);
    if (p.confirmingDelete) return deleteConfirmation(p.contextMemo, context);
    out.push(...contextCommands(p.contextMemo, context).filter(matches));
  }
  out.push(...fixedCommands(p.contexts.frame, p.listFilters.focusNodeId !== null).filter(matches));
  if (q === "") return out;

  let tags = 0;
  for (const tag of p.tags) {
    if (tags >= VOCABULARY_LIMIT) break;
    if (!normalizeForSearch(tag.name).includes(q)) continue;
    tags++;
    const active = p.listFilters.tagIds.includes(tag.id);
    out.push({
      id: `tag:${tag.id}`,
      groupId: "tags",
      label: tag.name,
      sublabel: active ? "Remove this tag from the filters" : "Filter memos by this tag",
      icon: active ? "x" : "tag",
      action: { kind: "toggleTag", id: tag.id },
    });
  }
  let types = 0;
  for (const type of p.linkTypes) {
    if (types >= VOCABULARY_LIMIT) break;
    if (!normalizeForSearch(type.name).includes(q)) continue;
    types++;
    const active = p.listFilters.edgeTypeIds.includes(type.id);
    out.push({
      id: `linkType:${type.id}`,
      groupId: "linkTypes",
      label: type.name,
      sublabel: active ? "Remove this link type from the filters" : "Filter memos by this link type",
      icon: active ? "x" : "link",
      action: { kind: "toggleLinkType", id: type.id },
    });
  }
  const ranked = rankMemos(p.memos, q, Math.max(FOCUS_LIMIT, MEMO_LIMIT));
  for (const m of ranked.slice(0, FOCUS_LIMIT)) {
    const focused = p.listFilters.focusNodeId === m.memo.id;
    out.push({
      id: `focus:${m.memo.id}`,
      groupId: "focus",
      label: m.memo.name,
      sublabel: focused ? "Clear focus on this memo" : "Focus on this memo's neighbourhood",
      icon: focused ? "x" : "graph",
      action: focused ? { kind: "clearFocus" } : { kind: "focus", id: m.memo.id },
    });
  }
  for (const m of ranked.slice(0, MEMO_LIMIT)) {
    out.push({
      id: `memo:${m.memo.id}`,
      groupId: "memos",
      label: m.memo.name,
      sublabel: memoSublabel(m.memo),
      icon: memoIconFor({ url: m.memo.url, locationLabel: m.memo.locationLabel }),
      action: { kind: "openMemo", id: m.memo.id },
    });
  }
  return exactLabelsFirst(out, q);
}

/** Items whose whole label is what was typed come first (Enter runs the thing named), the
 *  rest behind them in their order: "memos" opens the section before "Export all memos". */
function exactLabelsFirst(items: PaletteItem[], query: string): PaletteItem[] {
  const exact = items.filter((item) => normalizeForSearch(item.label) === query);
  if (exact.length === 0) return items;
  return [...exact, ...items.filter((item) => !exact.includes(item))];
}

/** The selection after the list changed length: kept within it, 0 for an empty list. */
export function clampSelection(index: number, length: number): number {
  if (length === 0) return 0;
  return Math.min(Math.max(0, index), length - 1);
}

/** Down and Up move the selection, wrapping around. */
export function moveSelection(index: number, length: number, step: 1 | -1): number {
  if (length === 0) return 0;
  return (index + step + length) % length;
}
