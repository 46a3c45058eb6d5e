// The slowest ticks of a settle loop and how each ran: alone or with the force helpers, whether
// it was a probe of the slower way, when the layout thread had done its part, and when each
// helper took its many-body part up and was done with it. The tool to tell what makes the p95.

import type { TickTrace, TickWay } from "../driver";

/** One tick of the trace; times in milliseconds from the tick's start. */
export interface TracedTick {
  run: number;
  way: TickWay;
  probe: boolean;
  ms: number;
  collideMs: number;
  /** When this thread had done its part and began to wait, and when the helpers' answer came (NaN alone). */
  ownDoneMs: number;
  answeredMs: number;
  /** Per helper (none alone): when it took its request up and when its answer left. */
  helpers: { startMs: number; doneMs: number }[];
}

/** The driver's trace of a tick; `origin` turns the host clock's readings into ms since the epoch. */
export function tracedTick(t: TickTrace, origin: number): TracedTick {
  const start = origin + t.startedAt;
  const forces = t.forces;
  const helpers = forces ? forces.doneAt.map((done, h) => ({ startMs: forces.startedAt[h] - start, doneMs: done - start })) : [];
  const { run, way, probe, ms, collideMs, ownDoneMs, answeredMs } = t;
  return { run, way, probe, ms, collideMs, ownDoneMs, answeredMs, helpers };
}

/** Waits shorter than this are noise: the layout thread was about as slow as the helpers. */
const WAIT_MS = 1;

/**
 * What held a tick up, as far as its trace tells; `usual` is the last helper's start and
 * many-body time in a median helped tick.
 */
export function tailCause(t: TracedTick, usual: { startMs: number; manyBodyMs: number }): string {
  if (t.probe) return `probe ${t.way}`;
  if (t.way === "alone") return "alone";
  const last = lastHelper(t);
  if (!last || !(t.answeredMs - t.ownDoneMs > WAIT_MS)) return "helped, the layout thread the slower";
  // After the many-body part come the helpers' collision bands and the messages back.
  const after = t.answeredMs - Math.max(last.doneMs, t.ownDoneMs);
  if (after > last.doneMs - t.ownDoneMs) return "helped, the answer late after the helpers' many-body part";
  const late = last.startMs - usual.startMs;
  const long = last.doneMs - last.startMs - usual.manyBodyMs;
  return late > long ? "helped, a helper started late" : "helped, a helper's many-body part ran long";
}

function lastHelper(t: TracedTick): { startMs: number; doneMs: number } | undefined {
  let last: { startMs: number; doneMs: number } | undefined;
  for (const h of t.helpers) if (Number.isFinite(h.doneMs) && (!last || h.doneMs > last.doneMs)) last = h;
  return last;
}

function median(values: number[]): number {
  const s = values.filter(Number.isFinite).sort((a, b) => a - b);
  return s.length === 0 ? Number.NaN : s[Math.floor(s.length / 2)];
}

/** The ticks at or above the `q` quantile of `ticks` (the quantile the layout benchmark prints), slowest first. */
export function slowestTicks(ticks: readonly TracedTick[], q = 0.95): TracedTick[] {
  if (ticks.length === 0) return [];
  const times = ticks.map((t) => t.ms).sort((a, b) => a - b);
  const bar = times[Math.min(times.length - 1, Math.floor(times.length * q))];
  return ticks.filter((t) => t.ms >= bar).sort((a, b) => b.ms - a.ms);
}

/** Lines on the tail of a settle loop's ticks (`first`: the run of the loop's first tick). */
export function describeTail(label: string, ticks: readonly TracedTick[], first: number): string[] {
  const f = (v: number) => v.toFixed(1);
  const helped = ticks.filter((t) => t.way === "helped" && !t.probe && t.helpers.length > 0);
  const usual = {
    startMs: median(helped.map((t) => lastHelper(t)?.startMs ?? Number.NaN)),
    manyBodyMs: median(helped.map((t) => Math.max(...t.helpers.map((h) => h.doneMs - h.startMs)))),
  };
  const tail = slowestTicks(ticks);
  const out = [
    `${label} ${ticks.length} ticks, ${ticks.filter((t) => t.probe).length} of them probes; tick median ${f(median(ticks.map((t) => t.ms)))}ms; ` +
      `median helped tick: this thread done at +${f(median(helped.map((t) => t.ownDoneMs)))}ms, answer at +${f(median(helped.map((t) => t.answeredMs)))}ms, ` +
      `last helper started at +${f(usual.startMs)}ms, longest many-body part ${f(usual.manyBodyMs)}ms`,
    `${label} the ${tail.length} slowest ticks (p95 ${f(tail.at(-1)?.ms ?? 0)}ms), slowest first (helpers: start..done from the tick's start):`,
  ];
  const causes = new Map<string, number>();
  for (const t of tail) {
    const cause = tailCause(t, usual);
    causes.set(cause, (causes.get(cause) ?? 0) + 1);
    const waited = t.way === "helped" ? `, this thread done at +${f(t.ownDoneMs)}ms, answer at +${f(t.answeredMs)}ms` : "";
    const helpers = t.helpers.map((h) => `${f(h.startMs)}..${f(h.doneMs)}`).join(" ");
    out.push(
      `${label}   loop tick ${t.run - first + 1}: ${f(t.ms)}ms ${t.way}${t.probe ? " (probe)" : ""}, collision here ${f(t.collideMs)}ms` +
        `${waited}${helpers ? `, helpers ${helpers}` : ""}: ${cause}`,
    );
  }
  out.push(`${label} the slowest by cause: ${[...causes].map(([cause, count]) => `${count} ${cause}`).join("; ")}`);
  return out;
}
