// What the graph view's parts share from one render to the next: the node objects, the view's
// transform and size, the layout engine and renderer, and the state of hover, pins and presses.

import { useMemo, useRef, type RefObject } from "react";
import type { LayoutEngine } from "../../../graph/layoutTypes";
import { PillCollider } from "../../../graph/pillCollision";
import type { GraphRenderer } from "../../../graph/renderer";
import type { RenderLink, Transform, ViewSize } from "../../../graph/renderTypes";
import { GRAPH, type GraphNode } from "./graphModel";

export type Press =
  | { kind: "pan"; startX: number; startY: number; origin: Transform; moved: boolean; pointerId: number }
  | { kind: "node"; index: number; startX: number; startY: number; nodeX: number; nodeY: number; moved: boolean; pointerId: number };

export interface GraphRefs {
  root: RefObject<HTMLDivElement | null>;
  gl: RefObject<HTMLDivElement | null>;
  pointer: RefObject<HTMLCanvasElement | null>;
  nodes: RefObject<GraphNode[]>;
  links: RefObject<RenderLink[]>;
  transform: RefObject<Transform>;
  size: RefObject<ViewSize>;
  gen: RefObject<number>;
  engine: RefObject<LayoutEngine | null>;
  renderer: RefObject<GraphRenderer | null>;
  pinned: RefObject<Set<string>>;
  ringRadii: RefObject<number[]>;
  hover: RefObject<{ id: string | null; progress: number; sampled: number }>;
  pendingCentre: RefObject<string | null>;
  pendingFit: RefObject<boolean>;
  previousFocus: RefObject<{ id: string | null; depth: number } | null>;
  press: RefObject<Press | null>;
  swallowClick: RefObject<boolean>;
  frame: RefObject<number | null>;
  /** Memos moved since the last frame: the renderer rewrites its records only when told. */
  moved: RefObject<boolean>;
  readyRef: RefObject<boolean>;
  selected: RefObject<string | null>;
  focus: RefObject<string | null>;
  collider: PillCollider;
}

export function useGraphRefs(focusNodeId: string | null, selectedId: string | null): GraphRefs {
  const refs: GraphRefs = {
    root: useRef<HTMLDivElement>(null),
    gl: useRef<HTMLDivElement>(null),
    pointer: useRef<HTMLCanvasElement>(null),
    nodes: useRef<GraphNode[]>([]),
    links: useRef<RenderLink[]>([]),
    transform: useRef<Transform>({ x: 0, y: 0, k: 1 }),
    size: useRef<ViewSize>(GRAPH.defaultSize),
    gen: useRef(0),
    engine: useRef<LayoutEngine | null>(null),
    renderer: useRef<GraphRenderer | null>(null),
    pinned: useRef(new Set<string>()),
    ringRadii: useRef<number[]>([]),
    hover: useRef<{ id: string | null; progress: number; sampled: number }>({ id: null, progress: 0, sampled: 0 }),
    pendingCentre: useRef<string | null>(null),
    pendingFit: useRef(false),
    previousFocus: useRef<{ id: string | null; depth: number } | null>(null),
    press: useRef<Press | null>(null),
    swallowClick: useRef(false),
    frame: useRef<number | null>(null),
    moved: useRef(true),
    readyRef: useRef(false),
    selected: useRef<string | null>(null),
    focus: useRef(focusNodeId),
    collider: useMemo(() => new PillCollider(), []),
  };
  refs.selected.current = selectedId;
  refs.focus.current = focusNodeId;
  return refs;
}

export const reducedMotion = () => typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
