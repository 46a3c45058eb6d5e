// The graph form of the draft review: the proposed subgraph in a static force layout, drawn
// as pills over curved links, with pan, wheel zoom and an inspector of the selected memo.

import { useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { DOT_RADIUS, DOT_STROKE, dotSpacing } from "../graph/pill";
import type { Transform, ViewSize } from "../graph/renderTypes";
import { Icon } from "../kit";
import { TagChip } from "../kit/tags/TagChip";
import { shortUrl } from "../services/node.service";
import type { ReviewModel } from "./reviewModel";
import {
  DRAFT_GRAPH,
  buildGraphModel,
  curveControl,
  defaultSelection,
  fitView,
  pillSize,
  layoutGraph,
  legendOf,
  readableCanvas,
  zoomAt,
  type GraphLink,
  type GraphMemo,
  type GraphTag,
} from "./draftGraph";
import { addLink, removeAddedLink, toggleEdge, toggleNode, toggleSearchTerm, toggleUpdate } from "./review";
import { Avatar, DuplicateBlock, GapList, LinkForm, NEUTRAL, timeOf, type Choice } from "./reviewParts";
import type { NodeRef } from "./types";

type Press = { startX: number; startY: number; origin: Transform; moved: boolean; pointerId: number };

function tagsOf(model: ReviewModel, ids: readonly string[]): GraphTag[] {
  return ids.map((id) => {
    const t = model.tagView(id);
    return { id, name: t.name, colorHex: t.colorHex, isNew: t.isNew };
  });
}

export function DraftGraphView({ model }: { model: ReviewModel }) {
  const { draft, state, data } = model;
  const graph = useMemo(
    () =>
      buildGraphModel({
        draft,
        state,
        linkKeys: data.linkKeys,
        memoName: (id) => data.memos.get(id)?.name ?? data.visible.find((m) => m.id === id)?.name ?? null,
        tagsOfProposed: (memo) => {
          const removed = state.removedTags.get(memo.tempId) ?? new Set<string>();
          const ids = memo.proposedTagIds.filter((id) => !removed.has(id));
          for (const id of state.addedTags.get(memo.tempId) ?? []) if (!ids.includes(id)) ids.push(id);
          for (const id of model.onMemo(memo)) if (!ids.includes(id)) ids.push(id);
          return tagsOf(model, ids);
        },
        tagsOfExisting: (id) => (data.tagsOfMatched.get(id) ?? []).map((t) => ({ id: t.id, name: t.name, colorHex: t.colorHex, isNew: false })),
      }),
    [draft, state, data, model],
  );

  // The layout depends only on which memos and links there are, not on what is dropped.
  const shape = graph.memos.map((m) => m.key).join("\n") + "\n\n" + graph.links.map((l) => `${l.from}>${l.to}`).join("\n");
  const sizes = useMemo(() => new Map(graph.memos.map((m) => [m.key, pillSize(m.name, m.tags.length)])), [shape]); // eslint-disable-line react-hooks/exhaustive-deps
  const positions = useMemo(() => layoutGraph(graph.memos.map((m) => m.key), graph.links, sizes), [sizes]); // eslint-disable-line react-hooks/exhaustive-deps
  const pills = useMemo(() => [...positions].map(([key, p]) => ({ key, ...p, ...(sizes.get(key) ?? pillSize("", 1)) })), [positions, sizes]);

  const [selected, setSelected] = useState<string | null>(() => defaultSelection(graph));
  const defaultKey = useMemo(() => defaultSelection(graph), [shape]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    setSelected(defaultSelection(graph));
    // A new draft starts at its default selection.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [draft]);

  const viewport = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState<ViewSize>(DRAFT_GRAPH.defaultSize);
  const canvas = useMemo(() => readableCanvas(pills, size.w), [pills, size.w]);
  const shown = useMemo(() => new Map(canvas.pills.map((p) => [p.key, { x: p.x, y: p.y }])), [canvas]);
  const [transform, setTransform] = useState<Transform>(() => fitView(canvas.pills, { w: size.w, h: canvas.height }));
  const userMoved = useRef(false);
  const press = useRef<Press | null>(null);
  const swallowClick = useRef(false);

  // The canvas's width before the first paint: the fit must not use the default size for a
  // canvas narrower than it (a pill then ends past the edge until something resizes it).
  useLayoutEffect(() => {
    const el = viewport.current;
    if (el && el.clientWidth > 0) setSize((s) => (s.w === el.clientWidth && s.h === el.clientHeight ? s : { w: el.clientWidth, h: el.clientHeight }));
  }, []);

  useEffect(() => {
    const el = viewport.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(([entry]) => {
      const { width, height } = entry.contentRect;
      if (width > 0 && height > 0) setSize((s) => (s.w === width && s.h === height ? s : { w: width, h: height }));
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    // Fitted to the canvas's own height, which it takes before the observer reports it.
    if (!userMoved.current) setTransform(fitView(canvas.pills, { w: size.w, h: canvas.height }));
  }, [canvas, size.w]);

  // Wheel zoom needs a listener that may cancel the page's scroll.
  useEffect(() => {
    const el = viewport.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const rect = el.getBoundingClientRect();
      userMoved.current = true;
      setTransform((t) => zoomAt(t, e.deltaY, e.clientX - rect.left, e.clientY - rect.top));
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, []);

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || (e.target as HTMLElement).closest(".draft-graph__pill")) return;
    press.current = { startX: e.clientX, startY: e.clientY, origin: transform, moved: false, pointerId: e.pointerId };
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const p = press.current;
    if (!p || p.pointerId !== e.pointerId) return;
    const dx = e.clientX - p.startX;
    const dy = e.clientY - p.startY;
    if (!p.moved && Math.hypot(dx, dy) <= DRAFT_GRAPH.dragThreshold) return;
    p.moved = true;
    userMoved.current = true;
    setTransform({ ...p.origin, x: p.origin.x + dx, y: p.origin.y + dy });
  };
  const onPointerUp = (e: ReactPointerEvent<HTMLDivElement>) => {
    const p = press.current;
    if (!p || p.pointerId !== e.pointerId) return;
    press.current = null;
    swallowClick.current = p.moved;
  };

  const byKey = new Map(graph.memos.map((m) => [m.key, m]));
  const legend = legendOf(graph);
  const selectedMemo = selected ? byKey.get(selected) ?? null : null;
  const typeColor = (id: string) => model.typeView(id).colorHex;

  return (
    <div className="draft-review draft-review--graph" data-testid="draft-review">
      <div
        ref={viewport}
        className="draft-graph"
        data-testid="draft-graph"
        style={{ height: canvas.height }}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={() => (press.current = null)}
        onClick={(e) => {
          if (swallowClick.current) {
            swallowClick.current = false;
            return;
          }
          if (!(e.target as HTMLElement).closest(".draft-graph__pill")) setSelected(null);
        }}
      >
        <div className="draft-graph__stage" style={{ transform: `translate(${transform.x}px, ${transform.y}px) scale(${transform.k})` }}>
          <svg className="draft-graph__links" aria-hidden="true">
            {graph.links.map((link) => {
              const a = shown.get(link.from);
              const b = shown.get(link.to);
              if (!a || !b) return null;
              const c = curveControl(a, b);
              const touches = selected !== null && (link.from === selected || link.to === selected);
              const stroke = touches ? typeColor(link.edge.edgeTypeId) : "var(--color-border-strong)";
              const opacity = link.dropped ? 0.15 : touches ? 0.9 : 0.4;
              return (
                <path
                  key={link.key}
                  d={`M ${a.x} ${a.y} Q ${c.x} ${c.y} ${b.x} ${b.y}`}
                  fill="none"
                  stroke={stroke}
                  strokeWidth={touches ? 2 : 1.25}
                  strokeOpacity={opacity}
                  strokeDasharray={link.added ? "5 4" : undefined}
                  data-testid="draft-graph-link"
                  data-dropped={link.dropped || undefined}
                />
              );
            })}
          </svg>
          {graph.memos.map((memo) => {
            const p = shown.get(memo.key);
            if (!p) return null;
            return (
              <Pill
                key={memo.key}
                memo={memo}
                x={p.x}
                y={p.y}
                selected={memo.key === selected}
                emphasised={memo.key === defaultKey}
                avatarColor={model.avatarColor(memo.tags.map((t) => t.id))}
                onSelect={() => setSelected(memo.key)}
                onToggle={memo.proposed ? () => model.update((s) => toggleNode(s, memo.proposed!.tempId)) : undefined}
              />
            );
          })}
        </div>
        <div className="draft-graph__legend">
          <span className="draft-graph__badge">proposed subgraph</span>
          {legend.map((l) => (
            <span key={l.name} className="draft-graph__legend-item">
              <span className="draft-graph__legend-dot" style={{ background: l.colorHex }} />
              {l.name}
            </span>
          ))}
        </div>
      </div>
      <Inspector model={model} memo={selectedMemo} links={graph.links} byKey={byKey} />
    </div>
  );
}

function borderOf(tags: readonly GraphTag[], selected: boolean): CSSProperties {
  const colours = [...new Set(tags.map((t) => t.colorHex))];
  if (colours.length > 1)
    return {
      background: `linear-gradient(var(--draft-pill-bg), var(--draft-pill-bg)) padding-box, linear-gradient(90deg, ${colours.join(", ")}) border-box`,
    };
  const colour = colours[0] ?? NEUTRAL;
  return { borderColor: `color-mix(in oklch, ${colour} ${selected ? 70 : 42}%, var(--color-border-muted))` };
}

function Pill({
  memo,
  x,
  y,
  selected,
  emphasised,
  avatarColor,
  onSelect,
  onToggle,
}: {
  memo: GraphMemo;
  x: number;
  y: number;
  selected: boolean;
  emphasised: boolean;
  avatarColor: string;
  onSelect(): void;
  onToggle?: () => void;
}) {
  const colours = memo.tags.length > 0 ? memo.tags.map((t) => t.colorHex) : [avatarColor];
  const spacing = dotSpacing(colours.length);
  const r = DOT_RADIUS + DOT_STROKE / 2;
  const width = (colours.length - 1) * spacing + 2 * r;
  const halo = colours[0];
  const style = {
    left: x,
    top: y,
    "--draft-pill-halo": `color-mix(in oklch, ${halo} 22%, transparent)`,
    ...borderOf(memo.tags, selected),
  } as CSSProperties;
  const classes = ["draft-graph__pill"];
  if (memo.dropped) classes.push("draft-graph__pill--dropped");
  if (selected) classes.push("draft-graph__pill--selected");
  if (emphasised) classes.push("draft-graph__pill--default");
  return (
    <div className={classes.join(" ")} style={style} data-testid="draft-graph-pill" data-key={memo.key}>
      <button type="button" className="draft-graph__pill-main" onClick={onSelect} aria-pressed={selected} aria-label={`Inspect ${memo.name}`}>
        <svg className="draft-graph__dots" width={width} height={2 * r} aria-hidden="true">
          {colours.map((c, i) => (
            <circle key={i} cx={r + i * spacing} cy={r} r={DOT_RADIUS} fill={c} stroke="var(--draft-pill-bg)" strokeWidth={DOT_STROKE} />
          ))}
        </svg>
        <span className="draft-graph__name">{memo.name}</span>
      </button>
      {onToggle && (
        <button
          type="button"
          className="draft-graph__pill-toggle"
          aria-label={memo.dropped ? `Re-add memo ${memo.name}` : `Remove memo ${memo.name}`}
          onClick={(e) => {
            e.stopPropagation();
            onToggle();
          }}
        >
          {memo.dropped ? "+" : "×"}
        </button>
      )}
    </div>
  );
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="draft-inspector__field">
      <span className="draft-inspector__label">{label}</span>
      <div className="draft-inspector__value">{children}</div>
    </div>
  );
}

function Inspector({ model, memo, links, byKey }: { model: ReviewModel; memo: GraphMemo | null; links: GraphLink[]; byKey: Map<string, GraphMemo> }) {
  const { state, data } = model;
  if (!memo)
    return (
      <aside className="draft-inspector draft-inspector--empty" data-testid="draft-inspector">
        Select a memo to inspect it.
      </aside>
    );
  const proposed = memo.proposed;
  const existing = memo.existingId ? data.memos.get(memo.existingId) ?? data.visible.find((m) => m.id === memo.existingId) : undefined;
  const url = proposed?.url ?? existing?.url ?? null;
  const host = url ? shortUrl(url) : null;
  const cover = proposed?.isPrimary ? model.coverImageUrl : null;
  const mine = links.filter((l) => l.from === memo.key || l.to === memo.key);
  const refused = proposed ? state.removedUpdates.get(proposed.tempId) ?? new Set<string>() : new Set<string>();
  const gaps = proposed ? model.gaps(proposed) : [];
  const removedTerms = proposed ? state.removedSearchTerms.get(proposed.tempId) ?? new Set<string>() : new Set<string>();
  const time = proposed ? timeOf(proposed) : null;
  const avatarFor = (m: GraphMemo | undefined, size: number) => (
    <Avatar
      url={m?.proposed?.url ?? null}
      tagNames={(m?.tags ?? []).map((t) => t.name)}
      locationLabel={m?.proposed?.location?.label ?? null}
      colorHex={model.avatarColor((m?.tags ?? []).map((t) => t.id))}
      cover={m?.proposed?.isPrimary ? model.coverImageUrl : null}
      size={size}
    />
  );
  const source: Choice = {
    ref: (proposed && !proposed.matchedExistingNodeId ? { kind: "temp", tempId: proposed.tempId } : { kind: "existing", nodeId: memo.existingId! }) as NodeRef,
    name: memo.name,
    key: memo.key,
  };

  return (
    <aside className="draft-inspector" data-testid="draft-inspector">
      <div className="draft-inspector__kicker">
        Selected memo
        {memo.existingId ? <span className="draft-review__note">already exists</span> : <span className="draft-inspector__new">New</span>}
      </div>
      <div className="draft-inspector__title">
        {avatarFor(memo, 28)}
        <strong className={memo.dropped ? "draft-inspector__name--dropped" : undefined}>{memo.name}</strong>
      </div>
      <div className="draft-inspector__host">
        {host ? (
          <>
            {host} <Icon name="externalLink" size={11} />
          </>
        ) : (
          "no source URL"
        )}
      </div>
      {proposed && !memo.dropped && <DuplicateBlock found={data.duplicates.get(proposed.tempId)} />}
      <Field label="Tags">
        {proposed && !memo.dropped ? (
          model.tagEditor(proposed)
        ) : (
          <div className="draft-review__tags">
            {memo.tags.map((t) => (
              <TagChip key={t.id} tag={t} />
            ))}
          </div>
        )}
      </Field>
      {proposed && gaps.length > 0 && (
        <Field label="Updates">
          <GapList updates={gaps} refused={refused} onToggle={(key) => model.update((s) => toggleUpdate(s, proposed.tempId, key))} />
        </Field>
      )}
      {cover && (
        <Field label="Cover">
          <img className="draft-inspector__cover" src={cover} alt={`Cover image for ${memo.name}`} />
        </Field>
      )}
      {proposed?.note && (
        <Field label="Note">
          <p className="draft-inspector__note">{proposed.note}</p>
        </Field>
      )}
      {time && <Field label="Time">{time}</Field>}
      {proposed?.location && <Field label="Location">{proposed.location.label ?? `${proposed.location.lat}, ${proposed.location.lng}`}</Field>}
      {proposed?.fileReference && (
        <Field label="File">
          <span title={proposed.fileReference.path}>{proposed.fileReference.path.split("/").pop()}</span>
        </Field>
      )}
      {proposed && <Field label="Captured">{model.captured}</Field>}
      {proposed && proposed.searchTerms.length > 0 && (
        <Field label="Search terms">
          <div className="draft-review__terms">
            {proposed.searchTerms.map((term) => (
              <button
                key={term}
                type="button"
                className={`draft-review__term${removedTerms.has(term) ? " draft-review__term--dropped" : ""}`}
                onClick={() => model.update((s) => toggleSearchTerm(s, proposed.tempId, term))}
              >
                {term}
              </button>
            ))}
          </div>
        </Field>
      )}
      {proposed?.rationale && (
        <Field label="Why this memo">
          <p className="draft-inspector__note">{proposed.rationale}</p>
        </Field>
      )}
      <Field label={`Links · ${mine.length}`}>
        {mine.length === 0 && <span className="draft-review__empty">No links.</span>}
        {mine.map((link) => {
          const outgoing = link.from === memo.key;
          const other = byKey.get(outgoing ? link.to : link.from);
          const type = model.typeView(link.edge.edgeTypeId);
          return (
            <div key={link.key} className={`draft-inspector__link${link.dropped ? " draft-inspector__link--dropped" : ""}`} data-testid="inspector-link">
              <Icon name={outgoing ? "arrowRight" : "arrowLeft"} size={12} />
              <TagChip tag={type} className={type.isNew ? "draft-review__type--new" : undefined} />
              {type.isNew && <em className="draft-review__note">new</em>}
              {avatarFor(other, 16)}
              <span className="draft-inspector__link-name">{other?.name ?? "?"}</span>
              {link.added && <span className="draft-review__note">added</span>}
              {link.exists && (
                <span className="draft-review__note" title="Already in the graph">
                  <Icon name="check" size={11} />
                </span>
              )}
              <button
                type="button"
                className="draft-review__toggle"
                disabled={link.cascade}
                aria-label={link.added ? "Remove added link" : link.dropped ? "Re-add link" : "Remove link"}
                onClick={() => model.update((s) => (link.added ? removeAddedLink(s, link.index) : toggleEdge(s, link.index)))}
              >
                {link.dropped && !link.added ? "+" : "×"}
              </button>
            </div>
          );
        })}
        {!memo.dropped && (
          <LinkForm
            key={memo.key}
            choices={model.choices}
            edgeTypes={data.edgeTypes}
            fixedSource={source}
            onAdd={(from, type, to) => model.update((s) => addLink(s, from, type, to))}
          />
        )}
      </Field>
    </aside>
  );
}
